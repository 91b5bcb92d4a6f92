// The ISO texts that drivers store dates and times as, so that SQL tools and
// text files show them plainly and text order is time order: DATE 'YYYY-MM-DD' ('' for no date),
// TIME 'HH:MM:SS.hh', a date-time pair 'YYYY-MM-DD HH:MM:SS.hh' ('' when both
// halves are zero). Each part is written from its own byte of the field, so
// whatever the bytes hold comes back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace TavorenDrv::DateText {

inline constexpr size_t kMaxText = 32;

// Write into `out` (kMaxText bytes) and return the length.
size_t FormatDate(const uint8_t* date, char* out);
size_t FormatTime(const uint8_t* time, char* out);
size_t FormatDateTime(const uint8_t* pair, char* out);

// Write the field's bytes; a text that does not read as one stores zero.
// A date-time accepts 'T' between its halves as well.
void ParseDate(std::string_view text, uint8_t* date);
void ParseTime(std::string_view text, uint8_t* time);
void ParseDateTime(std::string_view text, uint8_t* pair);

}  // namespace TavorenDrv::DateText
