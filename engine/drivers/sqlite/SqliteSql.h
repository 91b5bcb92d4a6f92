// Pieces of SQL text. Every identifier that reaches a statement goes through
// QuoteIdentifier, every literal the driver writes itself through
// QuoteLiteral; values from records, keys and names are bound as parameters.
#pragma once

#include <string>
#include <string_view>

namespace TavorenDrv::SqliteSql {

// The hidden columns of every table: the record pointer (the rowid) and the
// row's version, which Watch compares.
inline constexpr std::string_view kPointerColumn = "_rowptr";
inline constexpr std::string_view kVersionColumn = "_rowver";

// "name" with every double quote doubled.
std::string QuoteIdentifier(std::string_view name);
// 'text' with every apostrophe doubled.
std::string QuoteLiteral(std::string_view text);
// Names as SQLite matches them: ASCII letters without regard to case.
std::string FoldName(std::string_view name);
bool SameName(std::string_view a, std::string_view b);

}  // namespace TavorenDrv::SqliteSql
