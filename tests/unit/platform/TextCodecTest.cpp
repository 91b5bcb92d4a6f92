/*
 * Checks the conversions between UTF-8 text, code points and single-byte pages, together with the
 * character tests, upper-casing and collation that follow the locale. Decoding never rejects
 * input: a byte that is not part of a valid sequence becomes a code point of its own value.
 * Narrowing and encoding to a page then go from code points to one byte each, the first by
 * dropping high bits and the second by writing '?' for what the page lacks. Tests whose answers
 * depend on the locale hold a LocaleGuard while they run.
 */
#include <gtest/gtest.h>

#include <optional>

#include "LocaleGuard.h"
#include "platform/TextCodec.h"

namespace Tavoren {
namespace {

using TextCodec::Bytes;

struct DecodeCase {
    const char* name;
    std::string utf8;
    std::u32string expected;
};

// gtest shows the case by its name, not as a dump of its bytes and addresses.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeUtf8Test : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8Test, DecodesValidSequencesAndPassesStrayBytesAsTheirOwnValue) {
    EXPECT_EQ(TextCodec::DecodeUtf8(GetParam().utf8), GetParam().expected);
}

// The malformed cases follow the limits of UTF-8. C0 AF is a two-byte spelling of '/', ED A0 80
// would be the surrogate U+D800, and F4 90 80 80 would be 0x110000, one past the last code point.
// In E2 82 'x' the sequence breaks off at the third byte, so both earlier bytes stand for
// themselves and the 'x' is still decoded as a letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8Test,
    ::testing::Values(DecodeCase{"Ascii", "abc", U"abc"},
                      DecodeCase{"TwoThreeFourBytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                                 U"\u00E9\u20AC\U0001F600"},
                      DecodeCase{"LoneHighByte",
                                 "a\xFF"
                                 "b",
                                 {U'a', 0xFF, U'b'}},
                      DecodeCase{"TruncatedSequence", "a\xC3", {U'a', 0xC3}},
                      DecodeCase{"OverlongSlash", "\xC0\xAF", {0xC0, 0xAF}},
                      DecodeCase{"EncodedSurrogate", "\xED\xA0\x80", {0xED, 0xA0, 0x80}},
                      DecodeCase{"BeyondUnicode", "\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}},
                      DecodeCase{"LeadFollowedByAscii",
                                 "\xE2\x82"
                                 "x",
                                 {0xE2, 0x82, U'x'}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextCodecTest, NarrowKeepsTheLowEightBitsOfEachCodePoint) {
    // Three characters in five bytes of UTF-8.
    const std::string text = "a\xC3\xA9\xC3\xBC";
    ASSERT_EQ(text.size(), 5U);
    // Counts code points and not bytes, which makes it the exact size needed for the narrowed
    // result.
    EXPECT_EQ(TextCodec::NarrowLength(text), 3U);
    EXPECT_EQ(TextCodec::NarrowBytes(text), (Bytes{0x61, 0xE9, 0xFC}));
    EXPECT_EQ(TextCodec::Narrow(text), "a\xE9\xFC");
    // U+20AC keeps 0xAC; a stray byte keeps itself.
    EXPECT_EQ(TextCodec::NarrowBytes("\xE2\x82\xAC\xFF"), (Bytes{0xAC, 0xFF}));
}

TEST(TextCodecTest, NarrowIntoWritesExactlyTheNarrowedBytes) {
    const std::string text = "x\xE2\x82\xACy";
    // One byte more than needed, preset to 0x5A, shows a write past the end. NarrowInto is given
    // no size, so the caller has to provide NarrowLength bytes: three here, for five bytes of
    // UTF-8.
    Bytes out(TextCodec::NarrowLength(text) + 1, 0x5A);
    TextCodec::NarrowInto(text, out.data());
    EXPECT_EQ(out, (Bytes{'x', 0xAC, 'y', 0x5A}));
}

TEST(TextCodecTest, WidenThenNarrowGivesBackEveryByte) {
    Bytes all(256);
    // The counter is an int because an eight-bit one would wrap at 255 and never end the loop.
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // Each byte becomes the code point of the same value, so bytes from 0x80 up take two bytes of
    // UTF-8: E9 turns into C3 A9.
    const std::string wide = TextCodec::Widen(all.data(), all.size());
    EXPECT_EQ(TextCodec::DecodeUtf8(wide).size(), 256U);
    EXPECT_EQ(TextCodec::NarrowBytes(wide), all);
    EXPECT_EQ(TextCodec::Widen(std::string_view("\xE9", 1)), "\xC3\xA9");
}

TEST(TextCodecTest, EncodeUtf8ReplacesWhatIsNoCodePoint) {
    EXPECT_EQ(TextCodec::EncodeUtf8(U"a\u00E9"), "a\xC3\xA9");
    // A surrogate and a value past 0x10FFFF each become U+FFFD, which is EF BF BD. They are given
    // as numbers because a string literal cannot spell them.
    EXPECT_EQ(TextCodec::EncodeUtf8(std::u32string{0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// A round trip of all 256 bytes only works if no two bytes decode to the same character and none
// decodes to something the encoder turns into '?'. The bytes Windows-1252 leaves undefined need a
// mapping of their own for that.
TEST(TextCodecTest, EveryPageRoundTripsAllBytes) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(TextCodec::EncodeCp1252(TextCodec::DecodeCp1252(all.data(), all.size())), all);
    for (const Codecs::CodePage page : {Codecs::CodePage::Windows1252, Codecs::CodePage::Iso8859_1,
                                        Codecs::CodePage::Iso8859_15}) {
        const std::string text = TextCodec::DecodeCodePage(page, all.data(), all.size());
        EXPECT_EQ(TextCodec::EncodeCodePage(page, text), all) << Codecs::CodePageName(page);
    }
}

TEST(TextCodecTest, Iso8859_15HasTheEuroWhereLatin1HasTheCurrencySign) {
    const std::string text = "\xE2\x82\xAC\xC2\xA4\xC5\x93";  // € ¤ œ
    // Byte A4 is the euro on this page, so the currency sign has no place and becomes '?'. On
    // ISO-8859-1 it is the other way round, and the œ is missing too.
    EXPECT_EQ(TextCodec::EncodeCodePage(Codecs::CodePage::Iso8859_15, text),
              (Bytes{0xA4, '?', 0xBD}));
    EXPECT_EQ(TextCodec::EncodeCodePage(Codecs::CodePage::Iso8859_1, text),
              (Bytes{'?', 0xA4, '?'}));
}

TEST(TextCodecTest, PagesAreFoundByTheirNames) {
    // Several spellings lead to the same page. A name that is not one of the known single-byte
    // pages, the empty one included, gives no page rather than a default.
    const struct {
        const char* name;
        std::optional<Codecs::CodePage> page;
    } cases[] = {{"windows-1252", Codecs::CodePage::Windows1252},
                 {"CP1252", Codecs::CodePage::Windows1252},
                 {"ISO-8859-1", Codecs::CodePage::Iso8859_1},
                 {"latin1", Codecs::CodePage::Iso8859_1},
                 {"8859-15", Codecs::CodePage::Iso8859_15},
                 {"ISO_8859-15", Codecs::CodePage::Iso8859_15},
                 {"UTF-8", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(Codecs::CodePageNamed(c.name), c.page) << c.name;
    }
}

TEST(TextCodecTest, Cp1252MapsItsOwnCharacters) {
    const struct {
        std::uint8_t byte;
        char32_t codePoint;
    } cases[] = {{0x41, U'A'},   {0x80, 0x20AC}, {0x81, 0x81}, {0x8D, 0x8D},
                 {0x8F, 0x8F},   {0x90, 0x90},   {0x9D, 0x9D}, {0x8A, 0x0160},
                 {0x9F, 0x0178}, {0xA0, 0xA0},   {0xE9, 0xE9}};
    for (const auto& c : cases) {
        // Cast to int so that a failure prints a number; a uint8_t would be printed as a
        // character.
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(TextCodec::DecodeUtf8(TextCodec::DecodeCp1252(&c.byte, 1)),
                  std::u32string(1, c.codePoint));
        EXPECT_EQ(TextCodec::EncodeCp1252(TextCodec::EncodeUtf8(std::u32string(1, c.codePoint))),
                  Bytes{c.byte});
    }
    // Characters the code page lacks, including the C1 controls it assigns
    // to other characters.
    EXPECT_EQ(TextCodec::EncodeCp1252("\xC4\x81\xC2\x80\xE2\x82\xAC"), (Bytes{'?', '?', 0x80}));
}

TEST(TextCodecTest, ClassicLocaleUpperCasesAsciiOnlyAndKeepsStrayBytes) {
    // Upper-casing and the character tests follow the current locale, so it is fixed before the
    // first call.
    Testing::LocaleGuard guard(std::locale::classic());
    EXPECT_EQ(TextCodec::ToUpper("abc:xyz_1"), "ABC:XYZ_1");
    // The byte FF decodes to U+00FF but must come back as the single byte FF, not as its two-byte
    // UTF-8 form.
    EXPECT_EQ(TextCodec::ToUpper(std::string_view("a\xFF"
                                                  "b",
                                                  3)),
              "A\xFF"
              "B");
    EXPECT_TRUE(TextCodec::IsAlpha(U'q'));
    EXPECT_FALSE(TextCodec::IsAlnum(U'_'));
    EXPECT_TRUE(TextCodec::IsAlnum(U'7'));
    EXPECT_TRUE(TextCodec::IsSpace(U'\t'));
    EXPECT_FALSE(TextCodec::IsSpace(U'x'));
}

TEST(TextCodecTest, Utf8LocaleCoversOtherScripts) {
    const auto utf8 = Testing::LocaleGuard::Utf8();
    // Not every machine has a UTF-8 locale, and without one these answers cannot be expected.
    if (!utf8) GTEST_SKIP() << "no UTF-8 locale installed";
    Testing::LocaleGuard guard(*utf8);
    EXPECT_EQ(TextCodec::ToUpper("\xC3\xA9t\xC3\xA9 \xCE\xB1"),
              "\xC3\x89T\xC3\x89 \xCE\x91");  // été α
    EXPECT_EQ(TextCodec::ToUpper(U'\u00E9'), U'\u00C9');
    EXPECT_TRUE(TextCodec::IsAlpha(U'\u00E9'));
    EXPECT_TRUE(TextCodec::IsAlnum(U'\u0416'));
    EXPECT_FALSE(TextCodec::IsAlnum(U'\u00B7'));
}

TEST(TextCodecTest, CollateOrdersAndAnswersSignOnly) {
    Testing::LocaleGuard guard(std::locale::classic());
    // The answers are exactly -1, 0 and 1, so a raw comparison result of some other size has to be
    // reduced to its sign.
    EXPECT_EQ(TextCodec::Collate("apple", "banana"), -1);
    EXPECT_EQ(TextCodec::Collate("banana", "apple"), 1);
    EXPECT_EQ(TextCodec::Collate("same", "same"), 0);
    EXPECT_EQ(TextCodec::Collate("", "a"), -1);
}

}  // namespace
}  // namespace Tavoren
