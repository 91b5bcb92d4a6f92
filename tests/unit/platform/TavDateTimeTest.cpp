/*
 * Checks the date and time types. A date is a day serial, 1 being 1 January of year 1 and 0 no
 * date; a time counts hundredths of a second since midnight. Fixed pairs test the calendar in both
 * directions, followed by months and days past their ends and by conversions from DateTime and
 * Value, where a value that cannot convert leaves the object unchanged.
 */
#include <gtest/gtest.h>

#include "platform/TavDate.h"
#include "platform/TavTime.h"
#include "platform/Value.h"

namespace Tavoren {
namespace {

struct CalendarCase {
    std::int32_t serial;
    int year;
    int month;
    int day;
};

// Serials from an independent proleptic Gregorian ordinal (day 1 is
// 1 January of year 1).
constexpr CalendarCase kCalendar[] = {
    {1, 1, 1, 1},         {365, 1, 12, 31},      {366, 2, 1, 1},        {1155, 4, 2, 29},
    {36219, 100, 3, 1},   {693654, 1900, 2, 28}, {693655, 1900, 3, 1},  {730179, 2000, 2, 29},
    {730180, 2000, 3, 1}, {738945, 2024, 2, 29}, {738960, 2024, 3, 15}, {3652059, 9999, 12, 31},
};

TEST(TavDateTest, SerialAndCalendarAgreeBothWays) {
    // The table covers the century rule: 693654 and 693655 go straight from 28 February to 1 March
    // in 1900, while 730179 is 29 February 2000.
    for (const auto& c : kCalendar) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(TavDate::Date(c.month, c.day, c.year), c.serial);
        const TavDate d(c.serial);
        EXPECT_EQ(d.Year(), c.year);
        EXPECT_EQ(d.Month(), c.month);
        EXPECT_EQ(d.Day(), c.day);
    }
}

TEST(TavDateTest, NoDateIsZeroEverywhere) {
    EXPECT_EQ(TavDate::Date(0, 0, 0), 0);
    // Serials of zero and below have no calendar date; each part reads 0 instead of a date before
    // year 1.
    for (std::int32_t serial : {0, -1, -400000}) {
        SCOPED_TRACE(serial);
        EXPECT_EQ(TavDate::Day(serial), 0);
        EXPECT_EQ(TavDate::Month(serial), 0);
        EXPECT_EQ(TavDate::Year(serial), 0);
    }
}

TEST(TavDateTest, MonthAndDayOverflowCarryOver) {
    // The month is settled first and the days are counted from its start. Month 25 of 2000 is
    // January 2002, month 0 is the December before, day 0 of March 2024 is 29 February, and day 30
    // of February 2023 runs two days past the 28th to 2 March.
    const struct {
        int month, day, year;
        int expectMonth, expectDay, expectYear;
    } cases[] = {
        {13, 1, 2024, 1, 1, 2025},    {3, 0, 2024, 2, 29, 2024},  {3, 0, 2023, 2, 28, 2023},
        {0, 1, 2024, 12, 1, 2023},    {-1, 1, 2024, 11, 1, 2023}, {2, 30, 2023, 3, 2, 2023},
        {1, 366, 2024, 12, 31, 2024}, {25, 1, 2000, 1, 1, 2002},  {1, -1, 2024, 12, 30, 2023},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day) + "/" +
                     std::to_string(c.year));
        EXPECT_EQ(TavDate::Date(c.month, c.day, c.year),
                  TavDate::Date(c.expectMonth, c.expectDay, c.expectYear));
    }
}

TEST(TavDateTest, FromDateTimeTakesTheDate) {
    const DateTime dt{2024, 3, 15, 13, 45, 30, 250};
    EXPECT_EQ(TavDate::FromDateTime(dt).Serial(), 738960);
}

TEST(TavDateTest, SetValueConvertsOrKeeps) {
    TavDate d;
    d.SetValue(Value(std::int32_t{738960}));
    EXPECT_EQ(d.Serial(), 738960);
    d.SetValue(Value(DateTime{2000, 3, 1, 0, 0, 0, 0}));
    EXPECT_EQ(d.Serial(), 730180);
    d.SetValue(Value(std::string("not a date")));
    EXPECT_EQ(d.Serial(), 730180);
    EXPECT_EQ(d.GetValue().Get<TavDate>()->Serial(), 730180);
}

TEST(TavTimeTest, FromDateTimeCutsMillisecondsToHundredths) {
    // 13:45:30 is 49530 seconds, or 4953000 hundredths, and 250 milliseconds add 25.
    EXPECT_EQ(TavTime::FromDateTime(DateTime{2024, 1, 1, 13, 45, 30, 250}).Hundredths(), 4953025);
    // 999 milliseconds give 99 hundredths. Rounding up would give 8640000, a whole day and thus no
    // time of day any more.
    EXPECT_EQ(TavTime::FromDateTime(DateTime{2024, 1, 1, 23, 59, 59, 999}).Hundredths(), 8639999);
    EXPECT_EQ(TavTime::FromDateTime(DateTime{}).Hundredths(), 0);
}

TEST(TavTimeTest, SetValueConvertsOrKeeps) {
    TavTime t;
    // Digits are taken as hundredths, with the blanks around them ignored.
    t.SetValue(Value(std::string(" 4953025 ")));
    EXPECT_EQ(t.Hundredths(), 4953025);
    t.SetValue(Value(DateTime{1, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(t.Hundredths(), 100);
    t.SetValue(Value());
    EXPECT_EQ(t.Hundredths(), 100);
    EXPECT_LT(TavTime(5), TavTime(6));
}

}  // namespace
}  // namespace Tavoren
