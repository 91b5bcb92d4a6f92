/*
 * Translates text between single-byte code pages and UTF-8, one character at a time through a
 * Unicode code point. Towards UTF-8 each byte goes through Decode and then PutUtf8; back again
 * NextCodePoint reads a code point and Encode looks for its byte. Both directions share the same
 * two tables, so a table edit changes both at once. Decoding cannot fail, while encoding stops at
 * the first character the page lacks. The functions keep no state between calls.
 */
#include "engine/core/CodePage.h"

#include <array>
#include <cstdint>

#include "engine/core/Text.h"

namespace TavorenDrv::CodePages {

namespace {

// Windows-1252 bytes 80-9F; the unassigned ones keep their own value.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// ISO 8859-15 replaces eight letters of ISO 8859-1.
struct Replacement {
    uint8_t byte;
    char32_t code;
};
// Encode relies on the two columns staying disjoint: the codes lie above 0xFF, so no code can be
// mistaken for a replaced byte.
constexpr std::array<Replacement, 8> kLatin9 = {{{0xA4, 0x20AC},
                                                 {0xA6, 0x0160},
                                                 {0xA8, 0x0161},
                                                 {0xB4, 0x017D},
                                                 {0xB8, 0x017E},
                                                 {0xBC, 0x0152},
                                                 {0xBD, 0x0153},
                                                 {0xBE, 0x0178}}};

char32_t Decode(CodePage page, uint8_t b) {
    switch (page) {
        case CodePage::Windows1252:
            // Only 80-9F goes through the table; byte 0x85 reads index 5 and gives U+2026.
            // Elsewhere the byte value is the code point.
            return b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b;
        case CodePage::Latin9:
            for (const Replacement& r : kLatin9) {
                if (r.byte == b) {
                    return r.code;
                }
            }
            return b;
        case CodePage::Latin1:
            break;
    }
    return b;
}

std::optional<uint8_t> Encode(CodePage page, char32_t c) {
    switch (page) {
        case CodePage::Windows1252:
            // Code points 0x80-0x9F are left out here because the table decides them: U+0081 is
            // found at index 1 and gives byte 0x81, while U+0080 is not in the table and has no
            // byte.
            if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
                return static_cast<uint8_t>(c);
            }
            for (size_t i = 0; i < kWindows1252High.size(); ++i) {
                if (kWindows1252High[i] == c) {
                    return static_cast<uint8_t>(0x80 + i);
                }
            }
            return std::nullopt;
        case CodePage::Latin9:
            for (const Replacement& r : kLatin9) {
                if (r.code == c) {
                    return r.byte;
                }
                if (r.byte == c) {
                    return std::nullopt;  // the Latin-1 letter this byte no longer holds
                }
            }
            break;
        case CodePage::Latin1:
            break;
    }
    return c <= 0xFF ? std::optional<uint8_t>(static_cast<uint8_t>(c)) : std::nullopt;
}

// Three bytes are enough because the table codes stay below 0x10000; a larger code point would
// need a fourth branch. U+20AC becomes E2 82 AC.
void PutUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One code point from `s` at `i` (advanced past it); an invalid sequence
// yields its first byte's value.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto b = static_cast<uint8_t>(s[i]);
    // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one,
    // such as a stray continuation byte.
    const size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length <= 1 || i + length > s.size()) {
        ++i;
        return b;
    }
    // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for two, three
    // or four bytes.
    char32_t c = b & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        const auto cont = static_cast<uint8_t>(s[i + k]);
        if ((cont & 0xC0) != 0x80) {
            // Advancing by one byte only lets the bytes after the bad lead be read afresh, so a
            // valid character there is not swallowed.
            ++i;
            return b;
        }
        c = (c << 6) | (cont & 0x3F);
    }
    // Indexed by length, the smallest value that needs that many bytes. It rejects overlong forms:
    // C0 80 decodes to 0, below 0x80.
    static constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return b;
    }
    i += length;
    return c;
}

}  // namespace

std::optional<CodePage> FromName(std::string_view name) {
    const std::string n = Text::Upper(Text::Trim(name));
    if (n == "1252" || n == "WINDOWS-1252" || n == "CP1252") {
        return CodePage::Windows1252;
    }
    if (n == "8859-1" || n == "ISO-8859-1" || n == "LATIN1") {
        return CodePage::Latin1;
    }
    if (n == "8859-15" || n == "ISO-8859-15" || n == "LATIN9") {
        return CodePage::Latin9;
    }
    return std::nullopt;
}

// Each name returned here is one that FromName accepts, so a page can be stored by name and read
// back.
std::string_view Name(CodePage page) {
    switch (page) {
        case CodePage::Windows1252:
            return "WINDOWS-1252";
        case CodePage::Latin1:
            return "ISO-8859-1";
        case CodePage::Latin9:
            return "ISO-8859-15";
    }
    return {};
}

void AppendUtf8(CodePage page, std::string_view bytes, std::string& out) {
    for (const char b : bytes) {
        PutUtf8(Decode(page, static_cast<uint8_t>(b)), out);
    }
}

std::string ToUtf8(CodePage page, std::string_view bytes) {
    std::string out;
    AppendUtf8(page, bytes, out);
    return out;
}

std::optional<std::string> FromUtf8(CodePage page, std::string_view utf8, size_t* bad) {
    std::string out;
    // One byte comes out per code point and each code point uses at least one input byte, so the
    // output never outgrows this.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        // Saved before NextCodePoint moves i, so that bad points at the start of the failing
        // character.
        const size_t at = i;
        const std::optional<uint8_t> b = Encode(page, NextCodePoint(utf8, i));
        if (!b) {
            if (bad != nullptr) {
                *bad = at;
            }
            return std::nullopt;
        }
        out += static_cast<char>(*b);
    }
    return out;
}

}  // namespace TavorenDrv::CodePages
