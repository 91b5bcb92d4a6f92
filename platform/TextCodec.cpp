/*
 * Converts between UTF-8 text, code points and single-byte encodings, and applies the global
 * locale's upper-casing, character classes and collation. UTF-8 input is walked by
 * ForEachCodePoint, which steps DecodeAt through the text, while AppendUtf8 writes code points
 * back as UTF-8. Decoding has no failure path: a malformed byte becomes an item of length 1 with
 * its own value, so separate passes over one text see the same number of items. No state is kept
 * between calls.
 */
#include "platform/TextCodec.h"

#include <algorithm>
#include <array>
#include <locale>

namespace Tavoren::TextCodec {

namespace {

struct Decoded {
    char32_t codePoint;
    std::size_t length;  // bytes taken
    bool valid;          // false: a stray byte standing for itself
};

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Smallest and largest second byte after a lead, which rules out overlong
// forms, surrogates and code points past U+10FFFF in one check.
struct LeadRule {
    std::size_t length;
    unsigned char secondMin;
    unsigned char secondMax;
};

// Length 0 marks a byte that cannot start a sequence: a continuation byte, C0 and C1, or F5 and
// above. The test for ED must stay ahead of the E1..EF range, which would otherwise take it and
// let encoded surrogates through.
LeadRule RuleFor(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Needs pos < text.size(), since the lead byte is read unchecked. The length is at least 1 on each
// return path, which is what lets ForEachCodePoint finish.
Decoded DecodeAt(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return {lead, 1, true};
    const LeadRule rule = RuleFor(lead);
    // A stray takes just one byte even when its lead promised more, so decoding resumes at the
    // very next byte and a valid character after a broken lead is not swallowed.
    const Decoded stray{lead, 1, false};
    // Must come before the read of text[pos + 1]: a sequence cut off by the end of the text is
    // refused here.
    if (rule.length == 0 || pos + rule.length > text.size()) return stray;
    const auto second = static_cast<unsigned char>(text[pos + 1]);
    if (second < rule.secondMin || second > rule.secondMax) return stray;
    // Indexed by sequence length; keeps the payload bits of the lead byte.
    static constexpr std::array<unsigned char, 5> kLeadMask{0, 0, 0x1F, 0x0F, 0x07};
    // E2 82 AC: the lead leaves 2, then (2 << 6) | 2 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC, the
    // euro sign.
    char32_t cp = lead & kLeadMask[rule.length];
    for (std::size_t i = 1; i < rule.length; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if (!IsContinuation(b)) return stray;
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, rule.length, true};
}

// Calls f with the decoded item and the raw bytes it came from; the raw view lets a caller copy a
// stray byte through untouched.
template <typename F>
void ForEachCodePoint(std::string_view text, F&& f) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = DecodeAt(text, pos);
        f(d, text.substr(pos, d.length));
        pos += d.length;
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Surrogates and values past U+10FFFF have no UTF-8 form, so they are written as the
    // replacement character U+FFFD and the output stays valid UTF-8.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::wstring ToWide(std::string_view text) {
    std::wstring w;
    w.reserve(text.size());
    ForEachCodePoint(text, [&](const Decoded& d, std::string_view) {
        w.push_back(static_cast<wchar_t>(d.codePoint));
    });
    return w;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    // The byte count is an upper bound for the number of code points, so the string does not
    // regrow.
    out.reserve(text.size());
    ForEachCodePoint(text, [&](const Decoded& d, std::string_view) { out.push_back(d.codePoint); });
    return out;
}

std::string EncodeUtf8(std::u32string_view codePoints) {
    std::string out;
    // Just a lower bound here: characters past U+007F take two to four bytes and may make the
    // string grow.
    out.reserve(codePoints.size());
    for (char32_t cp : codePoints) AppendUtf8(out, cp);
    return out;
}

std::string Narrow(std::string_view text) {
    // The buffer must have exactly NarrowLength bytes, because NarrowInto writes one byte per item
    // and checks no bound.
    std::string out(NarrowLength(text), '\0');
    NarrowInto(text, reinterpret_cast<std::uint8_t*>(out.data()));
    return out;
}

Bytes NarrowBytes(std::string_view text) {
    Bytes out(NarrowLength(text));
    NarrowInto(text, out.data());
    return out;
}

std::size_t NarrowLength(std::string_view text) {
    std::size_t n = 0;
    ForEachCodePoint(text, [&](const Decoded&, std::string_view) { ++n; });
    return n;
}

void NarrowInto(std::string_view text, std::uint8_t* out) {
    // The mask drops the higher bits, so U+20AC becomes AC, while a stray byte comes out with its
    // original value.
    ForEachCodePoint(text, [&](const Decoded& d, std::string_view) {
        *out++ = static_cast<std::uint8_t>(d.codePoint & 0xFF);
    });
}

std::string Widen(std::string_view bytes) {
    return Widen(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string Widen(const std::uint8_t* bytes, std::size_t length) {
    std::string out;
    out.reserve(length);
    // Each byte is taken as the code point of the same number: E9 is written as C3 A9.
    for (std::size_t i = 0; i < length; ++i) AppendUtf8(out, bytes[i]);
    return out;
}

std::string DecodeCodePage(Codecs::CodePage page, const std::uint8_t* bytes, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) AppendUtf8(out, Codecs::CodePageChar(page, bytes[i]));
    return out;
}

Bytes EncodeCodePage(Codecs::CodePage page, std::string_view text) {
    Bytes out;
    out.reserve(text.size());
    // Gives one byte per item. A stray byte is looked up as the code point of its value, and a
    // lookup without a result yields kMissingByte.
    ForEachCodePoint(text, [&](const Decoded& d, std::string_view) {
        out.push_back(Codecs::CodePageByte(page, d.codePoint).value_or(Codecs::kMissingByte));
    });
    return out;
}

std::string DecodeCp1252(const std::uint8_t* bytes, std::size_t length) {
    return DecodeCodePage(Codecs::CodePage::Windows1252, bytes, length);
}

Bytes EncodeCp1252(std::string_view text) {
    return EncodeCodePage(Codecs::CodePage::Windows1252, text);
}

Bytes RecordBytes(std::string_view text) { return EncodeCodePage(Codecs::kRecordCodePage, text); }

std::string RecordText(const std::uint8_t* bytes, std::size_t length) {
    return DecodeCodePage(Codecs::kRecordCodePage, bytes, length);
}

// Maps one code point to one code point, so a letter whose capital form is two letters cannot
// expand. The byte length can still change.
std::string ToUpper(std::string_view text) {
    // A default-constructed locale is a copy of the current global one. Holding it in a variable
    // keeps the facet reference below valid for the whole call.
    const std::locale loc;
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(loc);
    std::string out;
    out.reserve(text.size());
    // Stray bytes are kept as they are, so upper-casing never rewrites
    // bytes that were not a character in the first place.
    ForEachCodePoint(text, [&](const Decoded& d, std::string_view raw) {
        if (d.valid) {
            AppendUtf8(out,
                       static_cast<char32_t>(ctype.toupper(static_cast<wchar_t>(d.codePoint))));
        } else {
            out.append(raw);
        }
    });
    return out;
}

char32_t ToUpper(char32_t c) {
    return static_cast<char32_t>(std::toupper(static_cast<wchar_t>(c), std::locale()));
}

bool IsAlnum(char32_t c) { return std::isalnum(static_cast<wchar_t>(c), std::locale()); }

bool IsAlpha(char32_t c) { return std::isalpha(static_cast<wchar_t>(c), std::locale()); }

bool IsSpace(char32_t c) { return std::isspace(static_cast<wchar_t>(c), std::locale()); }

// Both texts are widened first because the facet compares wchar_t ranges; stray bytes take part as
// the code point of their value.
int Collate(std::string_view a, std::string_view b) {
    const std::locale loc;
    const std::wstring wa = ToWide(a);
    const std::wstring wb = ToWide(b);
    const int r = std::use_facet<std::collate<wchar_t>>(loc).compare(
        wa.data(), wa.data() + wa.size(), wb.data(), wb.data() + wb.size());
    return (r > 0) - (r < 0);
}

}  // namespace Tavoren::TextCodec
