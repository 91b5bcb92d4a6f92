/*
 * Builds the SQL text for reading, counting and changing one table's records; it runs nothing.
 * Values are left as numbered parameters, so the caller must bind them in the order used here:
 * record columns, then memos, then the pointer, then the expected version. Identifiers are quoted
 * before they enter the text.
 */
#include "engine/drivers/sqlite/SqliteTableSql.h"

#include "engine/drivers/sqlite/SqliteSql.h"

namespace TavorenDrv {

namespace {

std::string Parameter(size_t n) { return "?" + std::to_string(n); }

}  // namespace

SqliteTableSql::SqliteTableSql(const SqliteSchema& schema, std::string_view table)
    : m_schema(schema),
      m_sTable(SqliteSql::QuoteIdentifier(table)),
      m_sPointer(SqliteSql::QuoteIdentifier(SqliteSql::kPointerColumn)),
      m_sVersion(SqliteSql::QuoteIdentifier(SqliteSql::kVersionColumn)) {}

// Parameter 1 is the pointer to start from and 2 the row limit. Backward and inclusive gives "<=
// ?1" with DESC, so the nearest record comes first in either direction.
std::string SqliteTableSql::Walk(Direction dir, bool memos, bool inclusive) const {
    const bool backward = dir == Direction::Backward;
    return "SELECT " + m_schema.SelectList(memos) + " FROM " + m_sTable + " WHERE " + m_sPointer +
           (backward ? " <" : " >") + (inclusive ? "= " : " ") + "?1 ORDER BY " + m_sPointer +
           (backward ? " DESC" : "") + " LIMIT ?2";
}

std::string SqliteTableSql::Edge(Direction dir, bool memos) const {
    // The limit stays ?2 although there is no ?1, so it binds at the same index as in Walk.
    return "SELECT " + m_schema.SelectList(memos) + " FROM " + m_sTable + " ORDER BY " +
           m_sPointer + (dir == Direction::Backward ? " DESC" : "") + " LIMIT ?2";
}

std::string SqliteTableSql::ByPointer(bool memos) const {
    return "SELECT " + m_schema.SelectList(memos) + " FROM " + m_sTable + " WHERE " + m_sPointer +
           " = ?1";
}

std::string SqliteTableSql::CountAll() const { return "SELECT count(*) FROM " + m_sTable; }

std::string SqliteTableSql::Insert() const {
    std::string names;
    std::string values;
    size_t n = 0;
    auto add = [&](const std::string& name) {
        // The comma is chosen before n is raised, so the first name gets none and its value is ?1.
        const char* comma = n > 0 ? "," : "";
        names += comma + SqliteSql::QuoteIdentifier(name);
        values += comma + Parameter(++n);
    };
    for (const SqliteColumn& c : m_schema.Columns()) {
        add(c.sName);
    }
    for (const SqliteMemoColumn& m : m_schema.Memos()) {
        add(m.sName);
    }
    // SQLite does not accept an empty column list, so a table without columns and memos needs this
    // form.
    if (n == 0) {
        return "INSERT INTO " + m_sTable + " DEFAULT VALUES";
    }
    return "INSERT INTO " + m_sTable + " (" + names + ") VALUES (" + values + ")";
}

std::string SqliteTableSql::Update(bool memos, bool checked) const {
    // Without memos the statement does not name them, and their stored values stay as they are.
    const size_t columns = m_schema.Columns().size() + (memos ? m_schema.Memos().size() : 0);
    return UpdateOf(
        columns, [](size_t) { return true; }, checked);
}

// Bit i of the mask stands for column i, with the memos following the columns. With 3 columns and
// 1 memo, mask 10 (binary 1010) sets column 1 as ?1 and the memo as ?2; the pointer is then ?3 and
// the version ?4. Columns and memos together must not exceed 64, the width of the mask.
std::string SqliteTableSql::UpdateChanged(uint64_t changed) const {
    const size_t columns = m_schema.Columns().size() + m_schema.Memos().size();
    return UpdateOf(
        columns, [&](size_t i) { return ((changed >> i) & 1) != 0; }, true);
}

// Parameters are numbered by the columns chosen, not by their position, so they have no gaps.
template <typename Sets>
std::string SqliteTableSql::UpdateOf(size_t columns, Sets&& sets, bool checked) const {
    std::string s = "UPDATE " + m_sTable + " SET ";
    const size_t fields = m_schema.Columns().size();
    size_t n = 0;
    for (size_t i = 0; i < columns; ++i) {
        if (sets(i)) {
            const std::string& name =
                i < fields ? m_schema.Columns()[i].sName : m_schema.Memos()[i - fields].sName;
            s += SqliteSql::QuoteIdentifier(name) + " = " + Parameter(++n) + ", ";
        }
    }
    // The version is always raised, which also gives the comma after the last column something to
    // precede, even when no column is chosen.
    s += m_sVersion + " = " + m_sVersion + " + 1 WHERE " + m_sPointer + " = " + Parameter(n + 1);
    if (checked) {
        s += " AND " + m_sVersion + " = " + Parameter(n + 2);
    }
    // The new version comes back as a row; no row means that no record had this pointer and, if
    // checked, this version.
    return s + " RETURNING " + m_sVersion;
}

std::string SqliteTableSql::Delete(bool checked) const {
    return "DELETE FROM " + m_sTable + " WHERE " + m_sPointer + " = ?1" +
           (checked ? " AND " + m_sVersion + " = ?2" : std::string());
}

std::string SqliteTableSql::Repoint() const {
    // The new pointer is ?1 and the old one ?2; the version is not raised.
    return "UPDATE " + m_sTable + " SET " + m_sPointer + " = ?1 WHERE " + m_sPointer + " = ?2";
}

std::string SqliteTableSql::DeleteAll() const { return "DELETE FROM " + m_sTable; }

}  // namespace TavorenDrv
