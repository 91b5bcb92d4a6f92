/*
 * Maps bytes to characters and back for three code pages, and page names to enum values and back.
 * Each page is handled as ISO 8859-1 with exceptions: Windows-1252 replaces the run 80..9F from a
 * table, ISO 8859-15 replaces scattered bytes from a list. Both directions search the same
 * constant tables, so changing an entry changes decoding and encoding together.
 */
#include "record/codecs/CodePage.h"

#include <algorithm>
#include <array>
#include <string>

namespace Tavoren::Codecs {

namespace {

// Bytes 80..9F of Windows-1252.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The eight bytes where ISO 8859-15 differs from ISO 8859-1.
struct Change {
    std::uint8_t byte;
    char16_t ch;
};
constexpr std::array<Change, 8> kIso8859_15Changes{{{0xA4, 0x20AC},
                                                    {0xA6, 0x0160},
                                                    {0xA8, 0x0161},
                                                    {0xB4, 0x017D},
                                                    {0xB8, 0x017E},
                                                    {0xBC, 0x0152},
                                                    {0xBD, 0x0153},
                                                    {0xBE, 0x0178}}};

// Null means the byte keeps its ISO 8859-1 meaning; otherwise the pointer refers into the constant
// table and stays valid.
const Change* ChangeOfByte(std::uint8_t b) {
    const auto* it = std::find_if(kIso8859_15Changes.begin(), kIso8859_15Changes.end(),
                                  [b](const Change& c) { return c.byte == b; });
    return it == kIso8859_15Changes.end() ? nullptr : it;
}

const Change* ChangeOfChar(char32_t ch) {
    const auto* it = std::find_if(kIso8859_15Changes.begin(), kIso8859_15Changes.end(),
                                  [ch](const Change& c) { return c.ch == ch; });
    return it == kIso8859_15Changes.end() ? nullptr : it;
}

// Separators go before the prefix test, so "iso_8859-1" becomes "ISO88591" and then "88591". Only
// ASCII letters are raised, whatever the locale.
std::string Folded(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == '-' || c == '_') continue;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (out.rfind("ISO", 0) == 0) out.erase(0, 3);
    return out;
}

}  // namespace

char32_t CodePageChar(CodePage page, std::uint8_t b) {
    switch (page) {
        case CodePage::Windows1252:
            return b >= 0x80 && b <= 0x9F ? kWindows1252High[b - 0x80] : b;
        case CodePage::Iso8859_15:
            if (const Change* c = ChangeOfByte(b)) return c->ch;
            return b;
        case CodePage::Iso8859_1:
            break;
    }
    return b;
}

std::optional<std::uint8_t> CodePageByte(CodePage page, char32_t c) {
    switch (page) {
        case CodePage::Windows1252: {
            // Outside 80..9F, byte and code point are equal. Characters 80..9F go on to the table,
            // which holds only the five undefined ones: U+0081 gives 81, U+0080 gives nothing.
            if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
            const auto* it = std::find(kWindows1252High.begin(), kWindows1252High.end(), c);
            if (it == kWindows1252High.end()) return std::nullopt;
            // The position is the offset from 80: the euro sign at index 0 gives 80, U+0178 at
            // index 31 gives 9F.
            return static_cast<std::uint8_t>(0x80 + (it - kWindows1252High.begin()));
        }
        case CodePage::Iso8859_15:
            if (const Change* change = ChangeOfChar(c)) return change->byte;
            // A character whose byte was reassigned is lacking here: U+00A4 gives nothing, because
            // A4 reads as the euro sign. Without the range test the cast would cut U+0141 to 41,
            // the letter A.
            if (c <= 0xFF && ChangeOfByte(static_cast<std::uint8_t>(c)) == nullptr) {
                return static_cast<std::uint8_t>(c);
            }
            return std::nullopt;
        case CodePage::Iso8859_1:
            break;
    }
    if (c <= 0xFF) return static_cast<std::uint8_t>(c);
    return std::nullopt;
}

std::optional<CodePage> CodePageNamed(std::string_view name) {
    const std::string n = Folded(name);
    if (n == "WINDOWS1252" || n == "CP1252" || n == "1252") return CodePage::Windows1252;
    if (n == "88591" || n == "LATIN1") return CodePage::Iso8859_1;
    if (n == "885915" || n == "LATIN9") return CodePage::Iso8859_15;
    return std::nullopt;
}

std::string_view CodePageName(CodePage page) {
    switch (page) {
        case CodePage::Windows1252:
            return "WINDOWS-1252";
        case CodePage::Iso8859_1:
            return "ISO-8859-1";
        case CodePage::Iso8859_15:
            break;
    }
    return "ISO-8859-15";
}

}  // namespace Tavoren::Codecs
