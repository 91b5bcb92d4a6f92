// A key as SQLite stores and walks it.
//
// The index. One index per key signature (KeyDef::Signature), named
// "<table>#<signature>", UNIQUE for unique keys, partial (WHERE some key
// column is not blank) for OPT keys. Each key column is indexed as
// ifnull(column, zero) so that a null field sorts as the blank or zero value
// its record bytes read as, in the form SqliteKeyForms gives it (decimal texts
// by value, the strings of a NOCASE key folded), DESC where the component is
// descending. Only built-in functions take part, so every sqlite3 client can
// use the index. SQLite appends the rowid, the record pointer, so the order
// is total and stable as the engine wants it.
//
// The walk. Seeking after an entry (v1..vn, ptr) in key order reads the
// entries that share the first d values and lie beyond the anchor in column
// d + 1, for d = n (same values, a later pointer), then n-1 down to 0. Each
// step is one index range scan in key order with LIMIT, so reading a batch
// costs at most n + 1 seeks and never a scan from the start. (One row-value
// comparison over the whole key would do for plain columns of one
// direction; it cannot seek on expression indexes, nor mix directions.)
//
// Parameters: key column k binds at k + 1, the record pointer at n + 1,
// the LIMIT at n + 2.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/driver/Driver.h"
#include "engine/drivers/sqlite/SqliteKeyForms.h"
#include "engine/drivers/sqlite/SqliteSchema.h"
#include "engine/drivers/sqlite/SqliteStatementCache.h"

namespace TavorenDrv {

class SqliteKeyPlan {
public:
    SqliteKeyPlan(const SqliteSchema& schema, std::string_view table, const KeyDef& key);

    const KeyDef& Def() const { return m_key; }
    // Same components and flags: the plan still describes `key`.
    bool Describes(const KeyDef& key) const;
    const std::string& IndexName() const { return m_sIndex; }
    std::string CreateIndexSql() const;
    // The text SQLite keeps for the index in sqlite_schema: an index of the
    // same name with another text is not this key's.
    std::string StoredIndexSql() const;
    // The key's index orders the forms above, which only the driver's own
    // queries name; beside it a plain index on the key's columns serves
    // `WHERE column = value` from any SQL tool. Keys on the same columns
    // share it.
    const std::string& PlainIndexName() const { return m_sPlainIndex; }
    std::string CreatePlainIndexSql() const;

    // The form a key of these flags orders column `c` in, and its SQL over
    // schema column `column` (qualified by `table` when that is not empty).
    static SqliteKeyForm FormOf(const SqliteColumn& c, bool nocase);
    static std::string TermSql(const SqliteSchema& schema, size_t column, SqliteKeyForm form,
                               std::string_view table);
    // SQL for queries over more tables: the key's ORDER BY terms from column
    // `from` on (forward, without the pointer) and its OPT condition ("" when
    // it has none), with the columns qualified by `table`.
    std::string OrderSql(std::string_view table, size_t from = 0) const;
    std::string OptSql(std::string_view table) const;
    // True when column `c` holds no blank or zero value.
    static std::string NonBlankSql(const SqliteColumn& c, std::string_view table);
    // The schema columns whose fold helpers the index reads.
    std::vector<size_t> FoldedColumns() const;
    // The helpers are missing and cannot be added (a read-only database):
    // the texts fold ASCII letters only, and there is no index.
    void UseAsciiFold();
    // Queries name the index (INDEXED BY) once it exists; a key without
    // stored columns, or one whose index could not be made, has none.
    bool HasColumns() const { return !m_aColumns.empty(); }
    void SetIndexed(bool indexed);

    size_t ColumnCount() const { return m_aColumns.size(); }
    size_t SchemaColumn(size_t k) const { return m_aColumns[k].nColumn; }
    SqliteKeyForm Form(size_t k) const { return m_aColumns[k].eForm; }
    bool Descending(size_t k) const { return m_aColumns[k].bDescending; }
    int PointerParameter() const { return static_cast<int>(m_aColumns.size()) + 1; }
    int LimitParameter() const { return static_cast<int>(m_aColumns.size()) + 2; }

    // ---- statement texts ----------------------------------------------------
    // The first entries in `dir`.
    std::string EdgeSql(Direction dir, bool memos) const;
    // The entries equal to the anchor in the first `depth` columns and beyond
    // it in the next (depth == ColumnCount(): beyond it, or at it when
    // `inclusive`, in the pointer; `atValue`: at or beyond it in that column,
    // which stands for the two steps of a seek to a value under any pointer).
    std::string WalkSql(Direction dir, bool memos, size_t depth, bool inclusive,
                        bool atValue = false) const;
    // The first entry equal in every column.
    std::string GetSql(bool memos) const;
    // The pointer of an entry equal in every column under another pointer.
    std::string DuplicateSql() const;
    // How many records the key holds.
    std::string CountSql() const;

    // Prepared forms of the texts above.
    sqlite3_stmt* Edge(sqlite3* db, Direction dir, bool memos);
    sqlite3_stmt* Walk(sqlite3* db, Direction dir, bool memos, size_t depth, bool inclusive,
                       bool atValue = false);
    // The index exists, so a unique key's uniqueness holds for what queries read.
    bool Indexed() const { return m_bIndexed; }
    sqlite3_stmt* Get(sqlite3* db, bool memos);
    sqlite3_stmt* Duplicate(sqlite3* db);
    sqlite3_stmt* Count(sqlite3* db);
    void ClearStatements() { m_statements.Clear(); }

private:
    struct Column {
        size_t nColumn = 0;  // in the schema
        SqliteKeyForm eForm = SqliteKeyForm::Value;
        bool bDescending = false;
        std::string sExpr;      // the indexed form of ifnull(column, blank)
        std::string sNonBlank;  // true when the column holds no blank or zero value
    };

    // Whether queries carry the OPT term.
    bool Opt() const { return m_key.IsOpt() && !m_aColumns.empty(); }
    std::string From() const;
    std::string Order(Direction dir, size_t from) const;
    std::string OptTerm() const;
    std::string Equalities(size_t count) const;
    static std::string Where(const std::vector<std::string>& terms);

    const SqliteSchema& m_schema;
    KeyDef m_key;
    std::string m_sTable;       // quoted
    std::string m_sIndex;       // unquoted
    std::string m_sPlainIndex;  // unquoted
    std::string m_sSelect;      // with memos
    std::string m_sSelectBare;  // without
    std::vector<Column> m_aColumns;
    bool m_bIndexed = false;
    SqliteStatementCache m_statements;
};

}  // namespace TavorenDrv
