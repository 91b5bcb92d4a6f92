// The text helpers every SQL driver reads its columns with: the date and
// time texts (a word-at-a-time path for the driver's own form, the general
// parser for everything else) and the ASCII check that decides whether a
// text needs converting.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/driver/DateText.h"
#include "engine/driver/RecordText.h"

namespace TavorenDrv {
namespace {

using Bytes = std::array<uint8_t, 4>;

Bytes Date(std::string_view text) {
    Bytes b{0xEE, 0xEE, 0xEE, 0xEE};
    DateText::ParseDate(text, b.data());
    return b;
}

Bytes Time(std::string_view text) {
    Bytes b{0xEE, 0xEE, 0xEE, 0xEE};
    DateText::ParseTime(text, b.data());
    return b;
}

struct TextCase {
    std::string_view text;
    Bytes expected;
};

TEST(DateTextTest, DatesReadInEitherFormOrAsZero) {
    const TextCase cases[] = {
        {"2024-03-15", {15, 3, 0xE8, 0x07}},
        {"0001-01-01", {1, 1, 1, 0}},
        {"9999-12-31", {31, 12, 0x0F, 0x27}},
        {"0000-00-00", {0, 0, 0, 0}},
        {"2024-3-5", {5, 3, 0xE8, 0x07}},  // not the driver's width: the general parser
        {"2024-03-1a", {0, 0, 0, 0}},      // a letter where a digit belongs
        {"2024-03-1:", {0, 0, 0, 0}},      // ':' is 0x3A, just above the digits
        {"2024-03-1/", {0, 0, 0, 0}},      // '/' is 0x2F, just below them
        {"2024/03/15", {0, 0, 0, 0}},      // other separators
        {"2024-03-15 ", {0, 0, 0, 0}},     // one character too many
        {"", {0, 0, 0, 0}},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(Date(c.text), c.expected) << c.text;
        const std::string padded = std::string(c.text) + "-";
        EXPECT_EQ(Date(std::string_view(padded).substr(0, c.text.size())), c.expected)
            << c.text << " (within a longer buffer)";
    }
}

TEST(DateTextTest, TimesReadInEitherFormOrAsZero) {
    const TextCase cases[] = {
        {"13:45:07.25", {25, 7, 45, 13}},  {"00:00:00.00", {0, 0, 0, 0}},
        {"23:59:59.99", {99, 59, 59, 23}}, {"13:45:07", {0, 7, 45, 13}},     // no hundredths
        {"13:45", {0, 0, 45, 13}},         {"13:45:07.2", {20, 7, 45, 13}},  // one fraction digit
        {"13:45:07.2x", {0, 0, 0, 0}},     {"13:45:07,25", {0, 0, 0, 0}},
        {"1a:45:07.25", {0, 0, 0, 0}},     {"13-45-07.25", {0, 0, 0, 0}},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(Time(c.text), c.expected) << c.text;
    }
}

TEST(DateTextTest, DateTimesSplitIntoBothHalves) {
    std::array<uint8_t, 8> pair{};
    DateText::ParseDateTime("2024-03-15 13:45:07.25", pair.data());
    EXPECT_EQ(pair, (std::array<uint8_t, 8>{15, 3, 0xE8, 0x07, 25, 7, 45, 13}));
    DateText::ParseDateTime("2024-03-15T13:45:07.25", pair.data());
    EXPECT_EQ(pair, (std::array<uint8_t, 8>{15, 3, 0xE8, 0x07, 25, 7, 45, 13}));
}

TEST(RecordTextTest, AsciiCheckSeesAHighByteAtEveryPlaceOfEveryLength) {
    for (size_t n = 0; n <= 40; ++n) {
        const std::string plain(n, 'a');
        EXPECT_TRUE(RecordText::IsAscii(plain)) << n;
        for (size_t at = 0; at < n; ++at) {
            std::string text = plain;
            text[at] = '\x80';
            EXPECT_FALSE(RecordText::IsAscii(text)) << n << " at " << at;
        }
    }
    // Bytes beyond the view's end are not looked at.
    const std::string buffer = "abc\xC3";
    EXPECT_TRUE(RecordText::IsAscii(std::string_view(buffer).substr(0, 3)));
}

}  // namespace
}  // namespace TavorenDrv
