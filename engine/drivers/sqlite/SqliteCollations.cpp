/*
 * Orders texts for SQLite through two C callbacks and registers them by name on a connection. The
 * callbacks only wrap SQLite's pointer and length pairs as views and pass them to CompareDecimal
 * or CompareNoCase. CompareDecimal splits both texts with ParseDecimal and compares their digits
 * as characters, so no text is converted to a number and precision has no limit. Nothing here
 * keeps state between calls.
 */
#include "engine/drivers/sqlite/SqliteCollations.h"

#include <sqlite3.h>

#include <string>

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"
#include "engine/drivers/sqlite/SqliteText.h"

namespace TavorenDrv::SqliteCollations {

namespace {

// A decimal text as its sign and significant digits: the integer part
// without leading zeros, the fraction without trailing zeros.
struct DecimalParts {
    bool bNegative = false;
    std::string_view sInteger;
    std::string_view sFraction;
    bool bWhole = false;  // the entire text is a number
};

size_t SkipDigits(std::string_view s, size_t i) {
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
    }
    return i;
}

// Stops at the first character that cannot belong to a decimal and keeps the digits read so far,
// so any bytes give an answer: "12abc" becomes integer "12" with bWhole false. The parts are views
// into s and must not outlive it.
DecimalParts ParseDecimal(std::string_view s) {
    DecimalParts d;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        d.bNegative = s[i] == '-';
        ++i;
    }
    const size_t intStart = i;
    i = SkipDigits(s, i);
    std::string_view integer = s.substr(intStart, i - intStart);
    std::string_view fraction;
    if (i < s.size() && s[i] == '.') {
        const size_t fracStart = ++i;
        i = SkipDigits(s, i);
        fraction = s.substr(fracStart, i - fracStart);
    }
    const bool digits = !integer.empty() || !fraction.empty();
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    // A lone "-" or "." has no digits and so is no number, though its empty parts compare like
    // zero.
    d.bWhole = digits && i == s.size();
    while (!integer.empty() && integer.front() == '0') {
        integer.remove_prefix(1);
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    d.sInteger = integer;
    d.sFraction = fraction;
    // Zero loses its sign, so that "-0.00" ties with "0".
    if (integer.empty() && fraction.empty()) {
        d.bNegative = false;
    }
    return d;
}

int Sign(int v) { return (v > 0) - (v < 0); }

int CompareMagnitude(const DecimalParts& a, const DecimalParts& b) {
    // Without leading zeros the longer integer part is the larger: "100" beats "99" although '1'
    // sorts before '9'.
    if (a.sInteger.size() != b.sInteger.size()) {
        return a.sInteger.size() < b.sInteger.size() ? -1 : 1;
    }
    if (int c = a.sInteger.compare(b.sInteger)) {
        return Sign(c);
    }
    // Fractions line up at the point, so byte order is value order: "45" sorts before "5" as 0.45
    // < 0.5.
    return Sign(a.sFraction.compare(b.sFraction));
}

int CompareBytes(std::string_view a, std::string_view b) { return Sign(a.compare(b)); }

// The key of a NOCASE comparison: upper case within ISO 8859-1, any other
// code point as itself.
uint32_t Folded(uint32_t cp) {
    return cp <= 0xFF ? Text::Upper(static_cast<unsigned char>(cp)) : cp;
}

int DecimalCallback(void*, int na, const void* pa, int nb, const void* pb) {
    return CompareDecimal(std::string_view(static_cast<const char*>(pa), static_cast<size_t>(na)),
                          std::string_view(static_cast<const char*>(pb), static_cast<size_t>(nb)));
}

int NoCaseCallback(void*, int na, const void* pa, int nb, const void* pb) {
    return CompareNoCase(std::string_view(static_cast<const char*>(pa), static_cast<size_t>(na)),
                         std::string_view(static_cast<const char*>(pb), static_cast<size_t>(nb)));
}

void RegisterOne(sqlite3* db, std::string_view name,
                 int (*compare)(void*, int, const void*, int, const void*)) {
    // SQLite wants a zero-terminated name, which a string_view does not promise.
    const std::string n(name);
    if (sqlite3_create_collation_v2(db, n.c_str(), SQLITE_UTF8, nullptr, compare, nullptr) !=
        SQLITE_OK) {
        throw EngineError(ErrorCode::DriverFailure,
                          "cannot register collation " + n + ": " + sqlite3_errmsg(db));
    }
}

}  // namespace

int CompareDecimal(std::string_view a, std::string_view b) {
    const DecimalParts x = ParseDecimal(a);
    const DecimalParts y = ParseDecimal(b);
    if (x.bNegative != y.bNegative) {
        return x.bNegative ? -1 : 1;
    }
    const int magnitude = CompareMagnitude(x, y);
    if (magnitude != 0) {
        // Below zero the larger magnitude sorts first: -10 before -9.
        return x.bNegative ? -magnitude : magnitude;
    }
    if (x.bWhole != y.bWhole) {
        return x.bWhole ? -1 : 1;
    }
    // Two numbers of equal value tie, but "12a" and "12b" both read as 12 and are told apart by
    // their bytes.
    return x.bWhole ? 0 : CompareBytes(a, b);
}

int CompareNoCase(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        // The shorter text is read as if padded with blanks: "AB" equals "ab  " and sorts before
        // "ab!", since ' ' < '!'.
        const uint32_t ca = i < a.size() ? Folded(SqliteText::NextCodePoint(a, i)) : ' ';
        const uint32_t cb = j < b.size() ? Folded(SqliteText::NextCodePoint(b, j)) : ' ';
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    return 0;
}

void Register(sqlite3* db) {
    RegisterOne(db, kDecimal, DecimalCallback);
    RegisterOne(db, kNoCase, NoCaseCallback);
}

}  // namespace TavorenDrv::SqliteCollations
