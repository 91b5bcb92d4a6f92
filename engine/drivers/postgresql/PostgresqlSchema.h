// How a record layout is stored on the server: the columns of SqliteSchema
// (one per field element, named after the label without its prefix, group
// members and array elements as it says), in lower case so that psql reads
// them without quotes, with PostgreSQL's natural types:
//
//   BYTE, SHORT smallint; USHORT, LONG integer; ULONG bigint;
//   SREAL, BFLOAT4 real; REAL, BFLOAT8 double precision;
//   DECIMAL, PDECIMAL numeric(digits, places);
//   STRING, CSTRING, PSTRING text (COLLATE "C", without trailing blanks);
//   DATE date, TIME time, a date-time pair timestamp (no date: -infinity);
//   MEMO text, BLOB bytea.
//
// Around them: the hidden record pointer first (an identity, so a pointer is
// never handed out twice) and, last, the row version Watch compares and the
// null map. A null field is SQL NULL, except in the columns a declared key
// reads: those hold the blank or zero value, as every driver orders a null
// key field, so that their indexes stay plain column indexes. The null map
// ("0"/"1" per field, NULL when no field is null) says which fields are
// null either way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/Catalog.h"
#include "engine/drivers/sqlite/SqliteSchema.h"

namespace TavorenDrv {

struct PostgresqlStoredColumn {
    std::string sName;
    std::string sType;  // as format_type() writes it
};

class PostgresqlSchema {
public:
    static constexpr std::string_view kPointerColumn = "_rowptr";
    static constexpr std::string_view kVersionColumn = "_rowver";
    static constexpr std::string_view kNullsColumn = "_rownulls";

    explicit PostgresqlSchema(const Catalog& catalog);

    // The column layout: kinds, fields, owners, which element keys read.
    const SqliteSchema& Layout() const { return m_layout; }
    size_t ColumnCount() const { return m_aNames.size(); }
    size_t MemoCount() const { return m_aMemoNames.size(); }
    const std::string& ColumnName(size_t column) const { return m_aNames[column]; }
    const std::string& MemoName(size_t memo) const { return m_aMemoNames[memo]; }
    const std::string& ColumnType(size_t column) const { return m_aTypes[column]; }
    // True when a declared key reads the column: it stores blank or zero
    // for a null field.
    bool KeyRead(size_t column) const { return m_aKeyRead[column]; }

    // Result columns of every read: pointer, version, null map, fields,
    // then (when asked) the memos, each quoted (and qualified by `alias`).
    std::string SelectList(bool bMemos, std::string_view alias = {}) const;
    // The inserted columns: fields, memos, null map.
    std::string InsertList() const;
    // The SQL type cast of insert parameter `i` of InsertList.
    std::string InsertCast(size_t i) const;
    size_t InsertCount() const { return ColumnCount() + MemoCount() + 1; }
    std::string CreateTableSql(const std::string& qualified) const;
    // Throws EngineError(DeclarationMismatch) saying where the stored
    // columns (in table order) differ from the ones this layout stores.
    void CheckStored(const std::vector<PostgresqlStoredColumn>& stored) const;

    // "name" with every double quote doubled; 'text' with every apostrophe doubled.
    static std::string Quote(std::string_view identifier);
    static std::string Literal(std::string_view text);

private:
    std::vector<PostgresqlStoredColumn> ExpectedColumns() const;

    SqliteSchema m_layout;
    std::vector<std::string> m_aNames;  // UTF-8, ASCII letters in lower case
    std::vector<std::string> m_aTypes;  // as format_type() writes them
    std::vector<std::string> m_aMemoNames;
    std::vector<bool> m_aKeyRead;
};

}  // namespace TavorenDrv
