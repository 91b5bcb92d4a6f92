// A program function bound to a name. The fifty kinds the engine can call
// take 0 to 9 TavString arguments and return bool, int32, uint32, double or
// TavString; their published names are the result letter and the arity (B0 ..
// S9). Any other callable can be bound as well: it is registered by its
// parameter count but yields no value when the engine calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/TavString.h"

namespace Tavoren {

namespace BoundFunctionDetail {

template <typename R, typename Indexes>
struct OfArity;
template <typename R, std::size_t... I>
struct OfArity<R, std::index_sequence<I...>> {
    template <std::size_t>
    using Arg = const TavString&;
    using type = std::function<R(Arg<I>...)>;
};

template <typename Fn>
struct Shape;
template <typename R, typename... A>
struct Shape<std::function<R(A...)>> {
    static constexpr int kArity = static_cast<int>(sizeof...(A));
    static constexpr bool kTextArguments =
        (std::is_same_v<std::remove_cvref_t<A>, TavString> && ...);
    using Result = R;
};

// The result letter of a return type, or 0 for a type the engine cannot use.
template <typename R>
constexpr char LetterOf() {
    if constexpr (std::is_same_v<R, bool>) return 'B';
    if constexpr (std::is_same_v<R, std::int32_t>) return 'I';
    if constexpr (std::is_same_v<R, std::uint32_t>) return 'U';
    if constexpr (std::is_same_v<R, double>) return 'R';
    if constexpr (std::is_same_v<R, TavString>) return 'S';
    return 0;
}

}  // namespace BoundFunctionDetail

// std::function<R(const TavString&, ... n times)>.
template <typename R, std::size_t N>
using TavFunction = typename BoundFunctionDetail::OfArity<R, std::make_index_sequence<N>>::type;

using B0 = TavFunction<bool, 0>;
using B1 = TavFunction<bool, 1>;
using B2 = TavFunction<bool, 2>;
using B3 = TavFunction<bool, 3>;
using B4 = TavFunction<bool, 4>;
using B5 = TavFunction<bool, 5>;
using B6 = TavFunction<bool, 6>;
using B7 = TavFunction<bool, 7>;
using B8 = TavFunction<bool, 8>;
using B9 = TavFunction<bool, 9>;
using I0 = TavFunction<std::int32_t, 0>;
using I1 = TavFunction<std::int32_t, 1>;
using I2 = TavFunction<std::int32_t, 2>;
using I3 = TavFunction<std::int32_t, 3>;
using I4 = TavFunction<std::int32_t, 4>;
using I5 = TavFunction<std::int32_t, 5>;
using I6 = TavFunction<std::int32_t, 6>;
using I7 = TavFunction<std::int32_t, 7>;
using I8 = TavFunction<std::int32_t, 8>;
using I9 = TavFunction<std::int32_t, 9>;
using U0 = TavFunction<std::uint32_t, 0>;
using U1 = TavFunction<std::uint32_t, 1>;
using U2 = TavFunction<std::uint32_t, 2>;
using U3 = TavFunction<std::uint32_t, 3>;
using U4 = TavFunction<std::uint32_t, 4>;
using U5 = TavFunction<std::uint32_t, 5>;
using U6 = TavFunction<std::uint32_t, 6>;
using U7 = TavFunction<std::uint32_t, 7>;
using U8 = TavFunction<std::uint32_t, 8>;
using U9 = TavFunction<std::uint32_t, 9>;
using R0 = TavFunction<double, 0>;
using R1 = TavFunction<double, 1>;
using R2 = TavFunction<double, 2>;
using R3 = TavFunction<double, 3>;
using R4 = TavFunction<double, 4>;
using R5 = TavFunction<double, 5>;
using R6 = TavFunction<double, 6>;
using R7 = TavFunction<double, 7>;
using R8 = TavFunction<double, 8>;
using R9 = TavFunction<double, 9>;
using S0 = TavFunction<TavString, 0>;
using S1 = TavFunction<TavString, 1>;
using S2 = TavFunction<TavString, 2>;
using S3 = TavFunction<TavString, 3>;
using S4 = TavFunction<TavString, 4>;
using S5 = TavFunction<TavString, 5>;
using S6 = TavFunction<TavString, 6>;
using S7 = TavFunction<TavString, 7>;
using S8 = TavFunction<TavString, 8>;
using S9 = TavFunction<TavString, 9>;

// A callable whose parameter list can be read off its type: function
// pointers, std::function, lambdas and function objects with one
// non-template call operator.
template <typename F>
concept DeducibleCallable = requires {
    std::function{std::declval<F>()};
};

class BoundFunction {
public:
    static constexpr int kMaxArity = 9;

    // Implicit, so a lambda or function pointer can be bound as it is.
    template <DeducibleCallable F>
    BoundFunction(F f);  // NOLINT(google-explicit-constructor)

    // The callable's parameter count, also when it is none of the fifty.
    int Arity() const { return m_nArity; }
    // 'B', 'I', 'U', 'R' or 'S'; 0 for a callable the engine cannot use.
    char ResultLetter() const { return m_cResult; }
    // "B0" .. "S9"; empty for a callable the engine cannot use.
    std::string TypeName() const;
    // The operation that registers it with the engine and that the engine
    // puts into a callback block calling it: 1000 + the parameter count for
    // 1 to 9 parameters, 1000 for none or more than nine.
    std::int32_t Registration() const;

    // Calls the function with exactly Arity() arguments and gives its result
    // as text: "True"/"False", decimal digits, the real-number form of
    // RealText (ValueText.h) or the string's text. Nothing when the callable
    // is none of the fifty or the argument count differs.
    std::optional<std::string> Invoke(std::span<const TavString> args) const;

private:
    using Invoker = std::function<std::string(std::span<const TavString>)>;

    static std::string ResultText(bool v);
    static std::string ResultText(std::int32_t v);
    static std::string ResultText(std::uint32_t v);
    static std::string ResultText(double v);
    static std::string ResultText(const TavString& v);

    template <typename Fn, std::size_t... I>
    static std::string CallWith(const Fn& fn, [[maybe_unused]] std::span<const TavString> args,
                                std::index_sequence<I...>) {
        return ResultText(fn(args[I]...));
    }

    int m_nArity = 0;
    char m_cResult = 0;
    // Shared, so a table copied by PushBind calls the very same function
    // object (a stateful callable keeps one state).
    std::shared_ptr<const Invoker> m_pInvoke;
};

template <DeducibleCallable F>
BoundFunction::BoundFunction(F f) {
    using Fn = decltype(std::function{std::declval<F>()});
    using S = BoundFunctionDetail::Shape<Fn>;
    constexpr char letter = BoundFunctionDetail::LetterOf<typename S::Result>();
    m_nArity = S::kArity;
    if constexpr (S::kTextArguments && letter != 0 && S::kArity <= kMaxArity) {
        m_cResult = letter;
        m_pInvoke = std::make_shared<const Invoker>(
            [fn = Fn(std::move(f))](std::span<const TavString> args) {
                return CallWith(fn, args, std::make_index_sequence<S::kArity>{});
            });
    }
}

}  // namespace Tavoren
