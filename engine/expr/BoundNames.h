// Where an expression's bound names come from: the names the program bound
// with 1000..1009 in its current scope, and the library's answer for one of
// them. The evaluator asks for them through this interface only; the thread's
// session provides it, so nothing here depends on the layers above.
//
// A thread without a provider has no bound names: IsBound says false and a
// call answers an empty text, as a session that has bound nothing would.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/Value.h"

namespace TavorenDrv {

class IBoundNames {
public:
    virtual ~IBoundNames() = default;

    // `upperName` is upper case.
    virtual bool IsBound(std::string_view upperName) const = 0;
    // Asks the library for the value of a bound name; `args` are the texts
    // of the call's remaining arguments.
    virtual Value CallBound(const std::string& name, const std::vector<std::string>& args) = 0;

    // The calling thread's provider.
    static IBoundNames& Current();
    // `names` serves the calling thread until it withdraws; it must outlive
    // that.
    static void Provide(IBoundNames& names);
    static void Withdraw(const IBoundNames& names);
};

}  // namespace TavorenDrv
