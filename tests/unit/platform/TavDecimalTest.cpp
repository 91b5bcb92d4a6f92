/*
 * Pins down a decimal type of at most 31 digits that carries its own length, the digits in all,
 * and scale, the places after the point. Tables send texts through parsing, declared sizes and the
 * four operations and compare the formatted result, so trailing zeros matter as well as the value.
 * Surplus places are rounded half away from zero, whereas digits before the point that do not fit
 * raise an exception; SetValue instead keeps the old value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/TavDecimal.h"
#include "platform/Value.h"

namespace Tavoren {
namespace {

struct ParseCase {
    const char* text;
    const char* formatted;
    std::int32_t length;
    std::int32_t scale;
};

TEST(TavDecimalTest, LengthAndScaleTakenFromTheText) {
    // Zeros before the first significant digit of the integer part do not count: 007.10 has length
    // 3 and -0.5 length 1. The length is never below 1 or below the scale, so -0.00 has 2 and 2,
    // and a zero loses its sign.
    const ParseCase cases[] = {
        {"123.45", "123.45", 5, 2},
        {"-0.5", "-0.5", 1, 1},
        {".5", "0.5", 1, 1},
        {"-.25", "-0.25", 2, 2},
        {"+7", "7", 1, 0},
        {"7.", "7", 1, 0},
        {"-0", "0", 1, 0},
        {"-0.00", "0.00", 2, 2},
        {"007.10", "7.10", 3, 2},
        {"  12 ", "12", 2, 0},
        {"9999999999999999999999999999999", "9999999999999999999999999999999", 31, 0},
        // More places than 31 digits leave room for: rounded to what fits.
        {"1234567890123456789012345678901.5", "1234567890123456789012345678902", 31, 0},
        {"0.1234567890123456789012345678904999", "0.123456789012345678901234567890", 30, 30},
        // The rounding carry costs one more place.
        {"9.9999999999999999999999999999999", "10.00000000000000000000000000000", 31, 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TavDecimal d(c.text);
        EXPECT_EQ(d.ToString(), c.formatted);
        EXPECT_EQ(d.Length(), c.length);
        EXPECT_EQ(d.Scale(), c.scale);
    }
}

TEST(TavDecimalTest, RejectsTextThatIsNoNumberOrDoesNotFit) {
    for (const char* bad :
         {"", " ", "-", "+", ".", "1.2.3", "abc", "1e5", "1 2", "--1", "0x10", "1,5"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(TavDecimal{bad}, std::invalid_argument);
    }
    // Thirty-two digits before the point cannot be rounded away, so this is a matter of range and
    // not of malformed text.
    EXPECT_THROW(TavDecimal("12345678901234567890123456789012"), std::out_of_range);
    // The leading zeros are not counted, which leaves 31 digits, and the .5 is rounded into the
    // last of them.
    EXPECT_EQ(TavDecimal("0000000001234567890123456789012345678901.5").Length(), 31);
}

struct DeclaredCase {
    std::int32_t length;
    std::int32_t scale;
    const char* text;
    const char* formatted;  // null: does not fit
};

TEST(TavDecimalTest, DeclaredLengthAndScaleRoundHalfAwayFromZero) {
    // Length minus scale is the room before the point: (5, 2) leaves three digits, so 1234 is
    // refused. Rounding comes before that check: 999.994 becomes 999.99 and fits, while 999.995
    // would become 1000.00 and does not. (3, 3) leaves no room at all, so 0.9995 is refused
    // because it rounds to 1.000.
    const DeclaredCase cases[] = {
        {5, 2, "1.005", "1.01"},     {5, 2, "-1.005", "-1.01"},
        {5, 2, "1.00499", "1.00"},   {5, 2, "7", "7.00"},
        {5, 2, "999.994", "999.99"}, {5, 2, "999.995", nullptr},
        {5, 2, "1234", nullptr},     {5, 0, "0.5", "1"},
        {5, 0, "-0.4", "0"},         {3, 3, "0.9994", "0.999"},
        {3, 3, "0.9995", nullptr},   {31, 30, "1.5", "1.500000000000000000000000000000"},
        {31, 30, "10", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " as (" + std::to_string(c.length) + "," +
                     std::to_string(c.scale) + ")");
        if (c.formatted == nullptr) {
            EXPECT_THROW(TavDecimal(c.length, c.scale, c.text), std::out_of_range);
            continue;
        }
        const TavDecimal d(c.length, c.scale, c.text);
        EXPECT_EQ(d.ToString(), c.formatted);
        EXPECT_EQ(d.Length(), c.length);
        EXPECT_EQ(d.Scale(), c.scale);
    }
}

TEST(TavDecimalTest, RejectsImpossibleDeclarations) {
    // The length runs from 1 to 31 and the scale may not exceed it. (31, 31) is refused as well,
    // since the scale ends at 30. A scale of -2 is an error, unlike the -1 used further down to
    // take the size from the value.
    const std::pair<std::int32_t, std::int32_t> declarations[] = {
        {0, 0}, {32, 0}, {2, 3}, {5, -2}, {31, 31}};
    for (const auto& [length, scale] : declarations) {
        SCOPED_TRACE(std::to_string(length) + "," + std::to_string(scale));
        EXPECT_THROW(TavDecimal(length, scale, "1"), std::invalid_argument);
    }
}

TEST(TavDecimalTest, AssignKeepsTheDeclarationAndRefusesWhatDoesNotFit) {
    TavDecimal field(7, 2, "0");
    // The argument has three places, but the field keeps its two and rounds.
    field.Assign(TavDecimal("-12.345"));
    EXPECT_EQ(field.ToString(), "-12.35");
    EXPECT_EQ(field.Length(), 7);
    EXPECT_EQ(field.Scale(), 2);
    // The sizes checked in these tests follow length / 2 + 1 in whole numbers: 7 digits give 4, 31
    // give 16 and 1 gives 1.
    EXPECT_EQ(field.TavSize(), 4);
    // 123456 has six digits before the point where (7, 2) leaves five. The check must come before
    // anything is stored, because the old value has to survive the exception.
    EXPECT_THROW(field.Assign(TavDecimal("123456")), std::out_of_range);
    EXPECT_EQ(field.ToString(), "-12.35");
    field.Assign(TavDecimal("99999.994"));
    EXPECT_EQ(field.ToString(), "99999.99");
}

TEST(TavDecimalTest, IntegerConstructorAndDefaults) {
    // With -1 for both, length and scale come from the number. The smallest 64-bit integer has no
    // positive counterpart in 64 bits, so dropping its sign there would overflow; all 19 digits
    // must survive.
    EXPECT_EQ(TavDecimal(-1, -1, std::numeric_limits<std::int64_t>::min()).ToString(),
              "-9223372036854775808");
    EXPECT_EQ(TavDecimal(10, 2, std::int64_t{5}).ToString(), "5.00");
    const TavDecimal zero;
    EXPECT_EQ(zero.ToString(), "0");
    EXPECT_EQ(zero.Length(), 31);
    EXPECT_EQ(zero.Scale(), 0);
    EXPECT_EQ(zero.TavSize(), 16);
    EXPECT_TRUE(zero.IsZero());
    EXPECT_EQ(TavDecimal(1, 0, "3").TavSize(), 1);
}

TEST(TavDecimalTest, UnscaledValueAndBackAtFullWidth) {
    // Uses all 31 digits, 25 before the point and 6 after. The unscaled value is the same digits
    // without the point, too many for 64 bits, hence Int128.
    const TavDecimal d("-1234567890123456789012345.678901");
    EXPECT_EQ(d.Unscaled().ToString(), "-1234567890123456789012345678901");
    EXPECT_EQ(TavDecimal::FromUnscaled(d.Unscaled(), d.Length(), d.Scale()), d);
    // 1000 has four digits against a length of three, and at scale 0 there are no places to round
    // away.
    EXPECT_THROW(TavDecimal::FromUnscaled(Int128(1000), 3, 0), std::out_of_range);
}

struct ArithmeticCase {
    const char* a;
    char op;
    const char* b;
    const char* expected;
};

TavDecimal Apply(const TavDecimal& a, char op, const TavDecimal& b) {
    switch (op) {
        case '+':
            return a + b;
        case '-':
            return a - b;
        case '*':
            return a * b;
        // Any operator other than the three above divides; the table writes it as '/'.
        default:
            return a / b;
    }
}

// A result keeps as many places as its integer digits leave free out of 31, and at most 30. 1 / 3
// therefore shows 30 places, 100 / 3 only 29, and 10^30 + 0.5 none, which rounds it up to end in
// 1. Quotients that come out even stop early, as 10 / 4 does at 2.5.
TEST(TavDecimalTest, ArithmeticIsExactWithinThirtyOneDigits) {
    // Expected values from an independent arbitrary-precision decimal
    // library, rounded half away from zero.
    const ArithmeticCase cases[] = {
        {"1.5", '+', "2.25", "3.75"},
        {"0.1", '+', "-0.1", "0.0"},
        {"-5", '-', "2.5", "-7.5"},
        {"0.000000000000000000000000000001", '+', "1", "1.000000000000000000000000000001"},
        {"1000000000000000000000000000000", '+', "0.5", "1000000000000000000000000000001"},
        {"1.5", '*', "-2.5", "-3.75"},
        {"0.000000000000001", '*', "0.000000000000001", "0.000000000000000000000000000001"},
        {"0.000000000000005", '*', "0.0000000000000001", "0.000000000000000000000000000001"},
        {"1234567890123456.789", '*', "1000000000000000", "1234567890123456789000000000000"},
        // Rounded once: rounding to 30 places first would end in ...46.
        {"1.01", '*', "10.00000000000000000000000000045", "10.10000000000000000000000000045"},
        {"1", '/', "3", "0.333333333333333333333333333333"},
        {"2", '/', "3", "0.666666666666666666666666666667"},
        {"100", '/', "3", "33.33333333333333333333333333333"},
        {"-7", '/', "2", "-3.5"},
        {"10", '/', "4", "2.5"},
        {"3.00", '/', "1", "3.00"},
        {"1", '/', "-8", "-0.125"},
        {"0.001", '/', "1000", "0.000001"},
    };
    // One case is a tie in the last possible place: 5E-15 times 1E-16 is 5E-31, half of 1E-30, and
    // is rounded up to it.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
        EXPECT_EQ(Apply(TavDecimal(c.a), c.op, TavDecimal(c.b)).ToString(), c.expected);
    }
}

TEST(TavDecimalTest, ArithmeticRefusesResultsBeyondThirtyOneDigits) {
    const TavDecimal max("9999999999999999999999999999999");
    EXPECT_THROW(max + TavDecimal("1"), std::out_of_range);
    EXPECT_THROW(-max - TavDecimal("1"), std::out_of_range);
    EXPECT_THROW(max * TavDecimal("10"), std::out_of_range);
    // The operands fit, but 10^30 divided by 0.1 is 10^31, which has 32 digits.
    EXPECT_THROW(TavDecimal("1000000000000000000000000000000") / TavDecimal("0.1"),
                 std::out_of_range);
    // A zero divisor is recognized by value, whatever places it is written with, and has an
    // exception type of its own.
    EXPECT_THROW(TavDecimal("1") / TavDecimal("0.00"), std::domain_error);
}

TEST(TavDecimalTest, ComparesValuesWhateverTheScale) {
    // Equal here although the two format differently, so the comparisons of ToString in these
    // tests are stricter than this operator.
    EXPECT_EQ(TavDecimal("1.0"), TavDecimal("1.00"));
    EXPECT_LT(TavDecimal("-1.5"), TavDecimal("1"));
    EXPECT_GT(TavDecimal("0.1"), TavDecimal("0.09"));
    // The scales have to be aligned first: the bare digits, -1 against -9, would give the opposite
    // order.
    EXPECT_LT(TavDecimal("-0.1"), TavDecimal("-0.09"));
    EXPECT_GT(TavDecimal("12"), TavDecimal("11.99"));
    EXPECT_EQ((-TavDecimal("0")).ToString(), "0");
}

TEST(TavDecimalTest, DoubleConversions) {
    // Called without a size, FromDouble gives ten places.
    EXPECT_EQ(TavDecimal::FromDouble(0.1).ToString(), "0.1000000000");
    // The double nearest to 2.675 lies slightly below it, so rounding its exact binary value would
    // give 2.67. The 2.68 depends on rounding the decimal digits 2.675.
    EXPECT_EQ(TavDecimal::FromDouble(2.675, 10, 2).ToString(), "2.68");
    EXPECT_EQ(TavDecimal::FromDouble(-1e20, 31, 0).ToString(), "-100000000000000000000");
    EXPECT_EQ(TavDecimal::FromDouble(0.1, -1, -1).ToString(), "0.1");
    // Far below the thirtieth place, so it becomes zero with 30 places; too small is no error,
    // while 1e40 on the next line is too large and throws.
    EXPECT_EQ(TavDecimal::FromDouble(1e-40, -1, -1).ToString(), "0.000000000000000000000000000000");
    EXPECT_THROW(TavDecimal::FromDouble(1e40), std::out_of_range);
    EXPECT_THROW(TavDecimal::FromDouble(std::nan("")), std::invalid_argument);
    EXPECT_DOUBLE_EQ(TavDecimal("123.25").ToDouble(), 123.25);
    EXPECT_DOUBLE_EQ(TavDecimal("-0.5").ToDouble(), -0.5);
}

TEST(TavDecimalTest, SetValueConvertsOrKeepsTheValue) {
    TavDecimal d(5, 2, "1");
    d.SetValue(Value(std::string("2.345")));
    EXPECT_EQ(d.ToString(), "2.35");
    d.SetValue(Value(std::int32_t{-3}));
    EXPECT_EQ(d.ToString(), "-3.00");
    // 0.125 is exact in binary and so a true tie; it goes away from zero to 0.13, not to the even
    // 0.12.
    d.SetValue(Value(0.125));
    EXPECT_EQ(d.ToString(), "0.13");
    d.SetValue(Value(std::string("not a number")));
    EXPECT_EQ(d.ToString(), "0.13");
    // Eleven digits before the point where (5, 2) leaves three: Assign throws on such a value,
    // SetValue keeps the 0.13.
    d.SetValue(Value(1e10));
    EXPECT_EQ(d.ToString(), "0.13");
    EXPECT_EQ(d.GetValue().Get<TavDecimal>()->ToString(), "0.13");
}

}  // namespace
}  // namespace Tavoren
