// Conversions of a Value to the kinds a program variable can hold, for
// assignments through references. Each answers nothing when the value cannot
// become that kind, so the target can stay unchanged.
//
// Numbers convert between all numeric kinds (fractions are cut toward zero
// for integer targets, and a number outside the target's range does not
// convert); bool counts as 1 or 0; a date counts as its serial and a time as
// its hundredths; texts, plain or TavString, convert when they read as a
// number once surrounding blanks are removed.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Value.h"

namespace Tavoren::ValueConversions {

std::optional<std::int64_t> ToInt64(const Value& v);
std::optional<std::uint64_t> ToUInt64(const Value& v);
std::optional<double> ToDouble(const Value& v);
std::optional<TavDecimal> ToDecimal(const Value& v);
// "True"/"False" in any letter case, or a number (nonzero is true).
std::optional<bool> ToBool(const Value& v);
// A DateTime, a date (at midnight), or the text "YYYY-MM-DD[ HH:MM:SS[.mmm]]".
std::optional<DateTime> ToDateTime(const Value& v);
// The value's text form; none and objects have none.
std::optional<std::string> ToText(const Value& v);

template <typename T>
std::optional<T> ToInteger(const Value& v) {
    if constexpr (std::numeric_limits<T>::is_signed) {
        const auto n = ToInt64(v);
        if (!n || *n < std::numeric_limits<T>::min() || *n > std::numeric_limits<T>::max())
            return {};
        return static_cast<T>(*n);
    } else {
        const auto n = ToUInt64(v);
        if (!n || *n > std::numeric_limits<T>::max()) return {};
        return static_cast<T>(*n);
    }
}

}  // namespace Tavoren::ValueConversions
