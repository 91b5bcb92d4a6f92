/*
 * Converts between serials and calendar parts where the header's inline range ends, and assigns
 * dates from values. Both directions pass through a day count from 1 March of year 0, which
 * kDaysBeforeSerialOne shifts to a serial.
 */
#include "platform/TavDate.h"

#include <limits>
#include <stdexcept>

#include "platform/Value.h"
#include "platform/ValueConversions.h"

namespace Tavoren {

namespace {

// Days from 1 March of year 0 (proleptic Gregorian), after the well-known
// era arithmetic: a 400-year era has 146097 days, and counting from March
// puts the leap day at the end of the year.
constexpr std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2 ? 1 : 0;
    // Subtracting 399 makes the truncating division round down: year -1 gives era -1 and year 399
    // within it.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Five months from March have 153 days. For 1 May the month index is 2, and (306 + 2) / 5
    // gives 61, the days of March and April.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

using Civil = TavDate::Calendar;

Civil CivilFromDays(std::int64_t z) {
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365; the era's last day, 146096, becomes 145999
    // and so stays in year 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp + (mp < 10 ? 3 : -9);
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

// Floor division, so that months before January borrow from earlier years.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

TavDate TavDate::FromDateTime(const DateTime& dt) {
    return TavDate(Date(dt.month, dt.day, dt.year));
}

TavDate::Calendar TavDate::CalendarOfAnySerial(std::int32_t serial) {
    if (serial <= 0) return {0, 0, 0};
    return CivilFromDays(std::int64_t{kDaysBeforeSerialOne} + serial);
}

int TavDate::Day(std::int32_t serial) { return CalendarOf(serial).day; }

int TavDate::Month(std::int32_t serial) { return CalendarOf(serial).month; }

int TavDate::Year(std::int32_t serial) { return CalendarOf(serial).year; }

std::int32_t TavDate::DateOfAnyParts(int month, int day, int year) {
    if (month == 0 && day == 0 && year == 0) return 0;
    const std::int64_t monthIndex = static_cast<std::int64_t>(month) - 1;
    // Month 0 of 2024 has index -1, which floors to one year back and leaves month 12 of 2023.
    const std::int64_t y = static_cast<std::int64_t>(year) + FloorDiv(monthIndex, 12);
    const std::int64_t m = monthIndex - FloorDiv(monthIndex, 12) * 12 + 1;
    // Only the first of the month is converted and the day is then added, so 30 February 2023
    // becomes 2 March.
    const std::int64_t serial =
        DaysFromCivil(y, m, 1) + day - 1 - std::int64_t{kDaysBeforeSerialOne};
    if (serial < std::numeric_limits<std::int32_t>::min() ||
        serial > std::numeric_limits<std::int32_t>::max()) {
        throw std::out_of_range("date out of range");
    }
    return static_cast<std::int32_t>(serial);
}

Value TavDate::GetValue() const { return Value(*this); }

void TavDate::SetValue(const Value& v) {
    if (const auto* d = v.Get<TavDate>()) {
        m_serial = d->m_serial;
    } else if (const auto* dt = v.Get<DateTime>()) {
        m_serial = FromDateTime(*dt).m_serial;
    } else if (const auto serial = ValueConversions::ToInteger<std::int32_t>(v)) {
        // The number is taken as the serial itself, so 0 clears the date.
        m_serial = *serial;
    }
}

}  // namespace Tavoren
