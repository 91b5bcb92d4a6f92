/*
 * Changes case, compares, trims and converts single-byte text without consulting the locale. The
 * string forms of Upper and Lower and EqualsNoCase go byte by byte through the character forms, so
 * all of them agree on which letters pair up. The trim functions return views into the caller's
 * text, which must outlive them.
 */
#include "engine/core/Text.h"

#include <charconv>
#include <cstring>

namespace TavorenDrv::Text {

unsigned char Upper(unsigned char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<unsigned char>(c - 32);
    }
    // Latin-1 lower-case letters, without the division sign and y-diaeresis.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        // The two cases lie 32 apart, so 0xE9 becomes 0xC9. 0xDF and 0xFF stay as they are, having
        // no capital in ISO 8859-1.
        return static_cast<unsigned char>(c - 32);
    }
    return c;
}

unsigned char Lower(unsigned char c) {
    if (c >= 'A' && c <= 'Z') {
        return static_cast<unsigned char>(c + 32);
    }
    // 0xD7 is the multiplication sign, which sits among the capitals where the division sign sits
    // among the small letters.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
        return static_cast<unsigned char>(c + 32);
    }
    return c;
}

std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        c = static_cast<char>(Upper(static_cast<unsigned char>(c)));
    }
    return r;
}

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
    }
    return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Upper(static_cast<unsigned char>(a[i])) != Upper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string FromC(const char* p, size_t maxLen) {
    if (p == nullptr) {
        return {};
    }
    // The search stops at maxLen, so a text without a terminator yields exactly maxLen bytes.
    const void* end = std::memchr(p, 0, maxLen);
    size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - p) : maxLen;
    return std::string(p, n);
}

std::optional<int64_t> ParseInteger(std::string_view s) {
    s = Trim(s);
    bool neg = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    // Eighteen digits always fit in int64_t, so the loop needs no overflow test. Leading zeros
    // count towards the limit.
    if (s.empty() || s.size() > 18) {
        return std::nullopt;
    }
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        v = v * 10 + (c - '0');
    }
    return neg ? -v : v;
}

std::string FormatDouble(double v) {
    char buf[64];
    // Called without a precision, to_chars picks the shortest exact form, which fits easily in 64
    // characters.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

}  // namespace TavorenDrv::Text
