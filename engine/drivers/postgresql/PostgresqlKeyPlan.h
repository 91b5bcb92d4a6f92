// A key as the server stores and walks it.
//
// The index. One per key signature (KeyDef::Signature), named after the
// table and a hash of the signature, UNIQUE for unique keys (then on the key
// columns alone, else followed by the record pointer), partial (WHERE some
// key column is not blank) for OPT keys, DESC where the component is
// descending. The columns of declared keys are indexed as they are, so that
// `WHERE column = ...` from psql uses the index; the strings of a NOCASE key
// through translate() into upper case (the engine's ISO 8859-1 rule), and the
// columns of a dynamic index (Build), which may hold NULL, as
// coalesce(column, zero).
//
// The walk. When the order runs one way through the index (every component
// in one direction and the pointer with them, which a unique key allows
// since its values never tie), seeking after an entry is one row-value
// comparison, (k1, ..., kn, pointer) > (v1, ..., vn, p), that the index scan
// starts at. Otherwise each step reads the entries that share the first d
// values and lie beyond the anchor in column d + 1, for d = n (same values,
// a later pointer) down to 0, each one index range scan with LIMIT.
//
// Parameters: key column k binds at $k+1, the record pointer at $n+1, the
// LIMIT at $n+2 (which PostgresqlTable::Limited writes into the text).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "engine/driver/Driver.h"
#include "engine/drivers/postgresql/PostgresqlSchema.h"

namespace TavorenDrv {

class PostgresqlKeyPlan {
public:
    // `schemaPrefix` is the quoted schema and a dot, or empty.
    PostgresqlKeyPlan(const PostgresqlSchema& schema, const std::string& schemaPrefix,
                      const std::string& table, const KeyDef& key);

    // Index names start with this part of the table's name and '#'.
    static std::string IndexStem(const std::string& table);

    const KeyDef& Def() const { return m_key; }
    // Same components and flags: the plan still describes `key`.
    bool Describes(const KeyDef& key) const;
    // Unquoted, unqualified: the index lives in the table's schema.
    const std::string& IndexName() const { return m_sIndex; }
    std::string CreateIndexSql() const;
    bool HasColumns() const { return !m_aColumns.empty(); }

    size_t ColumnCount() const { return m_aColumns.size(); }
    size_t SchemaColumn(size_t k) const { return m_aColumns[k].nColumn; }
    bool Folded(size_t k) const { return m_aColumns[k].bFolded; }
    int PointerParameter() const { return static_cast<int>(m_aColumns.size()) + 1; }
    int LimitParameter() const { return static_cast<int>(m_aColumns.size()) + 2; }
    // One row-value comparison seeks (see above).
    bool Seekable() const { return m_bSeekable; }
    // Whether a walk in `dir` meets the pointers of one value from the
    // largest down: an anchor at a value under any pointer then binds the
    // largest pointer, else 0.
    bool PointerDown(Direction dir) const;

    // ---- statement texts (kept: the connection prepares them by text) ----
    // The first entries in `dir`; $1 the LIMIT.
    const std::string& EdgeSql(Direction dir, bool memos);
    // Seekable keys: the entries beyond (or at, `inclusive`) the anchor.
    const std::string& SeekSql(Direction dir, bool memos, bool inclusive);
    // The entries equal to the anchor in the first `depth` columns and
    // beyond it in the next (depth == ColumnCount(): beyond it, or at it
    // when `inclusive`, in the pointer; `atValue`: at or beyond it in that
    // column, which stands for the two steps of a seek to a value under any
    // pointer). Parameters as above: unused key columns are still numbered.
    const std::string& WalkSql(Direction dir, bool memos, size_t depth, bool inclusive,
                               bool atValue);
    // The first entry equal in every column.
    const std::string& GetSql(bool memos);
    // The pointer of an entry equal in every column under another pointer
    // ($n+1).
    const std::string& DuplicateSql();
    const std::string& CountSql();

    // SQL for queries over more tables: the key's ORDER BY terms (forward,
    // then the pointer) and its OPT condition ("" when it has none), the
    // columns qualified by `alias`.
    std::string OrderSql(const std::string& alias) const;
    std::string OptSql(const std::string& alias) const;
    // What the index holds for key column k, over the columns of `alias`.
    std::string TermSql(size_t k, const std::string& alias) const { return Term(k, alias); }
    // Schema column `column` (qualified by `alias` when given) as key
    // columns read it: the plain column where it never holds NULL for a
    // null field, else coalesce(column, zero).
    static std::string ValueSql(const PostgresqlSchema& schema, size_t column,
                                const std::string& alias);

private:
    struct Column {
        size_t nColumn = 0;  // in the schema
        bool bFolded = false;
        bool bDescending = false;
        std::string sExpr;  // what the index holds, unqualified
    };

    std::string Term(size_t k, const std::string& alias) const;
    std::string Select(bool memos) const;
    std::string Order(Direction dir) const;
    std::string OptTerm(const std::string& alias) const;
    std::string Where(std::vector<std::string> terms) const;
    template <typename Build>
    const std::string& Keep(int slot, Build build);

    const PostgresqlSchema& m_schema;
    KeyDef m_key;
    std::string m_sTable;  // qualified, quoted
    std::string m_sIndex;
    std::vector<Column> m_aColumns;
    bool m_bSeekable = false;
    std::map<int, std::string> m_sql;  // by statement slot
};

}  // namespace TavorenDrv
