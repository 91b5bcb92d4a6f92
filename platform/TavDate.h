// A date as a serial day number: serial 1 is 1 January of year 1
// (proleptic Gregorian). Serial 0 means no date: day, month and year 0.
#pragma once

#include <compare>
#include <cstdint>

#include "CivilCalendar.h"
#include "DateTime.h"
#include "ITavReference.h"

namespace Tavoren {

class TavDate : public ITavReference {
public:
    TavDate() = default;
    explicit TavDate(std::int32_t serial) : m_serial(serial) {}
    // The date part of a calendar date-time.
    static TavDate FromDateTime(const DateTime& dt);

    std::int32_t Serial() const { return m_serial; }
    // Year, month and day from one calendar conversion, for callers that
    // need all three (all 0 for serial 0).
    using Calendar = CivilCalendar::YearMonthDay;
    Calendar CalendarParts() const { return CalendarOf(m_serial); }
    int Day() const { return Day(m_serial); }
    int Month() const { return Month(m_serial); }
    int Year() const { return Year(m_serial); }

    // Serial 0 (and any serial before 1) answer 0.
    static int Day(std::int32_t serial);
    static int Month(std::int32_t serial);
    static int Year(std::int32_t serial);
    // Date(0, 0, 0) is 0. A month outside 1..12 or a day past the month's
    // end carries over into the following months/years (Date(13, 1, 2024)
    // is 1 January 2025; day 0 is the last day of the month before). Throws
    // std::out_of_range when the serial would not fit 32 bits.
    static std::int32_t Date(int month, int day, int year) {
        if (month >= 1 && month <= 12 && day >= 1 && day <= kLongestMonth && year >= 1 &&
            year <= CivilCalendar::kYearLimit) {
            return static_cast<std::int32_t>(
                CivilCalendar::FirstOfMonth(static_cast<std::uint32_t>(year),
                                            static_cast<std::uint32_t>(month)) +
                static_cast<std::uint32_t>(day) - 1 - kDaysBeforeSerialOne);
        }
        return DateOfAnyParts(month, day, year);
    }

    auto operator<=>(const TavDate& o) const { return m_serial <=> o.m_serial; }
    bool operator==(const TavDate& o) const { return m_serial == o.m_serial; }

    Value GetValue() const override;
    // Takes its own kind, a DateTime, or a whole number (or its text); other
    // values leave it unchanged.
    void SetValue(const Value& v) override;
    const std::type_info& RefType() const override { return typeid(TavDate); }

private:
    // The calendar's day number of the day before serial 1. The conversions
    // of every record date are inline (CivilCalendar.h); the rest go the
    // general way.
    static constexpr std::uint32_t kDaysBeforeSerialOne = CivilCalendar::FirstOfMonth(1, 1) - 1;
    static constexpr int kLongestMonth = 31;
    static Calendar CalendarOf(std::int32_t serial) {
        if (serial > 0 && static_cast<std::uint32_t>(serial) <=
                              CivilCalendar::kDaysLimit - kDaysBeforeSerialOne) {
            return CivilCalendar::FromDays(static_cast<std::uint32_t>(serial) +
                                           kDaysBeforeSerialOne);
        }
        return CalendarOfAnySerial(serial);
    }
    static Calendar CalendarOfAnySerial(std::int32_t serial);
    static std::int32_t DateOfAnyParts(int month, int day, int year);

    std::int32_t m_serial = 0;
};

}  // namespace Tavoren
