// The SQL type a column is declared with, which also records the size of its
// field, so that a later declaration can be checked against what the column
// may hold: VARCHAR(characters) for strings, DECIMAL(digits,places) for
// decimals stored as SQL numbers and DECIMAL_TEXT(digits,places) for the ones
// stored as exact texts. SQLite gives DECIMAL columns NUMERIC affinity and
// VARCHAR and DECIMAL_TEXT columns TEXT affinity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace TavorenDrv {

struct SqliteColumnType {
    enum class Family : uint8_t { Other, Varchar, Decimal, DecimalText };

    Family eFamily = Family::Other;
    std::string sName;    // upper case, without the sizes
    int32_t nFirst = 0;   // characters, or digits
    int32_t nSecond = 0;  // places

    static SqliteColumnType Parse(std::string_view type);
    // Why a column of type `stored` may hold a value that a field of type
    // `declared` cannot; nothing when every stored value fits (a DECIMAL
    // column fits a DECIMAL_TEXT field with as many places and integer
    // digits).
    static std::optional<std::string> Narrower(const SqliteColumnType& declared,
                                               const SqliteColumnType& stored);
};

}  // namespace TavorenDrv
