// How a record layout is stored: one column per field element, named after
// the field's label without its prefix, with the natural SQL type of its
// kind, between the hidden record-pointer column (first) and the version
// column (last). Group members are columns of their own (a group has none);
// array elements, and the members of each element of a group array, get the
// suffixes _1, _2 ... (outer arrays first). MEMOs and BLOBs follow the fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/catalog/Catalog.h"
#include "engine/driver/Driver.h"

namespace TavorenDrv {

enum class SqliteColumnKind : uint8_t {
    Integer,         // BYTE, SHORT, USHORT, LONG, ULONG: INTEGER
    Real,            // SREAL, REAL, BFLOAT4, BFLOAT8: REAL
    DecimalInteger,  // DECIMAL/PDECIMAL without places, at most 18 digits: INTEGER value
    DecimalReal,     // with places, at most 15 digits: REAL value (INTEGER when whole)
    DecimalText,     // any other DECIMAL/PDECIMAL: exact decimal TEXT ("-12.50")
    Text,            // STRING, CSTRING, PSTRING: TEXT without trailing blanks
    Date,            // TEXT 'YYYY-MM-DD'; '' for no date
    Time,            // TEXT 'HH:MM:SS.hh'
    DateTime         // TEXT 'YYYY-MM-DD HH:MM:SS.hh'; '' when both parts are zero
};

struct SqliteColumn {
    std::string sName;  // UTF-8
    SqliteColumnKind eKind = SqliteColumnKind::Integer;
    FieldDef field;  // this element alone: its own offset, one element
    // The field and every group around it, innermost first: the column is
    // NULL when any of them is null.
    std::vector<int32_t> aOwners;
    // The element that keys read: the first of the field and of every group
    // array around it.
    bool bFirstElement = true;

    // The declared type, with the field's size (SqliteColumnType).
    std::string SqlType() const;
    // The type an earlier release of the driver declared the column with:
    // INTEGER, REAL or TEXT, without sizes, every decimal with places TEXT.
    std::string_view LegacySqlType() const;
    // The SQL literal key indexes read a NULL as: a blank or zero value of
    // the column's kind.
    std::string ZeroLiteral() const;
};

struct SqliteMemoColumn {
    std::string sName;   // UTF-8
    bool bBlob = false;  // BLOB, else MEMO text
};

using SqliteStoredColumn = StoredColumn;

// The driver keeps its schema version in the database's user_version.
// Version 2 declares columns with their sizes and stores decimals of up to 15
// digits as SQL numbers; before it (0), every decimal with places was TEXT
// and types carried no sizes. Tables are brought to the current form one by
// one, when they are first opened for writing.
enum class SqliteStoredForm : uint8_t { Current, Rebuild };
inline constexpr int kSqliteSchemaVersion = 2;

class SqliteSchema {
public:
    explicit SqliteSchema(const Catalog& catalog);

    const std::vector<SqliteColumn>& Columns() const { return m_aColumns; }
    const std::vector<SqliteMemoColumn>& Memos() const { return m_aMemos; }
    // The columns keys read for field `number` (a group: its members'), in
    // record order; empty for a field without bytes.
    std::vector<size_t> KeyColumnsOf(int32_t number) const;
    // Per field (number - 1): how many columns carry its null state.
    const std::vector<int32_t>& NullColumnCounts() const { return m_aNullColumns; }

    // The generated helper column a NOCASE key on text column `column` reads
    // (SqliteKeyForms): its name, and its definition for CREATE and ALTER
    // TABLE. The helpers are no columns of the declaration: the check of the
    // stored table (PRAGMA table_info) does not see them.
    std::string FoldHelperName(size_t column) const;
    std::string FoldHelperDefinition(size_t column) const;
    // The text columns that the declared NOCASE keys fold; the table is made
    // with their helpers.
    const std::vector<size_t>& FoldedColumns() const { return m_aFolded; }

    // Result columns of every read: pointer, version, fields, then (when
    // asked) the memos, each quoted (and qualified by `table` when given).
    std::string SelectList(bool bMemos, std::string_view table = {}) const;
    // The column holding field `number` (its first element); -1 for a group
    // or a field without a column.
    int ColumnOfField(int32_t number) const;
    std::string CreateTableSql(std::string_view table) const;
    // Throws EngineError(DeclarationMismatch) saying where the stored
    // columns (in table order) differ from the ones this layout stores, or
    // where a field cannot hold every value its column may hold (a shorter
    // STRING, a decimal with fewer digits or places; longer ones are fine).
    // Rebuild: the table is to be made again in this layout's form, because
    // its columns are the ones an earlier release made for it, or narrower
    // ones that this layout widens.
    SqliteStoredForm CheckStored(const std::vector<SqliteStoredColumn>& stored) const;
    // The stored columns of the table, without pointer, version and helpers,
    // as a list for INSERT ... SELECT.
    std::string ColumnList() const;
    // The same columns read from a table stored with `stored` (CheckStored
    // passed them): a decimal column stored as a number and declared as text
    // gives its exact text at the stored places.
    std::string ConvertedColumnList(const std::vector<SqliteStoredColumn>& stored) const;
    // The columns this layout stores, in table order: the hidden ones too.
    std::vector<SqliteStoredColumn> DeclaredColumns() const;

private:
    struct Expected {
        std::string sName;
        std::string sType;
        std::string_view sLegacyType;
    };

    void AddField(const Catalog& catalog, const FieldDef& f, int32_t delta,
                  const std::string& suffix, std::vector<int32_t> owners, bool first);
    void AddColumn(const FieldDef& f, int32_t offset, std::string name, std::vector<int32_t> owners,
                   bool first);
    std::string UniqueName(std::string name, int32_t number, char fallback);
    std::vector<Expected> ExpectedColumns() const;

    std::vector<SqliteColumn> m_aColumns;
    std::vector<SqliteMemoColumn> m_aMemos;
    std::vector<int32_t> m_aNullColumns;
    std::vector<size_t> m_aFolded;
    std::vector<std::vector<int32_t>>
        m_aChildren;  // field number -> its members' numbers (0: the record)
    std::unordered_set<std::string> m_taken;  // lower-case names in use
};

}  // namespace TavorenDrv
