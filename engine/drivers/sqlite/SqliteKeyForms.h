// The forms key indexes order column values in, written with SQLite's
// built-in functions only, so that any sqlite3 client can read (and plan
// queries on) every table and index without anything the driver registers.
//
//   Value      ifnull(column, zero): integers, reals, plain texts, dates.
//   Folded     NOCASE texts: ISO 8859-1 letters in upper case (the engine's
//              NOCASE rule). upper() folds only a-z, so a text with other
//              characters also goes through one replace() per accented letter.
//              Thirty nested calls are more than SQLite's parser takes in one
//              expression, so the first half of them is a generated (VIRTUAL,
//              never stored) helper column beside the text column, NULL for a
//              pure ASCII text (length in characters equals length in bytes),
//              and the index expression does the rest.
//   Decimal    decimal texts ("-12.50"): a text whose byte order is numeric
//              order whatever the number of places, so "1.5" and "1.50" are
//              one value and a declaration with more places reads the same
//              index. A sign byte ('0' negative, '1' not), the integer digits
//              without leading zeros right-aligned in 31 places, '.', the
//              fraction without trailing zeros. Negative values write their
//              digits as letters in reverse ('0' -> 'j' ... '9' -> 'a'), pad
//              with '~' and end with '~', so that a larger magnitude sorts
//              first.
//
// Bound key values go through the C++ mirrors of the same rules, so what a
// query compares is exactly what the index holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/driver/RecordText.h"

namespace TavorenDrv {

enum class SqliteKeyForm : uint8_t {
    Value,
    Folded,
    // Folded where the helper column is missing and cannot be added (a
    // read-only database): upper() alone, ASCII letters only.
    FoldedAscii,
    Decimal
};

namespace SqliteKeyForms {

// SQL of the forms over the SQL expression `value` (never NULL). FoldedSql
// also names the helper column; FoldHelperSql is the helper's expression.
std::string FoldHelperSql(const std::string& value);
std::string FoldedSql(const std::string& value, const std::string& helper);
std::string DecimalSql(const std::string& value);

// The same forms computed here. `bytes` is record text in `page`; the
// result is UTF-8, as the column stores it. The folding is the engine's
// (Text::Upper), which changes only bytes that are the same letters in every
// page the driver knows.
void AppendFolded(std::string_view bytes, RecordText::CodePage page, std::string& out);
void AppendFoldedAscii(std::string_view bytes, RecordText::CodePage page, std::string& out);
// `text` is a decimal text as the column stores it ([-]digits[.digits]).
void AppendDecimal(std::string_view text, std::string& out);

}  // namespace SqliteKeyForms

}  // namespace TavorenDrv
