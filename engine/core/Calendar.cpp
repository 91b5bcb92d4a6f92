/*
 * Converts dates to serial day numbers and back by counting days in 400-year cycles of 146097
 * days, with years that start in March.
 */
#include "engine/core/Calendar.h"

#include <ctime>

namespace TavorenDrv::Calendar {

namespace {

// Days of the civil date from a fixed origin (the inverse is in FromSerial).
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // January and February count toward the year before, which puts the leap day at the year's
    // end, where it shifts no other month.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // In a March-based year 1 January is day 306, so this subtraction makes 1 January of year 1
    // day 0.
    return era * 146097 + doe - 306;
}

constexpr int64_t kEpoch = DaysFromCivil(1, 1, 1);

}  // namespace

int32_t Serial(int year, int month, int day) {
    if (year == 0 && month == 0 && day == 0) {
        return 0;
    }
    // Months roll over into years; days roll over through the month's first day.
    int64_t m0 = static_cast<int64_t>(month) - 1;
    // Rounds down for months below 1 too: month 14 of 2023 is February 2024, and month 0 is
    // December of the year before.
    int64_t y = year + (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
    int64_t m = ((m0 % 12) + 12) % 12 + 1;
    int64_t days = DaysFromCivil(y, m, 1) - kEpoch + 1 + (static_cast<int64_t>(day) - 1);
    if (days < 0) {
        return 0;
    }
    if (days > 0x7FFFFFFF) {
        return 0x7FFFFFFF;
    }
    return static_cast<int32_t>(days);
}

Ymd FromSerial(int32_t serial) {
    if (serial < 1) {
        return {};
    }
    int64_t z = static_cast<int64_t>(serial) - 1 + kEpoch + 306;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

int32_t Today() {
    std::time_t t = std::time(nullptr);
    std::tm tmv{};
    // The date follows the local time zone.
    localtime_r(&t, &tmv);
    return Serial(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
}

}  // namespace TavorenDrv::Calendar
