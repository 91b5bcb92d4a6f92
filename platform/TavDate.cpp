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
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

using Civil = TavDate::Calendar;

Civil CivilFromDays(std::int64_t z) {
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp + (mp < 10 ? 3 : -9);
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

// The same conversion for 0 <= z <= kFastCivilLimit in 32-bit arithmetic,
// with the divisions by 1461 and 153 turned into multiplications and shifts
// (Neri and Schneider's Euclidean affine functions): records carry dates by
// the million, and 32-bit targets have no cheap 64-bit division.
constexpr std::int64_t kFastCivilLimit = 1073741823;  // 4z + 3 stays below 2^32

Civil FastCivilFromDays(std::uint32_t z) {
    const std::uint32_t n1 = 4 * z + 3;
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

constexpr std::int64_t kDayBeforeSerialOne = DaysFromCivil(1, 1, 1) - 1;

// DaysFromCivil(y, m, 1) for a month of 1..12 and a year of 1 up to this
// limit in 32-bit arithmetic: the eras' days stay below 2^32.
constexpr int kFastDateYearLimit = 5000000;

std::uint32_t FastDaysFromCivil(std::uint32_t year, std::uint32_t month) {
    const std::uint32_t y = year - (month <= 2 ? 1 : 0);
    const std::uint32_t era = y / 400;
    const std::uint32_t yoe = y % 400;
    const std::uint32_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
}

Civil CivilOfSerial(std::int32_t serial) {
    if (serial <= 0) return {0, 0, 0};
    const std::int64_t z = kDayBeforeSerialOne + serial;
    if (z <= kFastCivilLimit) return FastCivilFromDays(static_cast<std::uint32_t>(z));
    return CivilFromDays(z);
}

// Floor division, so that months before January borrow from earlier years.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

TavDate TavDate::FromDateTime(const DateTime& dt) {
    return TavDate(Date(dt.month, dt.day, dt.year));
}

TavDate::Calendar TavDate::CalendarParts() const { return CivilOfSerial(m_serial); }

int TavDate::Day(std::int32_t serial) { return CivilOfSerial(serial).day; }

int TavDate::Month(std::int32_t serial) { return CivilOfSerial(serial).month; }

int TavDate::Year(std::int32_t serial) { return CivilOfSerial(serial).year; }

std::int32_t TavDate::Date(int month, int day, int year) {
    if (month == 0 && day == 0 && year == 0) return 0;
    if (month >= 1 && month <= 12 && year >= 1 && year <= kFastDateYearLimit) {
        const std::int64_t serial =
            FastDaysFromCivil(static_cast<std::uint32_t>(year), static_cast<std::uint32_t>(month)) +
            day - 1 - kDayBeforeSerialOne;
        if (serial > std::numeric_limits<std::int32_t>::max()) {
            throw std::out_of_range("date out of range");
        }
        return static_cast<std::int32_t>(serial);
    }
    const std::int64_t monthIndex = static_cast<std::int64_t>(month) - 1;
    const std::int64_t y = static_cast<std::int64_t>(year) + FloorDiv(monthIndex, 12);
    const std::int64_t m = monthIndex - FloorDiv(monthIndex, 12) * 12 + 1;
    const std::int64_t serial = DaysFromCivil(y, m, 1) + day - 1 - kDayBeforeSerialOne;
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
        m_serial = *serial;
    }
}

}  // namespace Tavoren
