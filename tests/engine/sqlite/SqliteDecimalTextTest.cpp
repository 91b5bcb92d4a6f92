// The driver's own decimal text conversions agree with the general field
// codec for every size, scale and sign, and leave the texts they do not
// handle to it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/drivers/sqlite/SqliteDecimalText.h"
#include "record/codecs/FieldCodecs.h"

namespace TavorenDrv::SqliteTest {
namespace {

namespace C = Tavoren::Codecs;

// Takes decimals from field bytes to text and back through SqliteDecimalText and compares each
// stage with what the field codec makes of the same bytes. DecimalUnscaled, a number without its
// decimal point, is the form in between, so Format and Parse must be given the same scale to
// agree. The first test does this with random digits; the second fixes the edges, where Parse
// refuses a text or Write reports why it stored no value. Text wraps Format, which returns the
// length it wrote into the buffer.
std::string Text(const C::DecimalUnscaled& v, int scale) {
    char out[SqliteDecimalText::kMaxText];
    return std::string(out, SqliteDecimalText::Format(v, scale, out));
}

TEST(SqliteDecimalText, FormatAndParseAgreeWithTheFieldCodec) {
    std::mt19937_64 rng(3);
    for (int bytes = 1; bytes <= 16; ++bytes) {
        // Half a byte goes to the sign: 2 bytes hold 3 digits, 16 bytes hold 31.
        const int digits = 2 * bytes - 1;
        // For small fields some of these scales coincide or exceed the digits; one byte has a
        // single digit, so scale 2 is skipped.
        for (int scale : {0, 1, 2, digits / 2, digits - 1, digits}) {
            if (scale > digits) {
                continue;  // no field has more places than digits
            }
            for (bool packed : {false, true}) {
                for (int round = 0; round < 40; ++round) {
                    SCOPED_TRACE(std::to_string(bytes) + " bytes, scale " + std::to_string(scale));
                    std::string value;
                    // From one digit up to a full field; leading zeros and zero itself can come
                    // up.
                    const int length = static_cast<int>(rng() % static_cast<uint64_t>(digits)) + 1;
                    for (int i = 0; i < length; ++i) {
                        value += static_cast<char>('0' + rng() % 10);
                    }
                    const bool negative = rng() % 2 == 0;
                    std::vector<uint8_t> field(static_cast<size_t>(bytes));
                    ASSERT_EQ(packed ? C::EncodePackedDecimal(field.data(), bytes, value, negative)
                                     : C::EncodeDecimal(field.data(), bytes, value, negative),
                              C::DecimalStatus::Ok);
                    std::string expected;
                    ASSERT_TRUE(
                        C::DecimalFieldToText(field.data(), bytes, scale, packed, expected));
                    C::DecimalUnscaled v;
                    ASSERT_EQ(C::DecodeDecimalUnscaled(field.data(), bytes, packed, v),
                              C::DecimalStatus::Ok);
                    EXPECT_EQ(Text(v, scale), expected);

                    C::DecimalUnscaled parsed;
                    ASSERT_TRUE(SqliteDecimalText::Parse(expected, scale, parsed)) << expected;
                    // 0xEE holds no decimal digit, so a byte that just one of the two encoders
                    // leaves unwritten shows up in the comparison.
                    std::vector<uint8_t> mine(static_cast<size_t>(bytes), 0xEE);
                    std::vector<uint8_t> theirs(static_cast<size_t>(bytes), 0xEE);
                    const bool zero = parsed.high == 0 && parsed.low == 0;
                    // Zero is left out because Write reports it as Written::Zero instead of Value,
                    // as the next test shows.
                    if (!zero) {
                        ASSERT_EQ(C::EncodeDecimalUnscaled(mine.data(), bytes, packed, parsed),
                                  C::DecimalStatus::Ok);
                        ASSERT_EQ(
                            C::TextToDecimalField(theirs.data(), bytes, scale, packed, expected),
                            C::DecimalStatus::Ok);
                        EXPECT_EQ(mine, theirs) << expected;
                        std::vector<uint8_t> written(static_cast<size_t>(bytes), 0xEE);
                        EXPECT_EQ(SqliteDecimalText::Write(expected, scale, bytes, packed,
                                                           written.data()),
                                  SqliteDecimalText::Written::Value);
                        EXPECT_EQ(written, theirs) << expected;
                    }
                    // Fewer places than the field has are filled up.
                    if (scale > 0 && expected.back() == '0') {
                        C::DecimalUnscaled shorter;
                        ASSERT_TRUE(SqliteDecimalText::Parse(
                            expected.substr(0, expected.size() - 1), scale, shorter));
                        EXPECT_EQ(Text(shorter, scale), expected);
                    }
                }
            }
        }
    }
}

TEST(SqliteDecimalText, OtherTextsAreLeftToTheFieldCodec) {
    C::DecimalUnscaled v;
    // At scale 2, "1.234" has a place too many, and the last text has 32 digits, one more than the
    // largest field.
    for (const char* text : {"", "-", ".", "1.234", "+1.2", " 1.2", "1.2 ", "1e3", "12a", "1..2",
                             "12345678901234567890123456789012"}) {
        EXPECT_FALSE(SqliteDecimalText::Parse(text, 2, v)) << text;
    }
    ASSERT_TRUE(SqliteDecimalText::Parse("-0.00", 2, v));
    // Zero carries no sign, so "-0.00" comes back as "0.00".
    EXPECT_FALSE(v.negative);
    EXPECT_EQ(Text(v, 2), "0.00");
    ASSERT_TRUE(SqliteDecimalText::Parse("0012.5", 3, v));
    EXPECT_EQ(Text(v, 3), "12.500");
    ASSERT_TRUE(SqliteDecimalText::Parse(".5", 1, v));
    EXPECT_EQ(Text(v, 1), "0.5");
    // Two bytes at scale 1 reach up to 99.9. "1000" would need the five digits 10000, and "1.25"
    // has more places than the scale.
    uint8_t field[2] = {0xEE, 0xEE};
    EXPECT_EQ(SqliteDecimalText::Write("-0.0", 1, 2, false, field),
              SqliteDecimalText::Written::Zero);
    EXPECT_EQ(SqliteDecimalText::Write("1000", 1, 2, false, field),
              SqliteDecimalText::Written::TooLong);
    EXPECT_EQ(SqliteDecimalText::Write("1.25", 1, 2, false, field),
              SqliteDecimalText::Written::Other);
    // The three results above stored no value, and the first byte still has its filler.
    EXPECT_EQ(field[0], 0xEE);
    EXPECT_EQ(SqliteDecimalText::Write("-12.5", 1, 2, false, field),
              SqliteDecimalText::Written::Value);
    // -12.5 at scale 1 is 125 with a minus sign: the half byte F for the sign, then the digits 1,
    // 2 and 5.
    EXPECT_EQ(field[0], 0xF1);
    EXPECT_EQ(field[1], 0x25);
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
