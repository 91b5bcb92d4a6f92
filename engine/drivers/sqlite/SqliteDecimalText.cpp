#include "engine/drivers/sqlite/SqliteDecimalText.h"

#include <cstdint>
#include <cstring>

namespace TavorenDrv::SqliteDecimalText {

namespace C = Tavoren::Codecs;

namespace {

constexpr size_t kLowDigits = 18;  // C::kDecimalLowLimit is 10^18
constexpr size_t kMaxDigits = 31;

// The digits of v, most significant first, right-aligned in `out` ending at
// `end`; returns where they start. Writes at least one digit.
char* PutDigits(uint64_t v, char* end) {
    do {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return end;
}

}  // namespace

size_t Format(const C::DecimalUnscaled& v, int scale, char* out) {
    char digits[kMaxText];
    char* const end = digits + sizeof digits;
    char* start = PutDigits(v.low, end);
    if (v.high != 0) {
        while (end - start < static_cast<std::ptrdiff_t>(kLowDigits)) {
            *--start = '0';
        }
        start = PutDigits(v.high, start);
    }
    // At least one digit before the point.
    while (end - start < scale + 1) {
        *--start = '0';
    }
    char* p = out;
    if (v.negative && (v.high != 0 || v.low != 0)) {
        *p++ = '-';
    }
    const auto whole = static_cast<size_t>(end - start - scale);
    std::memcpy(p, start, whole);
    p += whole;
    if (scale > 0) {
        *p++ = '.';
        std::memcpy(p, start + whole, static_cast<size_t>(scale));
        p += scale;
    }
    return static_cast<size_t>(p - out);
}

namespace {

// The significant digits of a text Parse reads, with its places filled up
// to `scale`: no leading zeros, so zero has none.
struct Digits {
    char aDigit[kMaxDigits] = {};
    size_t nCount = 0;
    bool bNegative = false;
};

bool Significant(std::string_view text, int scale, Digits& d);

}  // namespace

Written Write(std::string_view text, int scale, int bytes, bool packed, uint8_t* field) {
    Digits d;
    if (!Significant(text, scale, d)) {
        return Written::Other;
    }
    if (d.nCount == 0) {
        return Written::Zero;
    }
    const auto slots = static_cast<size_t>(2 * bytes - 1);
    if (d.nCount > slots) {
        return Written::TooLong;
    }
    // The field's digit slots, the value right-aligned among zeros.
    uint8_t digit[2 * 16];
    const size_t lead = slots - d.nCount;
    std::memset(digit, 0, lead);
    for (size_t k = 0; k < d.nCount; ++k) {
        digit[lead + k] = static_cast<uint8_t>(d.aDigit[k] - '0');
    }
    if (!packed) {
        // Sign nibble first (0xF below zero), then the digits in pairs.
        field[0] = static_cast<uint8_t>((d.bNegative ? 0xF0 : 0x00) | digit[0]);
        for (size_t b = 1; b < static_cast<size_t>(bytes); ++b) {
            field[b] = static_cast<uint8_t>((digit[2 * b - 1] << 4) | digit[2 * b]);
        }
        return Written::Value;
    }
    // The digits in pairs, the last beside the sign nibble (0xD below zero, 0xF).
    for (size_t b = 0; b + 1 < static_cast<size_t>(bytes); ++b) {
        field[b] = static_cast<uint8_t>((digit[2 * b] << 4) | digit[2 * b + 1]);
    }
    field[bytes - 1] = static_cast<uint8_t>((digit[slots - 1] << 4) | (d.bNegative ? 0x0D : 0x0F));
    return Written::Value;
}

bool Parse(std::string_view text, int scale, C::DecimalUnscaled& out) {
    Digits d;
    if (!Significant(text, scale, d)) {
        return false;
    }
    uint64_t high = 0;
    uint64_t low = 0;
    const size_t split = d.nCount > kLowDigits ? d.nCount - kLowDigits : 0;
    for (size_t k = 0; k < split; ++k) {
        high = high * 10 + static_cast<uint64_t>(d.aDigit[k] - '0');
    }
    for (size_t k = split; k < d.nCount; ++k) {
        low = low * 10 + static_cast<uint64_t>(d.aDigit[k] - '0');
    }
    out = C::DecimalUnscaled{.high = high, .low = low, .negative = d.bNegative};
    return true;
}

namespace {

bool Significant(std::string_view text, int scale, Digits& d) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    char* const digits = d.aDigit;
    size_t n = 0;
    bool any = false;
    auto take = [&](char c) {
        if (n == 0 && c == '0') {
            return true;
        }
        if (n == kMaxDigits) {
            return false;
        }
        digits[n++] = c;
        return true;
    };
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        if (!take(text[i])) {
            return false;
        }
    }
    int places = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            any = true;
            if (++places > scale || !take(text[i])) {
                return false;
            }
        }
    }
    if (!any || i != text.size()) {
        return false;
    }
    for (; places < scale; ++places) {
        if (n > 0 && !take('0')) {
            return false;
        }
    }
    d.nCount = n;
    d.bNegative = negative && n > 0;
    return true;
}

}  // namespace

}  // namespace TavorenDrv::SqliteDecimalText
