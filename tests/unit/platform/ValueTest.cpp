/*
 * Checks the text a Value gives for the kinds it can hold, and how it tells plain text from other
 * content. A table of values runs through one parameterized test under the classic locale, because
 * floating-point text takes its decimal separator from the locale. A separate test switches that
 * separator and shows that decimals are not affected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "LocaleGuard.h"
#include "platform/Value.h"

namespace Tavoren {
namespace {

struct TextCase {
    const char* name;
    Value value;
    std::string text;
};

// gtest shows the case by its name, not as a dump of its bytes and addresses.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ValueTextTest : public ::testing::TestWithParam<TextCase> {
protected:
    // A fixture member, so the locale is already in place when the test body calls ToText.
    Testing::LocaleGuard m_locale{std::locale::classic()};
};

TEST_P(ValueTextTest, TextForm) { EXPECT_EQ(GetParam().value.ToText(), GetParam().text); }

// Builds the value in a function because the table needs a single expression; the three padding
// blanks belong to the expected text.
TavString FixedAb() {
    TavString s = TavString::String(5);
    s.AssignString("ab");
    return s;
}

// Floating-point text has at most 15 significant digits. It turns to exponent form at 1E+15 and
// below 0.0001, with a sign and at least two exponent digits: 0.00001 gives "1E-05", while
// 1.5e-300 needs three.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ValueTextTest,
    ::testing::Values(
        TextCase{"Half", Value(0.5), "0.5"}, TextCase{"BigPower", Value(1e20), "1E+20"},
        TextCase{"SmallPower", Value(0.00001), "1E-05"},
        TextCase{"RoundedToFifteen", Value(123456789012345678.0), "1.23456789012346E+17"},
        TextCase{"SmallestPlain", Value(0.0001), "0.0001"},
        TextCase{"LargestPlain", Value(123456789012345.0), "123456789012345"},
        TextCase{"FirstExponent", Value(1e15), "1E+15"}, TextCase{"Negative", Value(-2.5), "-2.5"},
        TextCase{"Zero", Value(0.0), "0"}, TextCase{"Third", Value(1.0 / 3.0), "0.333333333333333"},
        TextCase{"Hundred", Value(100.0), "100"},
        TextCase{"TinyThreeDigitExponent", Value(1.5e-300), "1.5E-300"},
        TextCase{"NegativeExponent", Value(-6.02e-23), "-6.02E-23"},
        TextCase{"Float", Value(0.5f), "0.5"},
        TextCase{"NaN", Value(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        TextCase{"Infinity", Value(std::numeric_limits<double>::infinity()), "Infinity"},
        TextCase{"MinusInfinity", Value(-std::numeric_limits<double>::infinity()), "-Infinity"},
        TextCase{"True", Value(true), "True"}, TextCase{"False", Value(false), "False"},
        TextCase{"Byte", Value(std::uint8_t{200}), "200"},
        TextCase{"Int16", Value(std::int16_t{-5}), "-5"},
        TextCase{"UInt32Max", Value(std::uint32_t{4294967295U}), "4294967295"},
        TextCase{"Int64Min", Value(std::numeric_limits<std::int64_t>::min()),
                 "-9223372036854775808"}),
    [](const auto& info) { return std::string(info.param.name); });

// A decimal shows its full declared scale, so -3.5 with two places reads "-3.50". Milliseconds are
// padded to three digits, 45 becoming ".045". Dates and times give their plain count, and an empty
// value or a null file pointer gives empty text.
INSTANTIATE_TEST_SUITE_P(
    RuntimeValues, ValueTextTest,
    ::testing::Values(TextCase{"Text", Value("plain"), "plain"},
                      TextCase{"FixedString", Value(FixedAb()), "ab   "},
                      TextCase{"Decimal", Value(TavDecimal(7, 2, "-3.5")), "-3.50"},
                      TextCase{"Date", Value(TavDate(738960)), "738960"},
                      TextCase{"Time", Value(TavTime(4953025)), "4953025"},
                      TextCase{"DateTime", Value(DateTime{2024, 3, 5, 7, 8, 9, 45}),
                               "2024-03-05 07:08:09.045"},
                      TextCase{"None", Value(), ""},
                      TextCase{"FileObject", Value(static_cast<CFile*>(nullptr)), ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct CommaDecimalPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(ValueTest, FloatingPointUsesTheLocalesDecimalSeparator) {
    // The locale takes ownership of the facet and deletes it with its last copy, so the new needs
    // no matching delete.
    Testing::LocaleGuard guard(std::locale(std::locale::classic(), new CommaDecimalPoint));
    EXPECT_EQ(Value(0.5).ToText(), "0,5");
    EXPECT_EQ(Value(1.25e-7).ToText(), "1,25E-07");
    // The decimal keeps its point even under the comma locale.
    EXPECT_EQ(Value(TavDecimal("0.5")).ToText(), "0.5");
}

TEST(ValueTest, OnlyAPlainTextIsText) {
    EXPECT_TRUE(Value("x").IsText());
    // A TavString inside a value is a kind of its own, even when it holds text, so IsText must be
    // asked before Text is used.
    EXPECT_FALSE(Value(TavString("x")).IsText());
    EXPECT_FALSE(Value().IsText());
    EXPECT_TRUE(Value().IsNone());
    EXPECT_TRUE(Value(std::int32_t{1}).Is<std::int32_t>());
    EXPECT_EQ(Value(std::string_view("sv")).Text(), "sv");
}

}  // namespace
}  // namespace Tavoren
