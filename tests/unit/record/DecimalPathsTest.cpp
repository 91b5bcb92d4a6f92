// The decimal fields have two ways between bytes and values: digit strings
// and text (the engine's way), and the unscaled integer the typed buffer
// takes. Over a table of sizes, scales, signs and digit patterns both must
// give the same bytes, the same values and the same failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/TavDecimal.h"
#include "record/CGroupBuffer.h"
#include "record/codecs/FieldCodecs.h"

namespace {

using namespace Tavoren;
using namespace Tavoren::Codecs;

constexpr int kMaxFieldBytes = 16;
constexpr std::size_t kRoom = kMaxFieldBytes + 4;
constexpr std::uint8_t kFill = 0xA5;

using Buffer = std::array<std::uint8_t, kRoom>;

Buffer Filled() {
    Buffer b;
    b.fill(kFill);
    return b;
}

// Digit strings of every length up to `longest`: all nines, a one and
// zeros, zeros, and random digits with and without leading zeros.
std::vector<std::string> DigitPatterns(int longest, std::mt19937& rng) {
    std::vector<std::string> out = {"", "0", "00"};
    std::uniform_int_distribution<int> digit(0, 9);
    for (int len = 1; len <= longest; ++len) {
        const auto n = static_cast<std::size_t>(len);
        out.push_back(std::string(n, '9'));
        out.push_back("1" + std::string(n - 1, '0'));
        out.push_back(std::string(n, '0'));
        for (int k = 0; k < 3; ++k) {
            std::string s;
            for (int i = 0; i < len; ++i) s.push_back(static_cast<char>('0' + digit(rng)));
            out.push_back(s);
            out.push_back("0" + s);
        }
    }
    return out;
}

// The digits' value split as the unscaled form wants it, or nothing when
// the string is too long for it.
std::optional<DecimalUnscaled> Split(const std::string& digits, bool negative) {
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    const std::string significant = digits.substr(first);
    if (significant.size() > 31) return std::nullopt;
    DecimalUnscaled v;
    const std::size_t lowStart = significant.size() > 18 ? significant.size() - 18 : 0;
    for (std::size_t i = 0; i < significant.size(); ++i) {
        std::uint64_t& part = i < lowStart ? v.high : v.low;
        part = part * 10 + static_cast<std::uint64_t>(significant[i] - '0');
    }
    v.negative = negative && !significant.empty();
    return v;
}

TEST(DecimalPaths, WritingTheUnscaledValueGivesTheDigitStringsBytes) {
    std::mt19937 rng(4242);
    for (int n = 1; n <= kMaxFieldBytes; ++n) {
        for (const std::string& digits : DigitPatterns(2 * n + 1, rng)) {
            for (bool negative : {false, true}) {
                for (bool packed : {false, true}) {
                    const auto v = Split(digits, negative);
                    if (!v) continue;
                    // The digit-string writer keeps leading zeros; the value has none.
                    std::string significant =
                        digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
                    if (significant.empty()) significant = "0";
                    Buffer general = Filled();
                    Buffer fast = Filled();
                    const DecimalStatus expected =
                        packed ? EncodePackedDecimal(general.data(), n, significant, negative)
                               : EncodeDecimal(general.data(), n, significant, negative);
                    const DecimalStatus got = EncodeDecimalUnscaled(fast.data(), n, packed, *v);
                    const std::string what = "n=" + std::to_string(n) +
                                             (packed ? " packed " : " ") + (negative ? "-" : "") +
                                             digits;
                    EXPECT_EQ(got, expected) << what;
                    EXPECT_EQ(fast, general) << what;
                }
            }
        }
    }
}

TEST(DecimalPaths, ReadingTheUnscaledValueAgreesWithTheDigitStrings) {
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> anyNibble(0, 15);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int n = 1; n <= kMaxFieldBytes; ++n) {
        for (int round = 0; round < 400; ++round) {
            std::array<std::uint8_t, kMaxFieldBytes> field{};
            // Mostly digits; now and then a bad nibble, zeros or nines only.
            const int shape = percent(rng);
            for (int i = 0; i < 2 * n; ++i) {
                int nibble = shape < 10 ? 0 : shape < 20 ? 9 : digit(rng);
                if (shape >= 90 && percent(rng) < 10) nibble = anyNibble(rng);
                auto& b = field[static_cast<std::size_t>(i / 2)];
                b = static_cast<std::uint8_t>(i % 2 == 0 ? (b & 0x0F) | (nibble << 4)
                                                         : (b & 0xF0) | nibble);
            }
            for (bool packed : {false, true}) {
                // The sign nibble takes every value over the rounds.
                std::array<std::uint8_t, kMaxFieldBytes> bytes = field;
                const auto sign = static_cast<std::uint8_t>(round % 16);
                if (packed) {
                    bytes[static_cast<std::size_t>(n - 1)] = static_cast<std::uint8_t>(
                        (bytes[static_cast<std::size_t>(n - 1)] & 0xF0) | sign);
                } else {
                    bytes[0] = static_cast<std::uint8_t>((bytes[0] & 0x0F) | (sign << 4));
                }
                std::string digits;
                bool negative = false;
                const DecimalStatus expected =
                    packed ? DecodePackedDecimal(bytes.data(), n, digits, negative)
                           : DecodeDecimal(bytes.data(), n, digits, negative);
                DecimalUnscaled got{.high = 11, .low = 22, .negative = true};
                const DecimalStatus status = DecodeDecimalUnscaled(bytes.data(), n, packed, got);
                const std::string what = "n=" + std::to_string(n) + (packed ? " packed" : "") +
                                         " round " + std::to_string(round);
                ASSERT_EQ(status, expected) << what;
                if (status != DecimalStatus::Ok) {
                    EXPECT_EQ(got.high, 11U) << what;
                    EXPECT_EQ(got.low, 22U) << what;
                    continue;
                }
                const auto want = Split(digits, negative);
                ASSERT_TRUE(want.has_value()) << what;
                EXPECT_EQ(got.high, want->high) << what << " " << digits;
                EXPECT_EQ(got.low, want->low) << what << " " << digits;
                EXPECT_EQ(got.negative, want->negative) << what << " " << digits;
            }
        }
    }
}

// Fields of up to eight bytes have a one-word form beside the two-word one:
// both must write the same bytes, read the same values and refuse the same
// values, the extremes of the signed word included.
TEST(DecimalPaths, TheOneWordFormIsTheUnscaledForm) {
    std::mt19937_64 rng(99);
    for (int n = 1; n <= kDecimalWordBytes; ++n) {
        const auto limit = static_cast<std::int64_t>(std::pow(10.0, 2 * n - 1));
        std::vector<std::int64_t> values = {0,
                                            1,
                                            -1,
                                            limit - 1,
                                            -(limit - 1),
                                            limit,
                                            -limit,
                                            std::numeric_limits<std::int64_t>::max(),
                                            std::numeric_limits<std::int64_t>::min()};
        for (int k = 0; k < 50; ++k) {
            values.push_back(static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(limit)) *
                             (k % 2 == 0 ? 1 : -1));
        }
        for (bool packed : {false, true}) {
            for (const std::int64_t v : values) {
                const std::string what =
                    "n=" + std::to_string(n) + (packed ? " packed " : " ") + std::to_string(v);
                const std::uint64_t magnitude =
                    v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
                const DecimalUnscaled wide{.high = magnitude / kDecimalLowLimit,
                                           .low = magnitude % kDecimalLowLimit,
                                           .negative = v < 0};
                Buffer byWord = Filled();
                Buffer byWide = Filled();
                const DecimalStatus status = EncodeDecimalWord(byWord.data(), n, packed, v);
                ASSERT_EQ(status, EncodeDecimalUnscaled(byWide.data(), n, packed, wide)) << what;
                EXPECT_EQ(byWord, byWide) << what;
                if (status != DecimalStatus::Ok) continue;
                std::int64_t back = 7;
                ASSERT_EQ(DecodeDecimalWord(byWord.data(), n, packed, back), DecimalStatus::Ok);
                EXPECT_EQ(back, v) << what;
            }
        }
        // A bad digit nibble is refused and leaves the value as it was.
        Buffer bad = Filled();
        bad[static_cast<std::size_t>(n - 1)] = 0xAA;
        for (bool packed : {false, true}) {
            std::int64_t kept = 7;
            DecimalUnscaled unused;
            EXPECT_EQ(DecodeDecimalWord(bad.data(), n, packed, kept),
                      DecodeDecimalUnscaled(bad.data(), n, packed, unused))
                << n;
            EXPECT_EQ(DecodeDecimalWord(bad.data(), n, packed, kept), DecimalStatus::BadNibble)
                << n;
            EXPECT_EQ(kept, 7) << n;
        }
    }
}

// Values of every declaration: zero and negative zero, the largest and the
// smallest, random digits.
std::vector<TavDecimal> DeclaredValues(int length, int scale, std::mt19937& rng) {
    std::vector<std::string> texts = {"0", "-0"};
    if (length > scale) {
        texts.push_back("1");
        texts.push_back("-1");
    }
    if (scale > 0) {
        texts.push_back("-0." + std::string(static_cast<std::size_t>(scale), '0'));
        texts.push_back("0." + std::string(static_cast<std::size_t>(scale - 1), '0') + "1");
        texts.push_back("-0." + std::string(static_cast<std::size_t>(scale - 1), '0') + "5");
    }
    const auto whole = static_cast<std::size_t>(length - scale);
    const auto places = static_cast<std::size_t>(scale);
    const std::string nines = (whole > 0 ? std::string(whole, '9') : "0") +
                              (places > 0 ? "." + std::string(places, '9') : "");
    texts.push_back(nines);
    texts.push_back("-" + nines);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> width(1, length);
    for (int k = 0; k < 6; ++k) {
        std::string digits;
        const int count = width(rng);
        for (int i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + digit(rng)));
        if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
        std::string text = digits.substr(0, digits.size() - places);
        if (places > 0) text += "." + digits.substr(digits.size() - places);
        texts.push_back(k % 2 == 0 ? text : "-" + text);
    }
    std::vector<TavDecimal> out;
    for (const std::string& t : texts) out.emplace_back(length, scale, t);
    return out;
}

TEST(DecimalPaths, TheTypedBufferWritesWhatTheTextWriterWrites) {
    std::mt19937 rng(99);
    for (int length = 1; length <= TavDecimal::kMaxDigits; ++length) {
        for (int scale = 0; scale <= std::min(length, TavDecimal::kMaxScale); ++scale) {
            for (const TavDecimal& v : DeclaredValues(length, scale, rng)) {
                for (bool packed : {false, true}) {
                    Buffer fast = Filled();
                    Buffer general = Filled();
                    CGroupBuffer buf(fast.data());
                    if (packed) {
                        buf.SetTavoren_PDecimal(v, 1);
                    } else {
                        buf.SetTavoren_TavDecimal(v, 1);
                    }
                    ASSERT_EQ(TextToDecimalField(general.data() + 1, v.TavSize(), v.Scale(), packed,
                                                 v.ToString()),
                              DecimalStatus::Ok);
                    EXPECT_EQ(fast, general) << length << "," << scale << " " << v.ToString()
                                             << (packed ? " packed" : "");
                }
            }
        }
    }
}

// What the text way made of a field: the value, or the exception's kind.
struct ReadOutcome {
    std::string value;  // ToString, length and scale of the target afterwards
    std::string thrown;
    bool operator==(const ReadOutcome&) const = default;
};

std::string Describe(const TavDecimal& d) {
    return d.ToString() + " (" + std::to_string(d.Length()) + "," + std::to_string(d.Scale()) + ")";
}

ReadOutcome ReadByText(const std::uint8_t* field, TavDecimal target, bool packed) {
    std::string text;
    if (!DecimalFieldToText(field, target.TavSize(), target.Scale(), packed, text)) {
        return {Describe(target), "FormatException"};
    }
    try {
        target.Assign(TavDecimal(-1, -1, text));
    } catch (const std::out_of_range&) {
        return {Describe(target), "out_of_range"};
    }
    return {Describe(target), ""};
}

ReadOutcome ReadByBuffer(const std::uint8_t* field, TavDecimal target, bool packed) {
    const CGroupBuffer buf(const_cast<std::uint8_t*>(field));
    try {
        if (packed) {
            buf.GetTavoren_PDecimal(target, 0);
        } else {
            buf.GetTavoren_TavDecimal(target, 0);
        }
    } catch (const FormatException&) {
        return {Describe(target), "FormatException"};
    } catch (const std::out_of_range&) {
        return {Describe(target), "out_of_range"};
    }
    return {Describe(target), ""};
}

TEST(DecimalPaths, TheTypedBufferReadsWhatTheTextReaderReads) {
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> nibble(0, 15);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int length = 1; length <= TavDecimal::kMaxDigits; ++length) {
        for (int scale = 0; scale <= std::min(length, TavDecimal::kMaxScale); ++scale) {
            // The smallest negative unit, to show a failed read keeps it.
            const std::string unit =
                scale > 0 ? "-0." + std::string(static_cast<std::size_t>(scale - 1), '0') + "1"
                          : "-1";
            const TavDecimal target(length, scale, unit);
            const auto n = static_cast<std::size_t>(target.TavSize());
            for (int round = 0; round < 25; ++round) {
                std::array<std::uint8_t, kMaxFieldBytes> field{};
                const int shape = percent(rng);
                for (std::size_t i = 0; i < 2 * n; ++i) {
                    // Nines fill the field to its last digit: one digit more
                    // than an even length holds.
                    int v = shape < 15 ? 9 : shape < 25 ? 0 : digit(rng);
                    if (shape >= 90 && percent(rng) < 15) v = nibble(rng);
                    if (shape >= 40 && shape < 70 && i < n) v = 0;  // short values
                    auto& b = field[i / 2];
                    b = static_cast<std::uint8_t>(i % 2 == 0 ? (b & 0x0F) | (v << 4)
                                                             : (b & 0xF0) | v);
                }
                const auto sign = static_cast<std::uint8_t>(nibble(rng));
                for (bool packed : {false, true}) {
                    std::array<std::uint8_t, kMaxFieldBytes> bytes = field;
                    if (packed) {
                        bytes[n - 1] = static_cast<std::uint8_t>((bytes[n - 1] & 0xF0) |
                                                                 (round % 3 == 0 ? 0xD : sign));
                    } else {
                        bytes[0] = static_cast<std::uint8_t>((bytes[0] & 0x0F) |
                                                             ((round % 3 == 0 ? 0xF : sign) << 4));
                    }
                    EXPECT_EQ(ReadByBuffer(bytes.data(), target, packed),
                              ReadByText(bytes.data(), target, packed))
                        << length << "," << scale << (packed ? " packed" : "") << " round "
                        << round;
                }
            }
        }
    }
}

// The digit limit is checked against a table of powers of ten; the digits
// of the value's text say what it must answer.
TEST(DecimalPaths, TheDigitLimitIsTheValuesDigitCount) {
    std::vector<Int128> values = {Int128(0)};
    Int128 power(1);
    for (int k = 0; k <= 38; ++k) {
        for (const Int128& v : {power - Int128(1), power, power + Int128(1)}) {
            values.push_back(v);
            values.push_back(-v);
        }
        power = Int128::MultiplyAdd(power.Low(), 10, 0) +
                Int128::FromParts(
                    static_cast<std::int64_t>(static_cast<std::uint64_t>(power.High()) * 10), 0);
    }
    values.push_back(
        Int128::FromParts(std::numeric_limits<std::int64_t>::max(), ~std::uint64_t{0}));
    values.push_back(Int128::FromParts(std::numeric_limits<std::int64_t>::min(), 0));
    for (const Int128& u : values) {
        std::string text = u.ToString();
        if (text.front() == '-') text.erase(0, 1);
        const auto digits = static_cast<int>(text.size());
        for (int length = 1; length <= TavDecimal::kMaxDigits; ++length) {
            bool thrown = false;
            try {
                static_cast<void>(TavDecimal::FromUnscaled(u, length, 0));
            } catch (const std::out_of_range&) {
                thrown = true;
            }
            EXPECT_EQ(thrown, digits > length) << u.ToString() << " in " << length;
        }
    }
}

// An assignment between values of one scale against the text way: the
// value's text read at the target's declaration.
TEST(DecimalPaths, AssigningAtTheSameScaleIsReadingTheText) {
    std::mt19937 rng(5);
    const std::pair<int, int> targets[] = {{1, 0},  {1, 1},  {2, 1},   {3, 1},  {9, 2},  {11, 2},
                                           {18, 0}, {19, 4}, {30, 15}, {31, 0}, {31, 30}};
    for (const auto& [length, scale] : targets) {
        for (int from = std::max(1, scale); from <= TavDecimal::kMaxDigits; ++from) {
            for (const TavDecimal& v : DeclaredValues(from, scale, rng)) {
                TavDecimal fast(length, scale, std::int64_t{0});
                std::string fastThrown;
                try {
                    fast.Assign(v);
                } catch (const std::out_of_range& e) {
                    fastThrown = e.what();
                }
                std::string viaText = Describe(TavDecimal(length, scale, std::int64_t{0}));
                std::string textThrown;
                try {
                    viaText = Describe(TavDecimal(length, scale, v.ToString()));
                } catch (const std::out_of_range& e) {
                    textThrown = e.what();
                }
                const std::string what =
                    v.ToString() + " into " + std::to_string(length) + "," + std::to_string(scale);
                EXPECT_EQ(fastThrown, textThrown) << what;
                EXPECT_EQ(Describe(fast), viaText) << what;
            }
        }
    }
}

// The own-scale assignment of an unscaled value against the decimal it
// stands for.
TEST(DecimalPaths, AssigningAnUnscaledValueIsAssigningTheDecimal) {
    const std::int64_t values[] = {0,
                                   1,
                                   -1,
                                   5,
                                   -5,
                                   15,
                                   -25,
                                   99,
                                   12345,
                                   -99999,
                                   999999999,
                                   -1000000000,
                                   123456789012345678,
                                   -999999999999999999,
                                   9223372036854775807};
    const Int128 wide[] = {
        Int128::MultiplyAdd(9999999999999ULL, 1000000000000000000ULL, 999999999999999999ULL),
        -Int128::MultiplyAdd(1000000000000ULL, 1000000000000000000ULL, 5),
        Int128::MultiplyAdd(10000000000000ULL, 1000000000000000000ULL, 0),  // 32 digits
        Int128::FromParts(std::numeric_limits<std::int64_t>::min(), 0)};
    std::vector<Int128> unscaled(std::begin(values), std::end(values));
    unscaled.insert(unscaled.end(), std::begin(wide), std::end(wide));
    const std::pair<int, int> declarations[] = {{1, 0},  {1, 1},  {3, 1},  {9, 2},   {11, 2},
                                                {18, 0}, {19, 4}, {31, 0}, {31, 30}, {30, 15}};
    for (const auto& [length, scale] : declarations) {
        for (const Int128& u : unscaled) {
            TavDecimal fast(length, scale, std::int64_t{0});
            TavDecimal general(length, scale, std::int64_t{0});
            std::string fastThrown;
            std::string generalThrown;
            try {
                fast.AssignUnscaled(u);
            } catch (const std::out_of_range& e) {
                fastThrown = e.what();
            }
            try {
                general.Assign(TavDecimal::FromUnscaled(u, TavDecimal::kMaxDigits, scale));
            } catch (const std::out_of_range& e) {
                generalThrown = e.what();
            }
            const std::string what =
                u.ToString() + " into " + std::to_string(length) + "," + std::to_string(scale);
            EXPECT_EQ(fastThrown, generalThrown) << what;
            EXPECT_EQ(Describe(fast), Describe(general)) << what;
            EXPECT_EQ(fast.Unscaled(), general.Unscaled()) << what;
        }
    }
}

TEST(DecimalPaths, TheWideIntegerHelpers) {
    const Int128 p =
        Int128::MultiplyAdd(0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL);
    EXPECT_EQ(static_cast<std::uint64_t>(p.High()),
              0xFFFFFFFFFFFFFFFFULL);  // (2^64-1)^2 + 2^64-1 = 2^128 - 2^64
    EXPECT_EQ(p.Low(), 0U);
    Int128 q = Int128::MultiplyAdd(1234567890123ULL, 1000000000000000000ULL, 456789012345678901ULL);
    EXPECT_EQ(q.ToString(), "1234567890123456789012345678901");
    EXPECT_EQ(q.DivideUnsigned(1000000000), 345678901U);
    EXPECT_EQ(q.ToString(), "1234567890123456789012");
    EXPECT_EQ(q.DivideUnsigned(10), 2U);
    EXPECT_EQ(q.ToString(), "123456789012345678901");
}

}  // namespace
