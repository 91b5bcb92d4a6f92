// Proleptic Gregorian dates and day numbers in 32-bit arithmetic, for the
// range every record date falls in. Inline: a DATE field is converted once
// per record and direction, and a date returned as a struct from a call is
// put together in memory and read back in one piece, which stalls.
// The divisions become multiplications and shifts (Neri and Schneider's
// Euclidean affine functions), and 32-bit targets need no 64-bit division.
#pragma once

#include <cstdint>

namespace Tavoren::CivilCalendar {

struct YearMonthDay {
    int year;
    int month;
    int day;
};

// Days from 1 March of year 0 for 0 <= days <= kDaysLimit: 4 * days + 3
// stays below 2^32.
constexpr std::uint32_t kDaysLimit = 1073741823;

constexpr YearMonthDay FromDays(std::uint32_t days) {
    const std::uint32_t n1 = 4 * days + 3;
    const std::uint32_t century = n1 / 146097;
    const std::uint32_t dayOfCentury = n1 % 146097 / 4;
    const std::uint64_t p2 = std::uint64_t{2939745} * (4 * dayOfCentury + 3);
    const auto yearOfCentury = static_cast<std::uint32_t>(p2 >> 32);
    const std::uint32_t dayOfYear = static_cast<std::uint32_t>(p2) / 2939745 / 4;
    const std::uint32_t n3 = 2141 * dayOfYear + 197913;
    const std::uint32_t month = n3 >> 16;  // 3..14, counted from March
    const std::uint32_t day = (n3 & 0xFFFF) / 2141 + 1;
    const bool intoNextYear = dayOfYear >= 306;  // January and February
    return {static_cast<int>(100 * century + yearOfCentury + (intoNextYear ? 1 : 0)),
            static_cast<int>(intoNextYear ? month - 12 : month), static_cast<int>(day)};
}

// The first day of a month of 1..12 in a year of 1 up to kYearLimit, in days
// from 1 March of year 0: the eras' days stay below 2^32.
constexpr int kYearLimit = 5000000;

constexpr std::uint32_t FirstOfMonth(std::uint32_t year, std::uint32_t month) {
    const std::uint32_t y = year - (month <= 2 ? 1 : 0);
    const std::uint32_t era = y / 400;
    const std::uint32_t yoe = y % 400;
    const std::uint32_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

}  // namespace Tavoren::CivilCalendar
