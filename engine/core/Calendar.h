// Serial day numbers of the expression language: serial 1 is 1 January of
// year 1 (proleptic Gregorian), serial 0 means no date.
#pragma once

#include <cstdint>

namespace TavorenDrv::Calendar {

// 0 for day, month and year 0 (no date). Months and days out of range roll
// over, as the DATE() function of the language does.
int32_t Serial(int year, int month, int day);
struct Ymd {
    int year = 0;
    int month = 0;
    int day = 0;
};
// Day, month and year 0 for a serial below 1.
Ymd FromSerial(int32_t serial);
int32_t Today();

}  // namespace TavorenDrv::Calendar
