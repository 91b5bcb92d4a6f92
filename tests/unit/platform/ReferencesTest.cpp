/*
 * Checks access to variables through typed pointers. ReadVariable wraps the variable in a Value;
 * WriteVariable converts a Value to the variable's type and leaves the variable alone when that
 * fails, which is how the tests recognize a refused write. CVariableReference and CFieldReference
 * offer the same reading and writing as objects that also know their type and can tell whether two
 * of them mean the same variable.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "LocaleGuard.h"
#include "platform/References.h"

namespace Tavoren {
namespace {

TEST(ReferencesTest, ReadVariableAnswersThePointedToKind) {
    std::uint8_t byte = 7;
    double real = 2.5;
    std::string text = "abc";
    TavDate date(10);
    EXPECT_EQ(*ReadVariable(&byte).Get<std::uint8_t>(), 7);
    EXPECT_EQ(*ReadVariable(&real).Get<double>(), 2.5);
    EXPECT_EQ(ReadVariable(&text).Text(), "abc");
    EXPECT_EQ(ReadVariable(&date).Get<TavDate>()->Serial(), 10);
    // A null pointer reads as no value instead of being dereferenced; the cast only selects the
    // type.
    EXPECT_TRUE(ReadVariable(static_cast<std::int32_t*>(nullptr)).IsNone());
}

// Each case writes `value` over `before` and expects `after` (== before when
// the value cannot convert).
template <typename T>
struct WriteCase {
    T before;
    Value value;
    T after;
};

template <typename T>
void ExpectWrites(std::initializer_list<WriteCase<T>> cases) {
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << typeid(T).name() << " case " << i++ << " from \""
                                          << c.value.ToText() << "\"");
        // A fresh variable for each case, so that a refused write cannot show the result of the
        // case before it.
        T variable = c.before;
        WriteVariable(&variable, c.value);
        EXPECT_EQ(variable, c.after);
    }
}

TEST(ReferencesTest, WriteVariableConvertsNumbersAndTexts) {
    // Pins the global locale so that expectations with a decimal point do not depend on the locale
    // the process runs under.
    Testing::LocaleGuard guard(std::locale::classic());
    // Fractions are cut toward zero (3.9 to 3, -3.9 to -3), and blanks around a number and
    // exponents are accepted. The last five cases keep the 1: text that is no number, empty text,
    // 2^40 as too large for 32 bits, NaN, and no value at all.
    ExpectWrites<std::int32_t>({{1, Value(std::int64_t{42}), 42},
                                {1, Value("  -17 "), -17},
                                {1, Value(3.9), 3},
                                {1, Value(-3.9), -3},
                                {1, Value("2.5E+3"), 2500},
                                {1, Value(TavDecimal("-12.7")), -12},
                                {1, Value(true), 1},
                                {1, Value(TavString("99")), 99},
                                {1, Value("abc"), 1},
                                {1, Value(""), 1},
                                {1, Value(std::int64_t{1} << 40), 1},
                                {1, Value(std::nan("")), 1},
                                {1, Value(), 1}});
    // The range is checked after the fraction is cut: -0.5 becomes 0 and is stored, while 256 and
    // -1 lie outside 0 to 255 and keep the 5.
    ExpectWrites<std::uint8_t>({{5, Value(std::int32_t{255}), 255},
                                {5, Value(std::int32_t{256}), 5},
                                {5, Value(std::int32_t{-1}), 5},
                                {5, Value(-0.5), 0}});
    ExpectWrites<std::uint16_t>({{5, Value("65535"), 65535}, {5, Value("-1"), 5}});
    // 32768 is one above the largest 16-bit signed number and is refused rather than wrapped to
    // -32768.
    ExpectWrites<std::int16_t>(
        {{5, Value(std::uint64_t{32767}), 32767}, {5, Value(std::uint64_t{32768}), 5}});
    // A date converts as its serial, 9, and in the next group a time as its count, 123.
    ExpectWrites<std::uint32_t>(
        {{5, Value(std::int64_t{4294967295}), 4294967295U}, {5, Value(TavDate(9)), 9}});
    ExpectWrites<std::int64_t>(
        {{5, Value("-9223372036854775808"), INT64_MIN}, {5, Value(TavTime(123)), 123}});
    // The largest value must arrive digit for digit; a detour through double would lose it, since
    // double cannot hold 2^64 - 1 exactly.
    ExpectWrites<std::uint64_t>(
        {{5, Value("18446744073709551615"), UINT64_MAX}, {5, Value(1e30), 5}});
    // Words are accepted in either case shown, and a number is true when it is not zero, so 2
    // gives true. "maybe" is neither and keeps the old value.
    ExpectWrites<bool>({{false, Value("True"), true},
                        {true, Value("false"), false},
                        {false, Value(std::int32_t{2}), true},
                        {true, Value(0.0), false},
                        {true, Value("maybe"), true}});
    ExpectWrites<double>({{1, Value("2.5"), 2.5},
                          {1, Value(std::int32_t{-4}), -4.0},
                          {1, Value(TavDecimal("0.25")), 0.25},
                          {1, Value("1E+20"), 1e20},
                          {1, Value("x"), 1}});
    ExpectWrites<float>({{1, Value(0.5), 0.5f}, {1, Value("0.25"), 0.25f}});
    // No value keeps the old text; it does not empty it.
    ExpectWrites<std::string>({{"old", Value(std::int32_t{12}), "12"},
                               {"old", Value(true), "True"},
                               {"old", Value(), "old"}});
}

TEST(ReferencesTest, WriteVariableReachesTheRuntimeValueTypes) {
    // Five digits with two places leave three before the point: 1.005 is rounded to 1.01, but 1e10
    // does not fit and the 1.01 stays.
    TavDecimal amount(5, 2, "0");
    WriteVariable(&amount, Value("1.005"));
    EXPECT_EQ(amount.ToString(), "1.01");
    WriteVariable(&amount, Value(1e10));
    EXPECT_EQ(amount.ToString(), "1.01");

    // The string keeps its declared width of 4, so "12" is filled up with two blanks.
    TavString name = TavString::String(4);
    WriteVariable(&name, Value(std::int32_t{12}));
    EXPECT_EQ(name.ToString(), "12  ");

    TavDate date;
    // A text of digits is taken as the day serial.
    WriteVariable(&date, Value("738960"));
    EXPECT_EQ(date.Serial(), 738960);

    DateTime moment;
    WriteVariable(&moment, Value("2024-03-15 13:45:30.250"));
    EXPECT_EQ(moment, (DateTime{2024, 3, 15, 13, 45, 30, 250}));
    // A date has no time of day, so the earlier 13:45:30.250 must be replaced by zeros and not be
    // left standing.
    WriteVariable(&moment, Value(TavDate(1)));
    EXPECT_EQ(moment, (DateTime{1, 1, 1, 0, 0, 0, 0}));
    WriteVariable(&moment, Value("yesterday"));
    EXPECT_EQ(moment, (DateTime{1, 1, 1, 0, 0, 0, 0}));
}

TEST(ReferencesTest, ReferencesReadWriteAndKnowTheirType) {
    std::int32_t counter = 3;
    CVariableReference ref(&counter);
    EXPECT_EQ(*ref.GetValue().Get<std::int32_t>(), 3);
    ref.SetValue(Value("8"));
    EXPECT_EQ(counter, 8);
    EXPECT_EQ(ref.RefType(), typeid(std::int32_t));
    // The type comes from the pointer's static type, so even a reference to null can answer it.
    EXPECT_EQ(CVariableReference(static_cast<TavDecimal*>(nullptr)).RefType(), typeid(TavDecimal));
}

TEST(ReferencesTest, RefEqualMeansTheSameVariable) {
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::string holderText;
    CVariableReference holder(&holderText);
    const CVariableReference refA(&a);
    // Refers to the same variable as refA but also carries a target. RefEqual disregards both the
    // target and the kind of reference, and gives the same answer from either side.
    const CFieldReference fieldA(&a, &holder);
    EXPECT_TRUE(refA.RefEqual(CVariableReference(&a)));
    EXPECT_TRUE(refA.RefEqual(fieldA));
    EXPECT_TRUE(fieldA.RefEqual(refA));
    EXPECT_FALSE(refA.RefEqual(CVariableReference(&b)));
    // An argument that is no reference at all is simply unequal.
    EXPECT_FALSE(refA.RefEqual(TavDate(0)));
    EXPECT_EQ(fieldA.__GetTarget(), &holder);
}

}  // namespace
}  // namespace Tavoren
