// The field encodings against the published byte forms, and the round trips
// that the engine and the library both rely on.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "record/codecs/FieldCodecs.h"

namespace {

using namespace Tavoren::Codecs;
using ByteVector = std::vector<uint8_t>;

// Feeds literal values through the encoders, compares the stored bytes with hand-written ones,
// then decodes them and compares the values. Field copies n bytes out of a raw buffer, so a
// mismatch is reported as two byte vectors rather than two pointers. Many tests walk a table of
// cases and stream the case into the failure message; others sweep generated bit patterns or
// exponents. Buffers and outputs are often preset to a marker value, which shows whether a refused
// call wrote something. The tests share helpers but no state, so they can run in any order.
ByteVector Field(const uint8_t* p, size_t n) { return ByteVector(p, p + n); }

// The odd offsets force unaligned access, so an implementation that casts the pointer to a wider
// type would be exposed on strict platforms or under a sanitizer. Three fields sit back to back at
// offsets 1, 5 and 7, and comparing nine bytes at once also proves that byte 0 and the neighbours
// are not disturbed. As an example, -300 is 0xFED4 and is stored as D4 FE.
TEST(FieldCodecs, IntegersAreLittleEndianAtAnyOffset) {
    std::array<uint8_t, 11> buf{};
    WriteInt32(buf.data() + 1, -2);
    WriteUInt16(buf.data() + 5, 0x1234);
    WriteInt16(buf.data() + 7, -300);
    EXPECT_EQ(Field(buf.data(), 9),
              (ByteVector{0, 0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0xD4, 0xFE}));
    EXPECT_EQ(ReadInt32(buf.data() + 1), -2);
    EXPECT_EQ(ReadUInt32(buf.data() + 1), 0xFFFFFFFEu);
    EXPECT_EQ(ReadInt16(buf.data() + 7), -300);
    EXPECT_EQ(ReadUInt16(buf.data() + 5), 0x1234);

    // Offset 3 plus eight bytes ends exactly at the 11-byte buffer, so a larger offset here needs
    // a larger array.
    WriteUInt64(buf.data() + 3, 0x0102030405060708ull);
    EXPECT_EQ(Field(buf.data() + 3, 8), (ByteVector{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(ReadUInt64(buf.data() + 3), 0x0102030405060708ull);
    // The minimum has just the sign bit set, which catches a decoder that assembles the value from
    // signed shifts or loses the top byte.
    WriteInt64(buf.data() + 3, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(ReadInt64(buf.data() + 3), std::numeric_limits<int64_t>::min());

    WriteFloat(buf.data() + 1, 1.0f);
    EXPECT_EQ(Field(buf.data() + 1, 4), (ByteVector{0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(ReadFloat(buf.data() + 1), 1.0f);
    WriteDouble(buf.data() + 3, -2.5);
    EXPECT_EQ(ReadDouble(buf.data() + 3), -2.5);
}

// A date is day, month, then a little-endian year, so 2024 = 0x07E8 becomes E8 07. A time is a
// count of hundredths of a second, stored as hundredths, second, minute, hour.
TEST(FieldCodecs, DateAndTimeBytes) {
    uint8_t buf[4];
    EncodeDate(buf, DateParts{.day = 15, .month = 3, .year = 2024});
    EXPECT_EQ(Field(buf, 4), (ByteVector{0x0F, 0x03, 0xE8, 0x07}));
    const DateParts d = DecodeDate(buf);
    EXPECT_EQ(d.day, 15);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.year, 2024);

    struct Case {
        int32_t t;
        ByteVector bytes;
    };
    // The first row adds up as 13 * 360000 + 45 * 6000 + 30 * 100 + 25 = 4953025, giving bytes 25,
    // 30, 45, 13. The last row has hour 30, so EncodeTime and DecodeTime must not apply the range
    // check that DecodeDateTime makes.
    const Case cases[] = {
        {4953025, {0x19, 0x1E, 0x2D, 0x0D}},  // 13:45:30.25
        {8639999, {0x63, 0x3B, 0x3B, 0x17}},  // 23:59:59.99
        {0, {0, 0, 0, 0}},
        {30 * 360000 + 1, {0x01, 0, 0, 30}},  // hours are not reduced modulo 24
    };
    for (const Case& c : cases) {
        EncodeTime(buf, c.t);
        EXPECT_EQ(Field(buf, 4), c.bytes) << c.t;
        EXPECT_EQ(DecodeTime(buf), c.t);
    }
}

TEST(FieldCodecs, DateTimeReadsTheWorkedExample) {
    // The eight bytes are the date form followed by the time form. The field holds hundredths
    // while DateTimeParts holds milliseconds, so byte 25 reads as 250. Writing back divides by ten
    // again, and the bytes match because 250 is a whole number of hundredths.
    const uint8_t bytes[8] = {0x0F, 0x03, 0xE8, 0x07, 0x19, 0x1E, 0x2D, 0x0D};
    DateTimeParts v;
    ASSERT_TRUE(DecodeDateTime(bytes, v));
    EXPECT_EQ(v.year, 2024);
    EXPECT_EQ(v.month, 3);
    EXPECT_EQ(v.day, 15);
    EXPECT_EQ(v.hour, 13);
    EXPECT_EQ(v.minute, 45);
    EXPECT_EQ(v.second, 30);
    EXPECT_EQ(v.millisecond, 250);

    uint8_t written[8];
    EncodeDateTime(written, v);
    EXPECT_EQ(Field(written, 8), Field(bytes, 8));
}

// Pins which byte combinations DecodeDateTime accepts and what it makes of zero parts. An all-zero
// field becomes 1 January of year 1, and year 0 with month 5 and day 7 becomes year 1. A zero day
// beside a nonzero month is not replaced, so that field is refused.
TEST(FieldCodecs, DateTimeValidation) {
    struct Case {
        const char* what;
        std::array<uint8_t, 8> bytes;
        bool valid;
        int year, month, day;
    };
    // Expected year, month and day are read for valid rows alone; the zeros in the invalid rows
    // are fillers. Years are little-endian: 6C 07 is 1900, not a leap year because it divides by
    // 100 but not by 400, while D0 07 is 2000, which is one. 10 27 is 10000, one past the last
    // accepted year 9999.
    const Case cases[] = {
        {"all zero is the first moment", {0, 0, 0, 0, 0, 0, 0, 0}, true, 1, 1, 1},
        {"year 0 month 5 day 0 keeps day 0", {0, 5, 0, 0, 0, 0, 0, 0}, false, 0, 0, 0},
        {"year 0 month 5 day 7", {7, 5, 0, 0, 0, 0, 0, 0}, true, 1, 5, 7},
        {"day 0 in a real year", {0, 0, 0xE8, 0x07, 0, 0, 0, 0}, false, 0, 0, 0},
        {"month 13", {1, 13, 0xE8, 0x07, 0, 0, 0, 0}, false, 0, 0, 0},
        {"29 February of a leap year", {29, 2, 0xE8, 0x07, 0, 0, 0, 0}, true, 2024, 2, 29},
        {"29 February 1900", {29, 2, 0x6C, 0x07, 0, 0, 0, 0}, false, 0, 0, 0},
        {"29 February 2000", {29, 2, 0xD0, 0x07, 0, 0, 0, 0}, true, 2000, 2, 29},
        {"31 April", {31, 4, 0xE8, 0x07, 0, 0, 0, 0}, false, 0, 0, 0},
        {"year 10000", {1, 1, 0x10, 0x27, 0, 0, 0, 0}, false, 0, 0, 0},
        {"hour 24", {1, 1, 0xE8, 0x07, 0, 0, 0, 24}, false, 0, 0, 0},
        {"minute 60", {1, 1, 0xE8, 0x07, 0, 0, 60, 0}, false, 0, 0, 0},
        {"second 60", {1, 1, 0xE8, 0x07, 0, 60, 0, 0}, false, 0, 0, 0},
        {"hundredths 100", {1, 1, 0xE8, 0x07, 100, 0, 0, 0}, false, 0, 0, 0},
        {"last moment of a day", {31, 12, 0x0F, 0x27, 99, 59, 59, 23}, true, 9999, 12, 31},
    };
    for (const Case& c : cases) {
        // These starting values differ from what the rows would decode to, so a decoder that fills
        // the output before it finishes validating is caught in the refused cases.
        DateTimeParts v{.year = 42,
                        .month = 6,
                        .day = 6,
                        .hour = 6,
                        .minute = 6,
                        .second = 6,
                        .millisecond = 6};
        const DateTimeParts before = v;
        const bool ok = DecodeDateTime(c.bytes.data(), v);
        EXPECT_EQ(ok, c.valid) << c.what;
        if (ok) {
            EXPECT_EQ(v.year, c.year) << c.what;
            EXPECT_EQ(v.month, c.month) << c.what;
            EXPECT_EQ(v.day, c.day) << c.what;
        } else {
            EXPECT_EQ(v.year, before.year) << c.what << ": output must stay untouched";
            EXPECT_EQ(v.millisecond, before.millisecond) << c.what;
        }
    }
    EXPECT_TRUE(IsValidCalendarDate(2024, 2, 29));
    EXPECT_FALSE(IsValidCalendarDate(2023, 2, 29));
    // The validator itself rejects year 0. The mapping of year 0 to year 1 therefore belongs to
    // DecodeDateTime and has to happen before the date is checked.
    EXPECT_FALSE(IsValidCalendarDate(0, 1, 1));
}

// One digit string and the field it must produce. The digits carry neither sign nor decimal point,
// and n is the field length in bytes. Both formats hold 2n - 1 digits, since one of the 2n nibbles
// is the sign: the first nibble in the plain form, the last in the packed form. Four bytes thus
// hold seven digits.
struct DecimalCase {
    const char* digits;
    bool negative;
    int n;
    bool packed;
    ByteVector bytes;
};

TEST(FieldCodecs, DecimalWritesThePublishedForms) {
    // A plain negative puts F in the first nibble, so 1234567 becomes F1 23 45 67. Packed uses F
    // for positive and D for negative at the end. Short input is padded with zeros on the left,
    // and an empty string encodes as zero. With n = 2 the capacity is three digits, so "0123" fits
    // after its leading zero is dropped.
    const DecimalCase cases[] = {
        {"1234567", false, 4, false, {0x01, 0x23, 0x45, 0x67}},
        {"1234567", true, 4, false, {0xF1, 0x23, 0x45, 0x67}},
        {"000", false, 4, false, {0x00, 0x00, 0x00, 0x00}},
        {"000", true, 4, false, {0x00, 0x00, 0x00, 0x00}},  // zero never carries a sign
        {"0123", false, 2, false, {0x01, 0x23}},            // 0.123: the leading 0 gives way
        {"0123", true, 2, false, {0xF1, 0x23}},
        {"5", false, 3, false, {0x00, 0x00, 0x05}},
        {"1234567", false, 4, true, {0x12, 0x34, 0x56, 0x7F}},
        {"1234567", true, 4, true, {0x12, 0x34, 0x56, 0x7D}},
        {"0123", false, 2, true, {0x12, 0x3F}},
        {"7", true, 1, true, {0x7D}},
        {"05", false, 1, true, {0x5F}},
        {"0", true, 1, true, {0x0F}},
        {"", false, 2, true, {0x00, 0x0F}},
    };
    for (const DecimalCase& c : cases) {
        // Filling with 0xAA proves that the encoder writes the whole field. Without it, the
        // leading zero bytes expected for "5" in three bytes could be left over from the vector's
        // own initialisation.
        ByteVector buf(static_cast<size_t>(c.n), 0xAA);
        const DecimalStatus status =
            c.packed ? EncodePackedDecimal(buf.data(), c.n, c.digits, c.negative)
                     : EncodeDecimal(buf.data(), c.n, c.digits, c.negative);
        EXPECT_EQ(status, DecimalStatus::Ok) << c.digits;
        EXPECT_EQ(buf, c.bytes) << c.digits << (c.packed ? " packed" : "");
    }
}

TEST(FieldCodecs, DecimalRefusesWhatDoesNotFit) {
    struct Case {
        const char* digits;
        int n;
    };
    // Only one leading zero may be dropped; any other excess is a different
    // number and must not be stored.
    const Case cases[] = {{"1234", 2}, {"00123", 2}, {"10", 1}, {"12345678", 4}};
    for (const Case& c : cases) {
        for (bool packed : {false, true}) {
            ByteVector buf(static_cast<size_t>(c.n), 0xAA);
            const DecimalStatus status = packed
                                             ? EncodePackedDecimal(buf.data(), c.n, c.digits, false)
                                             : EncodeDecimal(buf.data(), c.n, c.digits, false);
            EXPECT_EQ(status, DecimalStatus::TooManyDigits) << c.digits;
            EXPECT_EQ(buf, ByteVector(static_cast<size_t>(c.n), 0xAA))
                << "nothing written for " << c.digits;
        }
    }
    // "1a" is short enough for two bytes, so the refusal comes from the letter and not from the
    // length. The digits have to be checked before the first byte is stored.
    uint8_t buf[2] = {0xAA, 0xAA};
    EXPECT_EQ(EncodeDecimal(buf, 2, "1a", false), DecimalStatus::BadNibble);
    EXPECT_EQ(buf[0], 0xAA);
}

TEST(FieldCodecs, DecimalReadsSignsAndRejectsBadNibbles) {
    struct Case {
        ByteVector bytes;
        bool packed;
        const char* digits;
        bool negative;
    };
    // Reading is more lenient than writing: sign nibble 8 counts as negative in the plain form,
    // and C and B count as positive in the packed form, where D is the negative one. Padding zeros
    // stay in the digit string, as in "007". F0 00 keeps its negative flag here; dropping the sign
    // of zero is left to DecimalFieldToText.
    const Case cases[] = {
        {{0x81, 0x23}, false, "123", true},  // any nonzero sign nibble is negative
        {{0x01, 0x23}, false, "123", false}, {{0xF0, 0x00}, false, "000", true},
        {{0x12, 0x3C}, true, "123", false},  {{0x12, 0x3B}, true, "123", false},
        {{0x12, 0x3D}, true, "123", true},   {{0x00, 0x7F}, true, "007", false},
    };
    for (const Case& c : cases) {
        std::string digits;
        // Starts as the opposite of the expected sign, so a decoder that forgets to set the flag
        // fails in both directions.
        bool negative = !c.negative;
        const int n = static_cast<int>(c.bytes.size());
        const DecimalStatus status = c.packed
                                         ? DecodePackedDecimal(c.bytes.data(), n, digits, negative)
                                         : DecodeDecimal(c.bytes.data(), n, digits, negative);
        ASSERT_EQ(status, DecimalStatus::Ok);
        EXPECT_EQ(digits, c.digits);
        EXPECT_EQ(negative, c.negative);
    }

    const ByteVector bad[] = {
        {0x0A, 0x00}, {0x00, 0xB0}, {0x00, 0x0F}};  // last: F is a digit nibble in DECIMAL
    for (const ByteVector& b : bad) {
        std::string digits = "keep";
        bool negative = true;
        EXPECT_EQ(DecodeDecimal(b.data(), 2, digits, negative), DecimalStatus::BadNibble);
        EXPECT_EQ(digits, "keep");
        EXPECT_TRUE(negative);
    }
    std::string digits = "keep";
    bool negative = false;
    // The C is in the last digit place of the first byte, where it is invalid; the sign nibble F
    // at the end is fine. A sign code is therefore accepted in the final nibble and nowhere else.
    const uint8_t packedBad[2] = {0x1C, 0x3F};
    EXPECT_EQ(DecodePackedDecimal(packedBad, 2, digits, negative), DecimalStatus::BadNibble);
    EXPECT_EQ(digits, "keep");
}

// Drives the text layer above the digit codecs: TextToDecimalField rounds to the scale and
// encodes, and DecimalFieldToText decodes and puts the point back. The output is normalised, so
// "00042" returns as "42", ".5" as "0.5", and "3" at scale 2 as "3.00".
TEST(FieldCodecs, DecimalTextRoundTrips) {
    struct Case {
        const char* in;
        int n;
        int scale;
        bool packed;
        ByteVector bytes;
        const char* out;
    };
    // Rounding comes before the capacity check and before the sign is settled. "9.995" at scale 2
    // becomes 10.00, whose four digits exceed the three that two bytes hold. "-0.001" becomes 0.00
    // and loses its sign, while "-1.004" keeps it. A null out marks a row that must be refused.
    const Case cases[] = {
        {"12345.67", 4, 2, false, {0x01, 0x23, 0x45, 0x67}, "12345.67"},
        {"-12345.67", 4, 2, true, {0x12, 0x34, 0x56, 0x7D}, "-12345.67"},
        {"0.123", 2, 3, false, {0x01, 0x23}, "0.123"},
        {"-0.123", 2, 3, false, {0xF1, 0x23}, "-0.123"},
        {"0.5", 1, 1, true, {0x5F}, "0.5"},
        {"-7", 1, 0, true, {0x7D}, "-7"},
        {"1.005", 2, 2, false, {0x01, 0x01}, "1.01"},  // half away from zero
        {"-1.004", 2, 2, false, {0xF1, 0x00}, "-1.00"},
        {"-0.001", 2, 2, false, {0x00, 0x00}, "0.00"},  // rounds to zero: no sign
        {"9.995", 2, 2, false, {0xF0, 0x00}, nullptr},  // carries into a fourth digit
        {"00042", 3, 0, false, {0x00, 0x00, 0x42}, "42"},
        {".5", 2, 1, false, {0x00, 0x05}, "0.5"},
        {"3", 3, 2, false, {0x00, 0x03, 0x00}, "3.00"},
    };
    for (const Case& c : cases) {
        ByteVector buf(static_cast<size_t>(c.n), 0xF0);
        const DecimalStatus status = TextToDecimalField(buf.data(), c.n, c.scale, c.packed, c.in);
        if (c.out == nullptr) {
            EXPECT_EQ(status, DecimalStatus::TooManyDigits) << c.in;
            continue;
        }
        ASSERT_EQ(status, DecimalStatus::Ok) << c.in;
        EXPECT_EQ(buf, c.bytes) << c.in;
        std::string text;
        ASSERT_TRUE(DecimalFieldToText(buf.data(), c.n, c.scale, c.packed, text));
        EXPECT_EQ(text, c.out) << c.in;
    }
    uint8_t buf[2];
    // The grammar is an optional minus, digits and at most one point, with at least one digit. A
    // plus sign, an exponent or a leading blank is refused, so callers have to trim their text
    // first.
    for (const char* junk : {"", "-", ".", "1.2.3", "12a", "+1", "1e5", " 1"}) {
        EXPECT_EQ(TextToDecimalField(buf, 2, 0, false, junk), DecimalStatus::BadNibble) << junk;
    }
    const uint8_t bad[2] = {0x0A, 0x00};
    std::string text = "keep";
    EXPECT_FALSE(DecimalFieldToText(bad, 2, 0, false, text));
    EXPECT_EQ(text, "keep");
    // A field can hold a negative zero even though the encoder does not produce one; as text it
    // must not show a minus.
    const uint8_t negativeZero[2] = {0xF0, 0x00};
    ASSERT_TRUE(DecimalFieldToText(negativeZero, 2, 1, false, text));
    EXPECT_EQ(text, "0.0");
    // One stored digit at scale 3 needs zeros added between the point and the 5, since the field
    // has fewer digits than the scale.
    const uint8_t small[1] = {0x5F};
    ASSERT_TRUE(DecimalFieldToText(small, 1, 3, true, text));
    EXPECT_EQ(text, "0.005");
}

TEST(FieldCodecs, Bfloat4PublishedExamples) {
    struct Case {
        double v;
        ByteVector bytes;
    };
    // Byte 3 is the IEEE exponent field plus 2, and the sign is the top bit of byte 2, above the
    // fraction. For 10.0 the exponent field is 130, so byte 3 is 132 = 0x84, and the fraction
    // 0x200000 puts 0x20 in byte 2. Zero has exponent field 0 and so gets byte 2, not 0.
    const Case cases[] = {
        {1.0, {0x00, 0x00, 0x00, 0x81}},  {-1.0, {0x00, 0x00, 0x80, 0x81}},
        {10.0, {0x00, 0x00, 0x20, 0x84}}, {0.1, {0xCD, 0xCC, 0x4C, 0x7D}},
        {0.5, {0x00, 0x00, 0x00, 0x80}},  {0.0, {0x00, 0x00, 0x00, 0x02}},
        {-0.0, {0x00, 0x00, 0x80, 0x02}},
    };
    for (const Case& c : cases) {
        uint8_t buf[4];
        EncodeBfloat4(buf, c.v);
        EXPECT_EQ(Field(buf, 4), c.bytes) << c.v;
        const float back = DecodeBfloat4(buf);
        // Comparing bits rather than values separates -0.0 from 0.0, which == treats as equal. The
        // cast to float gives the nearest single, which is the best a four-byte field can return
        // for 0.1.
        EXPECT_EQ(std::bit_cast<uint32_t>(back), std::bit_cast<uint32_t>(static_cast<float>(c.v)))
            << c.v;
    }
}

// Every exponent field, both signs, and fractions from every bit position
// plus a spread of mixed patterns.
std::vector<uint32_t> SingleBitPatternSample() {
    std::vector<uint32_t> fractions = {0, 1, 0x7FFFFF, 0x400000, 0x2AAAAA, 0x555555};
    for (int bit = 0; bit < 23; ++bit) {
        fractions.push_back(1u << bit);
    }
    // A fixed seed and wrapping unsigned arithmetic give the same patterns on each run, so a
    // failure can be reproduced. With 69 fractions, 256 exponents and two signs the sample has
    // 35328 entries; a few fractions repeat, which does no harm.
    uint32_t mix = 0x12345u;
    for (int i = 0; i < 40; ++i) {
        mix = mix * 1103515245u + 12345u;
        fractions.push_back(mix & 0x7FFFFF);
    }
    std::vector<uint32_t> patterns;
    for (uint32_t sign : {0u, 0x80000000u}) {
        for (uint32_t exponent = 0; exponent < 256; ++exponent) {
            for (uint32_t fraction : fractions) {
                patterns.push_back(sign | (exponent << 23) | fraction);
            }
        }
    }
    return patterns;
}

// Tests the pure bit rearrangement, which loses nothing because the exponent addition wraps modulo
// 256: field 254 becomes 0 and 255 becomes 1. For example 0x3F800000 (1.0f) has exponent field 127
// and maps to 0x81000000. Special meanings of exponent bytes belong to the field functions tested
// next.
TEST(FieldCodecs, Bfloat4WordArithmeticInvertsEveryPattern) {
    for (uint32_t x : SingleBitPatternSample()) {
        const uint32_t w = Bfloat4WordFromSingleBits(x);
        ASSERT_EQ(SingleBitsFromBfloat4Word(w), x) << std::hex << x;
        const uint32_t exponentField = (x >> 23) & 0xFF;
        ASSERT_EQ(w >> 24, (exponentField + 2) & 0xFF) << std::hex << x;
        ASSERT_EQ((w >> 23) & 1, x >> 31) << std::hex << x;
        ASSERT_EQ(w & 0x7FFFFF, x & 0x7FFFFF) << std::hex << x;
    }
}

TEST(FieldCodecs, Bfloat4FieldsRoundTripExceptTheTopBinade) {
    for (uint32_t x : SingleBitPatternSample()) {
        const float f = std::bit_cast<float>(x);
        uint8_t buf[4];
        EncodeBfloat4(buf, static_cast<double>(f));
        const uint32_t back = std::bit_cast<uint32_t>(DecodeBfloat4(buf));
        const uint32_t exponentField = (x >> 23) & 0xFF;
        // Field 254 covers magnitudes from 2^127 up to the largest float. The word arithmetic
        // could restore them, but DecodeBfloat4 gives exponent byte 0 priority as zero, so just
        // the sign survives.
        if (exponentField == 254) {
            // Written with exponent byte 0, which reads as zero.
            ASSERT_EQ(back, x & 0x80000000u) << std::hex << x;
        } else if (std::isnan(f)) {
            // Converting a NaN between float and double may set its quiet bit, so its exact
            // pattern cannot be required.
            ASSERT_TRUE(std::isnan(std::bit_cast<float>(back))) << std::hex << x;
        } else {
            ASSERT_EQ(back, x) << std::hex << x;
        }
    }
}

// With exponent byte 0 the fraction is ignored but the sign is kept, giving 0.0 or -0.0. Exponent
// byte 1 is IEEE field 255 after wrapping, so a zero fraction there means infinity, negative when
// byte 2 has its top bit set.
TEST(FieldCodecs, Bfloat4ExponentByteZeroAndOne) {
    const uint8_t zeroFromElsewhere[4] = {0x12, 0x34, 0x56, 0x00};
    EXPECT_EQ(std::bit_cast<uint32_t>(DecodeBfloat4(zeroFromElsewhere)), 0u);
    const uint8_t negativeZeroFromElsewhere[4] = {0x00, 0x00, 0x80, 0x00};
    EXPECT_EQ(std::bit_cast<uint32_t>(DecodeBfloat4(negativeZeroFromElsewhere)), 0x80000000u);
    const uint8_t infinity[4] = {0x00, 0x00, 0x80, 0x01};
    EXPECT_EQ(DecodeBfloat4(infinity), -std::numeric_limits<float>::infinity());
    uint8_t buf[4];
    EncodeBfloat4(buf, std::numeric_limits<double>::infinity());
    EXPECT_EQ(Field(buf, 4), (ByteVector{0x00, 0x00, 0x00, 0x01}));
}

TEST(FieldCodecs, Bfloat8PublishedExamples) {
    struct Case {
        double v;
        ByteVector bytes;
    };
    // The exponent byte is the power of two plus 129: 123.456 lies between 2^6 and 2^7, so it gets
    // 135 = 0x87. The fraction has 55 bits against the 52 of a double and is shifted left by
    // three, which is why 0.1 ends in D0 where its double ends in 9A.
    const Case cases[] = {
        {1.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}},
        {0.1, {0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D}},
        {123.456, {0xB8, 0xF3, 0xFD, 0xD4, 0x78, 0xE9, 0x76, 0x87}},
        {0.99999999, {0x38, 0xE2, 0x0C, 0xD5, 0xFF, 0xFF, 0x7F, 0x80}},
        {0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}},
        {-0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x02}},
    };
    for (const Case& c : cases) {
        uint8_t buf[8];
        EncodeBfloat8(buf, c.v);
        EXPECT_EQ(Field(buf, 8), c.bytes) << c.v;
        EXPECT_EQ(std::bit_cast<uint64_t>(DecodeBfloat8(buf)), std::bit_cast<uint64_t>(c.v)) << c.v;
    }
    uint8_t buf[8];
    // A value just below 2 must keep the exponent byte of 1.0. Rounding the fraction to fewer bits
    // could carry and turn 0x81 into 0x82.
    EncodeBfloat8(buf, 1.9999999999);
    EXPECT_EQ(buf[7], 0x81);
    EXPECT_EQ(DecodeBfloat8(buf), 1.9999999999);
}

TEST(FieldCodecs, Bfloat8RoundTripsAcrossTheNormalRange) {
    // Steps of 7 land on both ends, giving exponent bytes 3 to 255. At e = 127 the sum e + 129
    // would be 256 and no longer fit the byte. The mantissas stay within [1, 2), so e is the true
    // exponent, and they include the values next to 1 and next to 2.
    for (int e = -126; e <= 126; e += 7) {
        for (double mantissa :
             {1.0, 1.5, 1.0000000000000002, 1.9999999999999998, 1.2345678901234567}) {
            for (double sign : {1.0, -1.0}) {
                const double v = sign * std::ldexp(mantissa, e);
                uint8_t buf[8];
                EncodeBfloat8(buf, v);
                ASSERT_EQ(buf[7], static_cast<uint8_t>(e + 129)) << v;
                // The three fraction bits that a double cannot fill must be zero.
                ASSERT_EQ(buf[0] & 0x07, 0) << v;
                ASSERT_EQ(std::bit_cast<uint64_t>(DecodeBfloat8(buf)), std::bit_cast<uint64_t>(v))
                    << v;
            }
        }
    }
}

TEST(FieldCodecs, Bfloat8OutsideTheFormat) {
    struct Case {
        double v;
        double back;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Magnitudes too small for the format collapse to zero and those too large become infinity,
    // with the sign kept both ways. The bit comparison below is what makes the -0.0 row
    // meaningful.
    const Case cases[] = {
        {std::ldexp(1.0, -127), 0.0},
        {-std::numeric_limits<double>::denorm_min(), -0.0},
        {std::ldexp(1.0, 128), inf},
        {-1e300, -inf},
        {inf, inf},
        {-inf, -inf},
    };
    for (const Case& c : cases) {
        uint8_t buf[8];
        EncodeBfloat8(buf, c.v);
        EXPECT_EQ(std::bit_cast<uint64_t>(DecodeBfloat8(buf)), std::bit_cast<uint64_t>(c.back))
            << c.v;
    }
    uint8_t buf[8];
    EncodeBfloat8(buf, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(DecodeBfloat8(buf)));
    const uint8_t zeroFromElsewhere[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x00};
    EXPECT_EQ(std::bit_cast<uint64_t>(DecodeBfloat8(zeroFromElsewhere)), 0u);
}

TEST(FieldCodecs, PackedNumbers) {
    struct Case {
        int32_t n;
        ByteVector bytes;
    };
    // The first byte holds the sign in bit 7, the count of further bytes in bits 5 and 6, and the
    // top five magnitude bits; the rest follows high byte first. So 300 = 0x012C becomes 0x20 +
    // 0x01, then 2C, and -300 just adds 0x80. Sizes grow at 2^5, 2^13 and 2^21, and the rows on
    // both sides of these limits check that the shortest form is chosen.
    const Case cases[] = {
        {5, {0x05}},
        {40, {0x20, 0x28}},
        {300, {0x21, 0x2C}},
        {10000, {0x40, 0x27, 0x10}},
        {-8, {0x88}},
        {0, {0x00}},
        {31, {0x1F}},
        {32, {0x20, 0x20}},
        {8191, {0x3F, 0xFF}},
        {8192, {0x40, 0x20, 0x00}},
        {2097151, {0x5F, 0xFF, 0xFF}},
        {2097152, {0x60, 0x20, 0x00, 0x00}},
        {kPackedNumberLimit - 1, {0x7F, 0xFF, 0xFF, 0xFF}},
        {-(kPackedNumberLimit - 1), {0xFF, 0xFF, 0xFF, 0xFF}},
        {-300, {0xA1, 0x2C}},
    };
    for (const Case& c : cases) {
        uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        const size_t size = EncodePackedNumber(buf, c.n);
        EXPECT_EQ(size, c.bytes.size()) << c.n;
        EXPECT_EQ(PackedNumberSize(c.n), c.bytes.size()) << c.n;
        EXPECT_EQ(Field(buf, size), c.bytes) << c.n;
        // Bytes past the returned size must stay as they were, since a caller may have other data
        // there.
        for (size_t i = size; i < 4; ++i) {
            EXPECT_EQ(buf[i], 0xEE) << c.n;
        }
        int32_t back = 0;
        EXPECT_EQ(DecodePackedNumber(c.bytes.data(), c.bytes.size(), back), c.bytes.size()) << c.n;
        EXPECT_EQ(back, c.n);
        // A number cut short by one byte must return 0, meaning nothing was consumed, instead of
        // reading beyond the given length. One-byte numbers are skipped because shortening them
        // leaves empty input, which the call after the loop covers with a null pointer.
        if (c.bytes.size() > 1) {
            int32_t untouched = 77;
            EXPECT_EQ(DecodePackedNumber(c.bytes.data(), c.bytes.size() - 1, untouched), 0u) << c.n;
        }
    }
    int32_t n = 0;
    EXPECT_EQ(DecodePackedNumber(nullptr, 0, n), 0u);
}

}  // namespace
