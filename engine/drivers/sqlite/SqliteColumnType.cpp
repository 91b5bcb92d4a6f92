/*
 * Reads a column's type text into a family and two sizes, and tells whether one such type has room
 * for everything another may contain. Parse reports no error: a text it cannot place keeps the
 * family Other, which Narrower judges by name alone. Narrower answers with a reason worded for a
 * message, or with nothing when the stored values fit.
 */
#include "engine/drivers/sqlite/SqliteColumnType.h"

#include <charconv>

#include "engine/core/Text.h"

namespace TavorenDrv {

namespace {

// The entire trimmed text must be one int32_t: "12x", an empty text and an overflowing number all
// give nothing.
std::optional<int32_t> Number(std::string_view s) {
    s = Text::Trim(s);
    int32_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return n;
}

}  // namespace

SqliteColumnType SqliteColumnType::Parse(std::string_view type) {
    SqliteColumnType t;
    const size_t open = type.find('(');
    t.sName = Text::Upper(Text::Trim(type.substr(0, open)));
    if (open == std::string_view::npos || type.back() != ')') {
        return t;
    }
    // For "DECIMAL(15,2)" open is 7 and the size 13, so 4 characters are taken from index 8:
    // "15,2".
    const std::string_view inside = type.substr(open + 1, type.size() - open - 2);
    const size_t comma = inside.find(',');
    const std::optional<int32_t> first = Number(inside.substr(0, comma));
    // A missing second size counts as 0, so DECIMAL(9) has no places.
    const std::optional<int32_t> second = comma == std::string_view::npos
                                              ? std::optional<int32_t>(0)
                                              : Number(inside.substr(comma + 1));
    if (!first || !second) {
        return t;
    }
    t.nFirst = *first;
    t.nSecond = *second;
    if (t.sName == "VARCHAR" && comma == std::string_view::npos) {
        t.eFamily = Family::Varchar;
    } else if (t.sName == "DECIMAL") {
        t.eFamily = Family::Decimal;
    } else if (t.sName == "DECIMAL_TEXT") {
        t.eFamily = Family::DecimalText;
    }
    return t;
}

std::optional<std::string> SqliteColumnType::Narrower(const SqliteColumnType& declared,
                                                      const SqliteColumnType& stored) {
    // A decimal with more digits than a number holds exactly is stored as
    // its text; the numbers of the narrower column become texts.
    const bool decimals =
        declared.eFamily == Family::DecimalText && stored.eFamily == Family::Decimal;
    if ((declared.eFamily != stored.eFamily && !decimals) || declared.eFamily == Family::Other) {
        // Outside the known families only the names are compared; differing sizes do not matter.
        if (declared.sName == stored.sName && declared.eFamily == Family::Other) {
            return std::nullopt;
        }
        return std::string("another type");
    }
    if (declared.eFamily == Family::Varchar) {
        if (declared.nFirst < stored.nFirst) {
            return "room for " + std::to_string(declared.nFirst) +
                   " characters, the column holds " + std::to_string(stored.nFirst);
        }
        return std::nullopt;
    }
    if (declared.nSecond < stored.nSecond) {
        return std::to_string(declared.nSecond) + " places, the column holds " +
               std::to_string(stored.nSecond);
    }
    // Integer digits are what the places leave over: DECIMAL(10,4) has 6 and cannot take
    // DECIMAL(9,2) with 7, though it has more digits in all.
    if (declared.nFirst - declared.nSecond < stored.nFirst - stored.nSecond) {
        return std::to_string(declared.nFirst - declared.nSecond) +
               " integer digits, the column holds " +
               std::to_string(stored.nFirst - stored.nSecond);
    }
    return std::nullopt;
}

}  // namespace TavorenDrv
