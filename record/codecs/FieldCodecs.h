// The record field encodings as pure functions over bytes. Both the library
// and the driver engine link this leaf library; it depends on nothing but the
// standard library and knows no runtime value type. Callers guarantee that the
// field's bytes lie inside their buffer.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "record/codecs/ByteOrder.h"

namespace Tavoren::Codecs {

// ---- little-endian integers at any offset -------------------------------
inline int16_t ReadInt16(const uint8_t* p) {
    return static_cast<int16_t>(ByteOrder::Load<uint16_t>(p, std::endian::little));
}
inline uint16_t ReadUInt16(const uint8_t* p) {
    return ByteOrder::Load<uint16_t>(p, std::endian::little);
}
inline int32_t ReadInt32(const uint8_t* p) {
    return static_cast<int32_t>(ByteOrder::Load<uint32_t>(p, std::endian::little));
}
inline uint32_t ReadUInt32(const uint8_t* p) {
    return ByteOrder::Load<uint32_t>(p, std::endian::little);
}
inline int64_t ReadInt64(const uint8_t* p) {
    return static_cast<int64_t>(ByteOrder::Load<uint64_t>(p, std::endian::little));
}
inline uint64_t ReadUInt64(const uint8_t* p) {
    return ByteOrder::Load<uint64_t>(p, std::endian::little);
}
inline void WriteInt16(uint8_t* p, int16_t v) {
    ByteOrder::Store(p, static_cast<uint16_t>(v), std::endian::little);
}
inline void WriteUInt16(uint8_t* p, uint16_t v) { ByteOrder::Store(p, v, std::endian::little); }
inline void WriteInt32(uint8_t* p, int32_t v) {
    ByteOrder::Store(p, static_cast<uint32_t>(v), std::endian::little);
}
inline void WriteUInt32(uint8_t* p, uint32_t v) { ByteOrder::Store(p, v, std::endian::little); }
inline void WriteInt64(uint8_t* p, int64_t v) {
    ByteOrder::Store(p, static_cast<uint64_t>(v), std::endian::little);
}
inline void WriteUInt64(uint8_t* p, uint64_t v) { ByteOrder::Store(p, v, std::endian::little); }
inline float ReadFloat(const uint8_t* p) { return std::bit_cast<float>(ReadUInt32(p)); }
inline double ReadDouble(const uint8_t* p) { return std::bit_cast<double>(ReadUInt64(p)); }
inline void WriteFloat(uint8_t* p, float v) { WriteUInt32(p, std::bit_cast<uint32_t>(v)); }
inline void WriteDouble(uint8_t* p, double v) { WriteUInt64(p, std::bit_cast<uint64_t>(v)); }

// ---- DATE: byte 0 day, byte 1 month, bytes 2-3 year ----------------------
struct DateParts {
    int day = 0;
    int month = 0;
    int year = 0;
};
inline void EncodeDate(uint8_t* p, const DateParts& d) {
    p[0] = static_cast<uint8_t>(d.day);
    p[1] = static_cast<uint8_t>(d.month);
    WriteUInt16(p + 2, static_cast<uint16_t>(d.year));
}
inline DateParts DecodeDate(const uint8_t* p) {
    return DateParts{.day = p[0], .month = p[1], .year = ReadUInt16(p + 2)};
}

// ---- TIME: hundredths of a second since midnight -------------------------
// Byte 3 hours (not reduced modulo 24), byte 2 minutes, byte 1 seconds,
// byte 0 hundredths. Defined for 0 <= t < 256 hours.
void EncodeTime(uint8_t* p, int32_t hundredths);
int32_t DecodeTime(const uint8_t* p);

// ---- calendar date-time: DATE at p, TIME at p + 4 ------------------------
struct DateTimeParts {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};
// Applies the reading rules (year 0 reads as 1; then month 0 as 1; then day 0
// as 1) and validates the moment: year 1..9999, an existing day of that month
// (Gregorian leap years), hour 0-23, minute and second 0-59, byte 4 at most 99.
// Returns false, leaving `out` untouched, when the bytes name no valid moment.
bool DecodeDateTime(const uint8_t* p, DateTimeParts& out);
// Milliseconds are stored in hundredths (byte 4 = millisecond / 10).
void EncodeDateTime(uint8_t* p, const DateTimeParts& v);
bool IsValidCalendarDate(int year, int month, int day);

// ---- DECIMAL and PDECIMAL -------------------------------------------------
// A decimal value crosses this layer as its sign and its digit string: the
// digits of the value's integer and fraction parts without the point, most
// significant first ("1234567" for 12345.67 at scale 2). n is the field's
// byte length; the field holds 2n-1 digits.
enum class DecimalStatus {
    Ok,
    BadNibble,     // a digit nibble above 9 (reading)
    TooManyDigits  // the digit string does not fit the field (writing)
};
// Writes the digits right-aligned with zeros to their left. A single leading
// '0' (the one a value below 1 carries before its point) is dropped when it
// does not fit. A value whose digits are all zero is written with the positive
// sign. On TooManyDigits nothing is written; a digit string holding anything
// but the characters 0-9 answers BadNibble and writes nothing either.
DecimalStatus EncodeDecimal(uint8_t* p, int n, std::string_view digits, bool negative);
DecimalStatus EncodePackedDecimal(uint8_t* p, int n, std::string_view digits, bool negative);
// Reads the 2n-1 digits (leading zeros included) and the sign. DECIMAL: any
// nonzero sign nibble is negative. PDECIMAL: only D in the last nibble is.
// On BadNibble the outputs are untouched.
DecimalStatus DecodeDecimal(const uint8_t* p, int n, std::string& digits, bool& negative);
DecimalStatus DecodePackedDecimal(const uint8_t* p, int n, std::string& digits, bool& negative);
// Convenience for callers that want text: "-123.45" style, at least one
// integer digit, exactly `scale` fraction digits, no leading zeros, and "-"
// only for a nonzero value. Returns false on BadNibble.
bool DecimalFieldToText(const uint8_t* p, int n, int scale, bool packed, std::string& text);
// Parses text of the form [-]digits[.digits], rounds half away from zero to
// `scale` places and stores it. Returns TooManyDigits when it does not fit,
// BadNibble when the text is not a number.
DecimalStatus TextToDecimalField(uint8_t* p, int n, int scale, bool packed, std::string_view text);

// The same fields read and written as one unscaled integer, with no text in
// between: the value is high * 10^18 + low, with low below 10^18 and high
// below 10^13 (31 digits at most). Zero is never negative, either way.
constexpr uint64_t kDecimalLowLimit = 1000000000000000000ULL;  // 10^18
// 10^0 ... 10^18, the powers that fit the low word.
inline constexpr std::array<uint64_t, 19> kPowersOfTen = [] {
    std::array<uint64_t, 19> t{};
    uint64_t p = 1;
    for (uint64_t& entry : t) {
        entry = p;
        p *= 10;
    }
    return t;
}();
struct DecimalUnscaled {
    uint64_t high = 0;
    uint64_t low = 0;
    bool negative = false;
};
// For fields of 1 to 16 bytes. The sign rules are those of DecodeDecimal and
// DecodePackedDecimal; on BadNibble `out` is untouched.
DecimalStatus DecodeDecimalUnscaled(const uint8_t* p, int n, bool packed, DecimalUnscaled& out);
// Writes the value right-aligned with zeros to its left, as EncodeDecimal
// writes its digit string; TooManyDigits (nothing written) when the value has
// more than 2n-1 digits or lies outside the range above.
DecimalStatus EncodeDecimalUnscaled(uint8_t* p, int n, bool packed, const DecimalUnscaled& v);

// Fields of up to kDecimalWordBytes bytes (fifteen digits) with the value as a
// signed unscaled word: the same bytes, rules and outcomes as above, without
// the two-word form.
constexpr int kDecimalWordBytes = 8;
DecimalStatus DecodeDecimalWord(const uint8_t* p, int n, bool packed, int64_t& out);
DecimalStatus EncodeDecimalWord(uint8_t* p, int n, bool packed, int64_t v);

// ---- BFLOAT4 / BFLOAT8 (binary floating point with the exponent byte last) -
// The word conversions are the bare arithmetic and exact inverses for every
// 32-bit pattern.
uint32_t Bfloat4WordFromSingleBits(uint32_t singleBits);
uint32_t SingleBitsFromBfloat4Word(uint32_t word);
// Field reading: an exponent byte of 0 (how other software stores zero) reads
// as zero with the field's sign; every other byte, 1 included, reads as the
// arithmetic gives. Singles of magnitude 2^127 up to 2^128 therefore come
// back as zero.
void EncodeBfloat4(uint8_t* p, double v);  // rounds to single precision first
float DecodeBfloat4(const uint8_t* p);
// Magnitudes below 2^-126 are written as zero of their sign, finite
// magnitudes of 2^128 and above as the infinity of their sign, infinities and
// NaNs with exponent byte 1 (as BFLOAT4 stores them) and their fraction.
void EncodeBfloat8(uint8_t* p, double v);
double DecodeBfloat8(const uint8_t* p);

// ---- packed numbers of the type-descriptor stream -------------------------
// 1 to 4 bytes, big-endian magnitude below 2^29, sign in bit 7 of the first
// byte and the byte count in its bits 5-6.
constexpr int32_t kPackedNumberLimit = 536870912;  // 2^29, exclusive
// Writes n at p and returns the number of bytes written. |n| must be below
// kPackedNumberLimit.
size_t EncodePackedNumber(uint8_t* p, int32_t n);
// Bytes EncodePackedNumber would write for n.
size_t PackedNumberSize(int32_t n);
// Reads a packed number from at most `avail` bytes. Returns the bytes used,
// or 0 when the number runs past `avail`.
size_t DecodePackedNumber(const uint8_t* p, size_t avail, int32_t& n);

}  // namespace Tavoren::Codecs
