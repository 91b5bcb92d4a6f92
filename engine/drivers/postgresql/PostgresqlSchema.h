// How a record layout is stored on the server: one column per field element
// (RecordColumns: named after the label without its prefix, group members
// and array elements as it says), in lower case so that psql reads them
// without quotes, with PostgreSQL's natural types:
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
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalog/Catalog.h"
#include "engine/driver/Driver.h"

namespace TavorenDrv {

enum class PostgresqlColumnKind : uint8_t { Integer, Real, Decimal, Text, Date, Time, DateTime };

struct PostgresqlColumn {
    std::string sName;  // UTF-8, ASCII letters in lower case
    std::string sType;  // as format_type() writes it
    PostgresqlColumnKind eKind = PostgresqlColumnKind::Integer;
    FieldDef field;  // this element alone: its own offset, one element
    // The field and every group around it, innermost first: the column is
    // NULL when any of them is null.
    std::vector<int32_t> aOwners;
    // The element keys read: the first of the field and of every group
    // array around it.
    bool bFirstElement = true;
    // A declared key reads it: it stores blank or zero for a null field.
    bool bKeyRead = false;
};

struct PostgresqlMemo {
    std::string sName;  // UTF-8, ASCII letters in lower case
    bool bBlob = false;
};

class PostgresqlSchema {
public:
    static constexpr std::string_view kPointerColumn = "_rowptr";
    static constexpr std::string_view kVersionColumn = "_rowver";
    static constexpr std::string_view kNullsColumn = "_rownulls";

    explicit PostgresqlSchema(const Catalog& catalog);

    const std::vector<PostgresqlColumn>& Columns() const { return m_aColumns; }
    const std::vector<PostgresqlMemo>& Memos() const { return m_aMemos; }
    size_t ColumnCount() const { return m_aColumns.size(); }
    size_t MemoCount() const { return m_aMemos.size(); }
    const std::string& ColumnName(size_t column) const { return m_aColumns[column].sName; }
    const std::string& ColumnType(size_t column) const { return m_aColumns[column].sType; }
    bool KeyRead(size_t column) const { return m_aColumns[column].bKeyRead; }
    // The columns keys read for field `number` (a group: its members'), in
    // record order; empty for a field without bytes.
    std::vector<size_t> KeyColumnsOf(int32_t number) const;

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
    void CheckStored(const std::vector<StoredColumn>& stored) const;
    // The columns this layout stores, in table order.
    std::vector<StoredColumn> ExpectedColumns() const;

    // "name" with every double quote doubled; 'text' with every apostrophe doubled.
    static std::string Quote(std::string_view identifier);
    static std::string Literal(std::string_view text);

private:
    std::vector<PostgresqlColumn> m_aColumns;
    std::vector<PostgresqlMemo> m_aMemos;
};

}  // namespace TavorenDrv
