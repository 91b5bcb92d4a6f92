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

bool Parse(std::string_view text, int scale, C::DecimalUnscaled& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // The significant digits with the places filled up to `scale`.
    char digits[kMaxDigits + 1];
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
    uint64_t high = 0;
    uint64_t low = 0;
    const size_t split = n > kLowDigits ? n - kLowDigits : 0;
    for (size_t k = 0; k < split; ++k) {
        high = high * 10 + static_cast<uint64_t>(digits[k] - '0');
    }
    for (size_t k = split; k < n; ++k) {
        low = low * 10 + static_cast<uint64_t>(digits[k] - '0');
    }
    out = C::DecimalUnscaled{.high = high, .low = low, .negative = negative && n > 0};
    return true;
}

}  // namespace TavorenDrv::SqliteDecimalText
