// DATE, TIME and the calendar date-time that overlays one of each.
#include "record/codecs/FieldCodecs.h"

namespace Tavoren::Codecs {

namespace {

constexpr int32_t kHundredthsPerHour = 360000;
constexpr int32_t kHundredthsPerMinute = 6000;
constexpr int32_t kHundredthsPerSecond = 100;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table, so it must already be 1 to 12; IsValidCalendarDate tests that
// before it calls.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Only upper bounds are tested, because the parts come from unsigned bytes.
bool IsValidTimeOfDay(int hour, int minute, int second, int hundredths) {
    return hour <= 23 && minute <= 59 && second <= 59 && hundredths <= 99;
}

}  // namespace

// One byte per part, hours highest. 4523456 gives 12 hours, leaving 203456, so 33 minutes; the
// remainder by 6000 is 5456, so 54 seconds and 56 hundredths.
void EncodeTime(uint8_t* p, int32_t hundredths) {
    const int32_t hours = hundredths / kHundredthsPerHour;
    const int32_t minutes = (hundredths - hours * kHundredthsPerHour) / kHundredthsPerMinute;
    p[3] = static_cast<uint8_t>(hours);
    p[2] = static_cast<uint8_t>(minutes);
    p[1] = static_cast<uint8_t>((hundredths % kHundredthsPerMinute) / kHundredthsPerSecond);
    p[0] = static_cast<uint8_t>(hundredths % kHundredthsPerSecond);
}

// Parts are not range checked: a minute byte of 75 counts as an hour and a quarter.
int32_t DecodeTime(const uint8_t* p) {
    return ((p[3] * 60 + p[2]) * 60 + p[1]) * kHundredthsPerSecond + p[0];
}

bool IsValidCalendarDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool DecodeDateTime(const uint8_t* p, DateTimeParts& out) {
    DateParts date = DecodeDate(p);
    // An empty field reads as the first moment of the calendar; a month or
    // day of 0 is forgiven only together with an empty year.
    if (date.year == 0) {
        date.year = 1;
        // Each default depends on the one before: year 0, month 0, day 5 becomes 5 January of year
        // 1, while year 0, month 3, day 0 keeps its day and is rejected below.
        if (date.month == 0) {
            date.month = 1;
            if (date.day == 0) {
                date.day = 1;
            }
        }
    }
    const int hour = p[7];
    const int minute = p[6];
    const int second = p[5];
    const int hundredths = p[4];
    if (!IsValidCalendarDate(date.year, date.month, date.day) ||
        !IsValidTimeOfDay(hour, minute, second, hundredths)) {
        return false;
    }
    // Written only after both checks pass, so a rejected field leaves the caller's value as it
    // was.
    out = DateTimeParts{.year = date.year,
                        .month = date.month,
                        .day = date.day,
                        .hour = hour,
                        .minute = minute,
                        .second = second,
                        .millisecond = hundredths * 10};
    return true;
}

void EncodeDateTime(uint8_t* p, const DateTimeParts& v) {
    EncodeDate(p, DateParts{.day = v.day, .month = v.month, .year = v.year});
    // The division drops what is finer than a hundredth: 567 milliseconds are stored as 56 and
    // read back as 560.
    const int32_t hundredths =
        ((v.hour * 60 + v.minute) * 60 + v.second) * kHundredthsPerSecond + v.millisecond / 10;
    // The time fills bytes 4 to 7, the ones DecodeDateTime picks apart singly.
    EncodeTime(p + 4, hundredths);
}

}  // namespace Tavoren::Codecs
