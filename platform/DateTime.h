// A calendar date-time as program variables hold it (proleptic Gregorian).
#pragma once

#include <compare>

namespace Tavoren {

struct DateTime {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    auto operator<=>(const DateTime&) const = default;
};

}  // namespace Tavoren
