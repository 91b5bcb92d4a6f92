// One stored value of a text-file record as text, and back. The forms are the
// ones people and other programs read and write: integers and decimals as
// plain numbers (decimals with their declared places), reals in the shortest
// form that reads back the same, strings as their record bytes without
// trailing blanks, dates 'YYYY-MM-DD' (empty for no date), times
// 'HH:MM:SS.hh', date-time pairs 'YYYY-MM-DD HH:MM:SS.hh' (empty when both
// halves are zero).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/driver/RecordColumns.h"

namespace TavorenDrv::TextCell {

std::string Format(const RecordColumn& c, const uint8_t* record);
bool IsString(const RecordColumn& c);
// Stores `text` into the column's bytes. Leading and trailing blanks of a
// number, date or time are ignored; an empty text stores blank or zero.
// False (the record unchanged) when the text is not a value of the column: not
// a number, out of range, too many digits or places, a string longer than
// the field, a date or time of another form.
bool Parse(const RecordColumn& c, std::string_view text, uint8_t* record);

}  // namespace TavorenDrv::TextCell
