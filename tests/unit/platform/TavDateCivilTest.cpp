// Serials up to about 2.9 million years take a 32-bit conversion to the
// calendar, larger ones the 64-bit one; Date has a 32-bit way of its own for
// the first five million years. On both sides of each change, and through
// the first ten thousand years day by day, every serial must read as a real
// date that Date turns back into the same serial, one day after its
// predecessor.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/TavDate.h"

namespace Tavoren {
namespace {

struct Civil {
    int year;
    int month;
    int day;
};

// Also checks that the one-conversion CalendarParts agrees with the three
// single reads, on every serial the tests walk.
Civil Of(std::int32_t serial) {
    const Civil single{TavDate::Year(serial), TavDate::Month(serial), TavDate::Day(serial)};
    const TavDate::Calendar parts = TavDate(serial).CalendarParts();
    if (parts.year != single.year || parts.month != single.month || parts.day != single.day) {
        ADD_FAILURE() << "CalendarParts of serial " << serial << " is " << parts.year << "-"
                      << parts.month << "-" << parts.day;
    }
    return single;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int y, int m) {
    constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The date after c in the calendar.
Civil Following(Civil c) {
    if (c.day < DaysIn(c.year, c.month)) return {c.year, c.month, c.day + 1};
    if (c.month < 12) return {c.year, c.month + 1, 1};
    return {c.year + 1, 1, 1};
}

void ExpectRun(std::int32_t first, std::int32_t last) {
    Civil previous = Of(first);
    ASSERT_EQ(TavDate::Date(previous.month, previous.day, previous.year), first);
    for (std::int32_t s = first + 1;; ++s) {
        const Civil c = Of(s);
        const Civil want = Following(previous);
        ASSERT_TRUE(c.year == want.year && c.month == want.month && c.day == want.day)
            << "serial " << s << ": " << c.year << "-" << c.month << "-" << c.day;
        ASSERT_EQ(TavDate::Date(c.month, c.day, c.year), s);
        previous = c;
        if (s == last) break;
    }
}

TEST(TavDateCivil, EveryDayOfTheFirstTenThousandYears) { ExpectRun(1, 3652059); }

TEST(TavDateCivil, AcrossTheChangeOfConversion) {
    // 4z + 3 outgrows 32 bits where z, the days since 1 March of year 0,
    // passes 2^30 - 1; serial 1 is z = 306.
    constexpr std::int32_t kLastFast = 1073741823 - 305;
    ExpectRun(kLastFast - 1000, kLastFast + 1000);
}

TEST(TavDateCivil, AcrossTheChangeOfTheYearsConversion) {
    // Date takes years up to 5,000,000 in 32-bit arithmetic. The serial of
    // 1 January of a year, counted independently:
    const auto firstOfYear = [](std::int64_t y) {
        const std::int64_t before = y - 1;
        return static_cast<std::int32_t>(365 * before + before / 4 - before / 100 + before / 400 +
                                         1);
    };
    EXPECT_EQ(TavDate::Date(1, 1, 5000000), firstOfYear(5000000));
    EXPECT_EQ(TavDate::Date(1, 1, 5000001), firstOfYear(5000001));
    ExpectRun(firstOfYear(5000000) - 800, firstOfYear(5000001) + 800);
    // Days and months past their ends carry over on both sides.
    EXPECT_EQ(TavDate::Date(12, 32, 5000000), firstOfYear(5000001));
    EXPECT_EQ(TavDate::Date(13, 1, 5000000), firstOfYear(5000001));
    EXPECT_EQ(TavDate::Date(1, 0, 5000001), firstOfYear(5000001) - 1);
    EXPECT_EQ(TavDate::Date(1, IsLeap(5000000) ? 367 : 366, 5000000), firstOfYear(5000001));
}

TEST(TavDateCivil, UpToTheLargestSerial) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    ExpectRun(kMax - 1000, kMax);
    for (std::int64_t s = 1; s <= kMax; s += 999983) {
        const auto serial = static_cast<std::int32_t>(s);
        const Civil c = Of(serial);
        EXPECT_EQ(TavDate::Date(c.month, c.day, c.year), serial);
    }
}

}  // namespace
}  // namespace Tavoren
