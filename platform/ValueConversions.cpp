/*
 * Converts a Value to integers, double, decimal, bool, date-time or text, answering an empty
 * optional when it cannot. ToInt64 and ToUInt64 share IntegerOf, which visits the held kind and
 * checks the range. Text is trimmed by TextualContent and then parsed, for integers first as a
 * whole number and then as a double. ToDecimal and ToBool test the kinds that need special care
 * first and fall back on the numeric conversions, so the order of their tests matters.
 */
#include "platform/ValueConversions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace Tavoren::ValueConversions {

namespace {

// Strips spaces and tabs only; a line break stays and makes the number parsers refuse the text.
// Text of blanks alone gives an empty view.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// The text a text-like value holds (plain or TavString), blanks removed.
std::optional<std::string> TextualContent(const Value& v) {
    // An engaged result may still hold an empty string; an empty optional means the value is no
    // text at all.
    if (const auto* s = v.Get<std::string>()) return std::string(Trim(*s));
    if (const auto* t = v.Get<TavString>()) return std::string(Trim(t->ToString()));
    return {};
}

// Succeeds only if the entire text is consumed, so "", "12x" and "1.5" give nothing, as does a
// number too large for T. A minus sign is refused for unsigned T.
template <typename T>
std::optional<T> ParseInteger(std::string_view text) {
    // std::from_chars does not accept a leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    T n{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return {};
    return n;
}

std::optional<double> ParseDouble(std::string text) {
    // Texts may carry the locale's decimal separator, as number texts do.
    const char dp = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
    // With a comma as the separator "1,5" reads as 1.5, and "1.5" still works because its point is
    // left alone.
    if (dp != '.') {
        for (auto& c : text) {
            if (c == dp) c = '.';
        }
    }
    std::string_view s(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double d = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    // Also refuses numbers beyond the range of double, such as "1e999", which from_chars reports
    // through ec.
    if (ec != std::errc() || end != s.data() + s.size()) return {};
    return d;
}

template <typename T>
std::optional<T> IntegerFromDouble(double d) {
    // Fractions are cut toward zero, so -0.5 still fits an unsigned target.
    if (d > -1.0 && d < 1.0) return T{0};
    // Powers of two bound both ranges exactly.
    constexpr double upper = std::is_signed_v<T> ? 9223372036854775808.0 : 18446744073709551616.0;
    constexpr double lower = std::is_signed_v<T> ? -9223372036854775808.0 : 0.0;
    // Written as a negated test so that NaN, which fails both comparisons, is refused. The upper
    // bound is exclusive because 2^63 and 2^64 are each one past the largest value of their type.
    if (!(d >= lower && d < upper)) return {};
    return static_cast<T>(d);
}

// Integer kinds, then the other number-like kinds.
template <typename T>
std::optional<T> IntegerOf(const Value& v) {
    // T is a 64-bit type in both callers, so a source of the same signedness fits without a range
    // check; only mixed signedness needs one.
    return std::visit(
        [&](const auto& x) -> std::optional<T> {
            using X = std::decay_t<decltype(x)>;
            // Has to come before the integral branch, which would also match bool.
            if constexpr (std::is_same_v<X, bool>) {
                return static_cast<T>(x ? 1 : 0);
            } else if constexpr (std::is_integral_v<X>) {
                if constexpr (std::is_signed_v<X> == std::is_signed_v<T>) {
                    return static_cast<T>(x);
                } else if constexpr (std::is_signed_v<X>) {
                    if (x < 0) return {};
                    return static_cast<T>(x);
                } else {
                    // Compared as unsigned 64-bit, so 9223372036854775808 is refused for a signed
                    // target instead of turning negative.
                    if (static_cast<std::uint64_t>(x) >
                        static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                        return {};
                    }
                    return static_cast<T>(x);
                }
            } else if constexpr (std::is_floating_point_v<X>) {
                return IntegerFromDouble<T>(static_cast<double>(x));
            } else if constexpr (std::is_same_v<X, TavDecimal>) {
                // Works on the digits rather than through a double, which would lose precision on
                // long numbers. "12.75" is cut to "12"; without a point find gives npos and the
                // whole text is kept.
                const std::string text = x.ToString();
                std::string integerPart = text.substr(0, text.find('.'));
                // A value such as -0.5 leaves "-0", which the unsigned parser would reject for its
                // sign.
                if (integerPart == "-0") integerPart = "0";
                return ParseInteger<T>(integerPart);
            } else if constexpr (std::is_same_v<X, TavDate>) {
                // Wrapped in a Value again so that the serial passes the same sign and range
                // checks as a plain integer.
                return IntegerOf<T>(Value(x.Serial()));
            } else if constexpr (std::is_same_v<X, TavTime>) {
                return IntegerOf<T>(Value(x.Hundredths()));
            } else if constexpr (std::is_same_v<X, std::string> || std::is_same_v<X, TavString>) {
                // Reads v instead of x so both string kinds share the trimming. The optional is
                // engaged in this branch, so it can be dereferenced.
                const auto text = TextualContent(v);
                // Tried before the double to keep all 64 bits: "9007199254740993" would round to
                // 9007199254740992 as a double. Texts like "1e3" or "2.7" fail here and go on to
                // ParseDouble.
                if (const auto n = ParseInteger<T>(*text)) return n;
                const auto d = ParseDouble(*text);
                if (!d) return {};
                return IntegerFromDouble<T>(*d);
            } else {
                return {};
            }
        },
        v.Raw());
}

// Folds A to Z only and ignores the locale, so the words "true" and "false" match the same way
// under any language setting.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<DateTime> ParseDateTime(const std::string& text) {
    DateTime dt{};
    // A text with a date alone fills no time fields, so they must already be zero.
    dt.hour = dt.minute = dt.second = dt.millisecond = 0;
    char tail = 0;
    const int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d%c", &dt.year, &dt.month, &dt.day,
                              &dt.hour, &dt.minute, &dt.second, &dt.millisecond, &tail);
    // The count is 3 for a date alone, 6 with a time and 7 with milliseconds. 4 or 5 means the
    // time broke off, and 8 means something followed the milliseconds.
    if (n != 3 && n != 6 && n != 7) return {};
    return dt;
}

}  // namespace

std::optional<std::int64_t> ToInt64(const Value& v) { return IntegerOf<std::int64_t>(v); }

std::optional<std::uint64_t> ToUInt64(const Value& v) { return IntegerOf<std::uint64_t>(v); }

std::optional<double> ToDouble(const Value& v) {
    return std::visit(
        [&](const auto& x) -> std::optional<double> {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, bool>) {
                return x ? 1.0 : 0.0;
            } else if constexpr (std::is_arithmetic_v<X>) {
                return static_cast<double>(x);
            } else if constexpr (std::is_same_v<X, TavDecimal>) {
                return x.ToDouble();
            } else if constexpr (std::is_same_v<X, TavDate>) {
                return static_cast<double>(x.Serial());
            } else if constexpr (std::is_same_v<X, TavTime>) {
                return static_cast<double>(x.Hundredths());
            } else if constexpr (std::is_same_v<X, std::string> || std::is_same_v<X, TavString>) {
                return ParseDouble(*TextualContent(v));
            } else {
                return {};
            }
        },
        v.Raw());
}

std::optional<TavDecimal> ToDecimal(const Value& v) {
    // Covers the inner handler as well, so an out_of_range or invalid_argument thrown by the
    // fallback FromDouble also ends in an empty result.
    try {
        if (const auto* d = v.Get<TavDecimal>()) return *d;
        // Must precede the ToInt64 step below, which would succeed for 2.5 and cut it to 2.
        if (v.Is<float>() || v.Is<double>()) return TavDecimal::FromDouble(*ToDouble(v), -1, -1);
        if (const auto text = TextualContent(v)) {
            try {
                return TavDecimal(*text);
            } catch (const std::invalid_argument&) {
                // Not plain decimal digits: it may still be a number in
                // exponent form.
                const auto d = ParseDouble(*text);
                if (!d) return {};
                return TavDecimal::FromDouble(*d, -1, -1);
            }
        }
        // Bool, integer, date and time values arrive here. The next line serves unsigned values
        // above the signed 64-bit maximum, which are passed on as decimal text.
        if (const auto n = ToInt64(v)) return TavDecimal(-1, -1, *n);
        if (const auto u = ToUInt64(v)) return TavDecimal(std::to_string(*u));
    } catch (const std::out_of_range&) {
    } catch (const std::invalid_argument&) {
    }
    return {};
}

std::optional<bool> ToBool(const Value& v) {
    if (const auto* b = v.Get<bool>()) return *b;
    if (const auto text = TextualContent(v)) {
        if (EqualsIgnoringCase(*text, "true")) return true;
        if (EqualsIgnoringCase(*text, "false")) return false;
    }
    // Asks the decimal itself, so the answer does not depend on its conversion to double.
    if (const auto* d = v.Get<TavDecimal>()) return !d->IsZero();
    if (const auto d = ToDouble(v)) return *d != 0.0;
    return {};
}

std::optional<DateTime> ToDateTime(const Value& v) {
    if (const auto* dt = v.Get<DateTime>()) return *dt;
    if (const auto* d = v.Get<TavDate>()) {
        // A serial of zero or less yields no date-time, so the target of an assignment stays
        // unchanged.
        if (d->Serial() <= 0) return {};
        DateTime dt;
        dt.year = d->Year();
        dt.month = d->Month();
        dt.day = d->Day();
        return dt;
    }
    if (const auto text = TextualContent(v)) return ParseDateTime(*text);
    return {};
}

std::optional<std::string> ToText(const Value& v) {
    // Value::ToText answers an empty string for these kinds; filtering them here keeps "has no
    // text" distinct from a text that is empty.
    if (v.IsNone() || v.Is<CGroup*>() || v.Is<CKey*>() || v.Is<CBlob*>() || v.Is<CFile*>())
        return {};
    return v.ToText();
}

}  // namespace Tavoren::ValueConversions
