/*
 * Builds forms of text and decimal values that sort correctly when SQLite compares them as plain
 * text. The Sql functions return expressions for SQLite to compute from a column, and the Append
 * functions produce such forms in C++ from a value in hand. A pair such as DecimalSql and
 * AppendDecimal must agree byte for byte, or a search would miss records, so a change to one needs
 * the same change in the other.
 */
#include "engine/drivers/sqlite/SqliteKeyForms.h"

#include "engine/core/Text.h"
#include "engine/driver/RecordText.h"
#include "engine/drivers/sqlite/SqliteSql.h"

namespace TavorenDrv::SqliteKeyForms {

namespace {

// DecimalSql also has this width as the literal -31; the two must change together.
constexpr size_t kIntegerPlaces = 31;

// The ISO 8859-1 lower-case letters that Text::Upper changes: a-z aside,
// U+00E0 to U+00FE without the division sign.
bool FoldsAccented(unsigned c) { return c >= 0xE0 && c <= 0xFE && c != 0xF7; }

std::string Utf8Of(unsigned c) {
    const char byte = static_cast<char>(c);
    std::string s;
    RecordText::AppendUtf8(std::string_view(&byte, 1), RecordText::CodePage::Iso8859_1, s);
    return s;
}

// Reverses the order of digits: '0' becomes 'j', '9' becomes 'a'. A larger digit thus sorts lower,
// as negative numbers need.
char Complement(char digit) { return static_cast<char>('j' - (digit - '0')); }

// replace() of every digit by its complement letter. The letters are no
// digits, so no replace() undoes an earlier one.
std::string ComplementSql(std::string x) {
    for (char d = '0'; d <= '9'; ++d) {
        std::string call = "replace(";
        call += x;
        call += ",'";
        call += d;
        call += "','";
        call += Complement(d);
        call += "')";
        x = std::move(call);
    }
    return x;
}

struct DecimalParts {
    bool bNegative = false;
    std::string_view sInteger;   // without leading zeros
    std::string_view sFraction;  // without trailing zeros
};

// What DecimalSql takes apart, in the same steps.
DecimalParts Split(std::string_view t) {
    DecimalParts p;
    std::string_view a = t;
    // Takes off all leading minus signs, as ltrim does in the SQL.
    while (!a.empty() && a.front() == '-') {
        a.remove_prefix(1);
    }
    const size_t point = a.find('.');
    std::string_view integer = a.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : a.substr(point + 1);
    // The sign counts only if some digit is not zero, so "-0.00" gets the same form as "0".
    p.bNegative = !t.empty() && t.front() == '-' && a.find_first_of("123456789") != a.npos;
    while (!integer.empty() && integer.front() == '0') {
        integer.remove_prefix(1);
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    p.sInteger = integer;
    p.sFraction = fraction;
    return p;
}

// The last kIntegerPlaces characters of `pad` repeated before `s`: what
// substr(<pad> || s, -31) gives.
void AppendAligned(std::string_view s, char pad, std::string& out) {
    if (s.size() < kIntegerPlaces) {
        out.append(kIntegerPlaces - s.size(), pad);
        out += s;
    } else {
        out += s.substr(s.size() - kIntegerPlaces);
    }
}

// One replace() per accented letter from `first` to `last`.
std::string ReplaceAccented(std::string x, unsigned first, unsigned last) {
    // Upper-case letters lie 0x20 below: E9 is replaced by C9.
    for (unsigned c = first; c <= last; ++c) {
        if (FoldsAccented(c)) {
            std::string call = "replace(";
            call += x;
            call += ",";
            call += SqliteSql::QuoteLiteral(Utf8Of(c));
            call += ",";
            call += SqliteSql::QuoteLiteral(Utf8Of(c - 0x20));
            call += ")";
            x = std::move(call);
        }
    }
    return x;
}

// The helper takes the letters up to U+00EF, the index expression the rest.
constexpr unsigned kHelperLast = 0xEF;

}  // namespace

// Character count equal to byte count means pure ASCII, which needs no replacing, so the helper is
// NULL.
std::string FoldHelperSql(const std::string& value) {
    return "CASE WHEN length(" + value + ") = length(CAST(" + value + " AS BLOB)) THEN NULL ELSE " +
           ReplaceAccented(value, 0xE0, kHelperLast) + " END";
}

// SQLite's built-in upper() changes only a to z, so accented letters need replace(). The helper
// has done E0 to EF; F0 to FE follow here.
std::string FoldedSql(const std::string& value, const std::string& helper) {
    return "CASE WHEN " + helper + " IS NULL THEN upper(" + value + ") ELSE upper(" +
           ReplaceAccented(helper, kHelperLast + 1, 0xFE) + ") END";
}

std::string DecimalSql(const std::string& value) {
    const std::string digits = "ltrim(" + value + ",'-')";
    const std::string point = "instr(" + digits + " || '.','.')";
    const std::string integer = "ltrim(substr(" + digits + ",1," + point + " - 1),'0')";
    const std::string fraction = "rtrim(substr(" + digits + "," + point + " + 1),'0')";
    const std::string blanks = SqliteSql::QuoteLiteral(std::string(kIntegerPlaces, ' '));
    const std::string tildes = SqliteSql::QuoteLiteral(std::string(kIntegerPlaces, '~'));
    return "CASE WHEN substr(" + value + ",1,1) = '-' AND " + digits +
           " GLOB '*[1-9]*' THEN '0' || substr(" + tildes + " || " + ComplementSql(integer) +
           ",-31) || '.' || " + ComplementSql(fraction) + " || '~' ELSE '1' || substr(" + blanks +
           " || " + integer + ",-31) || '.' || " + fraction + " END";
}

void AppendFolded(std::string_view bytes, RecordText::CodePage page, std::string& out) {
    for (char ch : bytes) {
        RecordText::AppendUtf8Char(Text::Upper(static_cast<unsigned char>(ch)), page, out);
    }
}

// Raises a to z only: an accented letter keeps its case here, unlike in AppendFolded.
void AppendFoldedAscii(std::string_view bytes, RecordText::CodePage page, std::string& out) {
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        RecordText::AppendUtf8Char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c, page, out);
    }
}

void AppendDecimal(std::string_view text, std::string& out) {
    const DecimalParts p = Split(text);
    // Zero comes this way too, with an empty integer part: '1', 31 blanks and a point.
    if (!p.bNegative) {
        out += '1';
        AppendAligned(p.sInteger, ' ', out);
        out += '.';
        out += p.sFraction;
        return;
    }
    std::string integer(p.sInteger);
    // Characters other than digits stay as they are, as they do under the SQL's replace() calls.
    for (char& c : integer) {
        if (c >= '0' && c <= '9') {
            c = Complement(c);
        }
    }
    out += '0';
    AppendAligned(integer, '~', out);
    out += '.';
    for (char c : p.sFraction) {
        out += c >= '0' && c <= '9' ? Complement(c) : c;
    }
    out += '~';
}

}  // namespace TavorenDrv::SqliteKeyForms
