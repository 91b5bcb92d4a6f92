/*
 * Quotes SQL names and literals by doubling the quote character inside them, and compares names by
 * folding ASCII letters.
 */
#include "engine/drivers/sqlite/SqliteSql.h"

namespace TavorenDrv::SqliteSql {

namespace {

std::string Quote(std::string_view text, char quote) {
    std::string out;
    out.reserve(text.size() + 2);
    out += quote;
    for (char c : text) {
        if (c == quote) {
            out += quote;
        }
        out += c;
    }
    out += quote;
    return out;
}

}  // namespace

std::string QuoteIdentifier(std::string_view name) { return Quote(name, '"'); }

std::string QuoteLiteral(std::string_view text) { return Quote(text, '\''); }

std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        // Only a to z are changed; the bytes of other UTF-8 characters pass through, so names
        // differing in an accented capital stay different.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return folded;
}

bool SameName(std::string_view a, std::string_view b) { return FoldName(a) == FoldName(b); }

}  // namespace TavorenDrv::SqliteSql
