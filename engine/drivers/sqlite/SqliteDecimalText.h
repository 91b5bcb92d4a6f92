// The exact decimal texts DECIMAL and PDECIMAL columns hold ("-123.45": at
// least one integer digit, every place, a minus sign only below zero),
// straight from and to the fields' unscaled value, with no digit string in
// between. The common texts take this path; anything else (more places than
// the field has, which rounds; signs or blanks other tools wrote) goes
// through the general codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "record/codecs/FieldCodecs.h"

namespace TavorenDrv::SqliteDecimalText {

// Room for 31 digits, a point, a sign and a leading zero.
inline constexpr size_t kMaxText = 40;

// Writes the text of `v` at `scale` places into `out` (kMaxText bytes);
// returns its length.
size_t Format(const Tavoren::Codecs::DecimalUnscaled& v, int scale, char* out);

// Reads [-]digits[.digits] with at most `scale` places and at most 31
// digits into the unscaled value at `scale` places; false for any other text.
bool Parse(std::string_view text, int scale, Tavoren::Codecs::DecimalUnscaled& out);

// Writes such a text into a DECIMAL (or, `packed`, PDECIMAL) field of
// `bytes` bytes, the bytes EncodeDecimalUnscaled writes for its value.
enum class Written : uint8_t {
    Value,
    Zero,     // nothing written: the value is zero
    TooLong,  // nothing written: more digits than the field holds
    Other     // nothing written: not a text Parse reads
};
Written Write(std::string_view text, int scale, int bytes, bool packed, uint8_t* field);

}  // namespace TavorenDrv::SqliteDecimalText
