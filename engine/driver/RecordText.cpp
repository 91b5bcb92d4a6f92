/*
 * Converts between single-byte record text and UTF-8, appending to the caller's string. Towards
 * UTF-8, pure ASCII is copied whole and other text goes byte by byte through the code page. The
 * way back decodes one code point at a time with NextCodePoint and looks up its byte; the two
 * variants differ only in what a character missing from the page does.
 */
#include "engine/driver/RecordText.h"

#include <cstdint>
#include <cstring>

namespace TavorenDrv::RecordText {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

template <typename Word>
Word Load(const char* p) {
    // Copying through memcpy allows a load from an unaligned address.
    Word w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

}  // namespace

bool IsAscii(std::string_view s) {
    // A word at a time, the last one overlapping the one before: texts are
    // mostly ASCII, so every byte is looked at anyway.
    const char* p = s.data();
    const size_t n = s.size();
    if (n >= sizeof(uint64_t)) {
        // Loading the last eight bytes first covers the tail: for 11 bytes this reads 3 to 10 and
        // the loop reads 0 to 7.
        uint64_t any = Load<uint64_t>(p + n - sizeof(uint64_t));
        for (size_t i = 0; i + sizeof(uint64_t) <= n; i += sizeof(uint64_t)) {
            any |= Load<uint64_t>(p + i);
        }
        return (any & 0x8080808080808080ULL) == 0;
    }
    if (n >= sizeof(uint32_t)) {
        return ((Load<uint32_t>(p) | Load<uint32_t>(p + n - sizeof(uint32_t))) & 0x80808080U) == 0;
    }
    unsigned any = 0;
    for (size_t i = 0; i < n; ++i) {
        any |= static_cast<unsigned char>(p[i]);
    }
    return any < 0x80;
}

void AppendUtf8Char(unsigned char byte, CodePage page, std::string& out) {
    if (byte < 0x80) {
        out += static_cast<char>(byte);
        return;
    }
    // Every character of a single-byte page lies below U+10000.
    const char32_t cp = Tavoren::Codecs::CodePageChar(page, byte);
    // Below U+0800 two bytes are enough: U+00E9 becomes C3 A9. Above it the form takes three, so
    // U+20AC becomes E2 82 AC.
    if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

void AppendUtf8(std::string_view bytes, CodePage page, std::string& out) {
    if (IsAscii(bytes)) {
        out.append(bytes);
        return;
    }
    for (char ch : bytes) {
        AppendUtf8Char(static_cast<unsigned char>(ch), page, out);
    }
}

// Needs i < s.size(). On a malformed sequence i moves by one byte only, so the bytes after the
// lead are examined again and a loop over the text always advances.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    uint32_t cp = lead;
    uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        minimum = 0x10000;
    }
    // Takes ASCII, bytes that cannot lead a sequence, and a sequence cut off by the end of the
    // text; the size test also keeps the reads below in range.
    if (extra == 0 || s.size() - i <= extra) {
        ++i;
        return lead;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if (!IsContinuation(c)) {
            ++i;
            return lead;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong forms, such as E0 80 80 decoding to 0, and values past the Unicode limit,
    // such as F4 90 80 80 decoding to 0x110000.
    if (cp < minimum || cp > 0x10FFFF) {
        ++i;
        return lead;
    }
    i += extra + 1;
    return cp;
}

void AppendBytes(std::string_view utf8, CodePage page, std::string& out) {
    size_t i = 0;
    while (i < utf8.size()) {
        const uint32_t cp = NextCodePoint(utf8, i);
        out += static_cast<char>(
            Tavoren::Codecs::CodePageByte(page, cp).value_or(Tavoren::Codecs::kMissingByte));
    }
}

bool AppendExactBytes(std::string_view utf8, CodePage page, std::string& out, size_t& bad) {
    size_t i = 0;
    while (i < utf8.size()) {
        // NextCodePoint moves i past the character, so its start is kept for reporting.
        const size_t at = i;
        const std::optional<std::uint8_t> b =
            Tavoren::Codecs::CodePageByte(page, NextCodePoint(utf8, i));
        if (!b) {
            bad = at;
            return false;
        }
        out += static_cast<char>(*b);
    }
    return true;
}

}  // namespace TavorenDrv::RecordText
