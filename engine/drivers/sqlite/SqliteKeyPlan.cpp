/*
 * Turns one key of a table into the SQL that creates its index and the SQL that reads records in
 * its order, and hands out the prepared statements of those queries. The constructor resolves the
 * key's components to schema columns and builds each column's expression text once; index and
 * query texts are then joined from the same pieces, so that SQLite can match one with the other.
 * An edge query opens a walk, and walk queries of falling depth continue it from an anchor. The
 * texts depend on the fold form and on whether the index exists, so a change of either empties the
 * statement cache.
 */
#include "engine/drivers/sqlite/SqliteKeyPlan.h"

#include "engine/drivers/sqlite/SqliteSql.h"

namespace TavorenDrv {

namespace {

// The slot ranges must not overlap: edges take 0 to 3, gets 4 and 5, and the walks stand last
// because their number grows with the key's columns.
constexpr size_t kEdgeSlot = 0;  // + dir * 2 + memos
constexpr size_t kGetSlot = 4;   // + memos
constexpr size_t kDuplicateSlot = 6;
constexpr size_t kCountSlot = 7;
constexpr size_t kWalkSlot = 8;

// Only these flags take part when Describes compares two keys; a difference in another flag leaves
// the plan in use.
constexpr int kKeyFlags = TAV_KEY_DUP | TAV_KEY_OPT | TAV_KEY_NOCASE | TAV_KEY_PRIMARY;

// Numbers the four combinations 0 to 3: backward with memos is 2 + 1 = 3.
size_t Variant(Direction dir, bool memos) {
    return (dir == Direction::Backward ? 2 : 0) + (memos ? 1 : 0);
}

std::string Parameter(size_t n) { return "?" + std::to_string(n); }

}  // namespace

// Keeps a reference to the schema, which must therefore outlive the plan, while the key is copied,
// without its filter.
SqliteKeyPlan::SqliteKeyPlan(const SqliteSchema& schema, std::string_view table, const KeyDef& key)
    : m_schema(schema),
      m_key(key),
      m_sTable(SqliteSql::QuoteIdentifier(table)),
      m_sIndex(std::string(table) + "#" + key.Signature()),
      m_sSelect(schema.SelectList(true)),
      m_sSelectBare(schema.SelectList(false)) {
    m_key.sFilter.clear();
    for (const KeyComponent& comp : key.aComps) {
        // One component can yield several columns, or none, so parameter numbers count the columns
        // collected here, not the key's components.
        for (size_t i : schema.KeyColumnsOf(comp.nField)) {
            const SqliteColumn& c = schema.Columns()[i];
            Column k;
            k.nColumn = i;
            k.eForm = FormOf(c, key.IsNoCase());
            k.bDescending = comp.bDescending;
            k.sNonBlank = NonBlankSql(c, {});
            k.sExpr = TermSql(schema, i, k.eForm, {});
            m_aColumns.push_back(std::move(k));
        }
    }
    // Columns A and B of table T give "T#sql:A,B". The order of the columns is part of the name,
    // directions and flags are not, so keys that differ only in those share the index.
    m_sPlainIndex = std::string(table) + "#sql";
    for (size_t k = 0; k < m_aColumns.size(); ++k) {
        m_sPlainIndex += (k == 0 ? ":" : ",") + schema.Columns()[m_aColumns[k].nColumn].sName;
    }
}

// Decimal texts are tested first and whatever the flag, so they order by value in a NOCASE key
// too.
SqliteKeyForm SqliteKeyPlan::FormOf(const SqliteColumn& c, bool nocase) {
    if (c.eKind == SqliteColumnKind::DecimalText) {
        return SqliteKeyForm::Decimal;
    }
    if (c.eKind == SqliteColumnKind::Text && nocase) {
        return SqliteKeyForm::Folded;
    }
    return SqliteKeyForm::Value;
}

// The stored index text is built from this as well: a change in the wording makes existing indexes
// differ from what StoredIndexSql expects.
std::string SqliteKeyPlan::TermSql(const SqliteSchema& schema, size_t column, SqliteKeyForm form,
                                   std::string_view table) {
    const SqliteColumn& c = schema.Columns()[column];
    const std::string qualifier =
        table.empty() ? std::string() : SqliteSql::QuoteIdentifier(table) + ".";
    std::string value =
        "ifnull(" + qualifier + SqliteSql::QuoteIdentifier(c.sName) + "," + c.ZeroLiteral() + ")";
    switch (form) {
        case SqliteKeyForm::Folded:
            return SqliteKeyForms::FoldedSql(
                value, qualifier + SqliteSql::QuoteIdentifier(schema.FoldHelperName(column)));
        case SqliteKeyForm::FoldedAscii:
            return "upper(" + value + ")";
        case SqliteKeyForm::Decimal:
            return SqliteKeyForms::DecimalSql(value);
        case SqliteKeyForm::Value:
            break;
    }
    return value;
}

// A NULL column becomes its zero literal first and so counts as blank. For decimal texts '0.00'
// has no digit from 1 to 9 and is blank, while '-0.50' is not.
std::string SqliteKeyPlan::NonBlankSql(const SqliteColumn& c, std::string_view table) {
    const std::string plain =
        "ifnull(" + (table.empty() ? std::string() : SqliteSql::QuoteIdentifier(table) + ".") +
        SqliteSql::QuoteIdentifier(c.sName) + "," + c.ZeroLiteral() + ")";
    // Decimal texts hold every place: any nonzero digit makes them nonzero.
    return c.eKind == SqliteColumnKind::DecimalText ? plain + " GLOB '*[1-9]*'"
                                                    : plain + " <> " + c.ZeroLiteral();
}

// Gives an empty string when `from` is at or past the last column, so a caller must not put ORDER
// BY in front of it unseen.
std::string SqliteKeyPlan::OrderSql(std::string_view table, size_t from) const {
    std::string s;
    for (size_t i = from; i < m_aColumns.size(); ++i) {
        const Column& k = m_aColumns[i];
        s += (s.empty() ? "" : ", ") + TermSql(m_schema, k.nColumn, k.eForm, table) +
             (k.bDescending ? " DESC" : "");
    }
    return s;
}

// Builds the terms anew, because the ones kept in m_aColumns carry no table qualifier.
std::string SqliteKeyPlan::OptSql(std::string_view table) const {
    if (!Opt()) {
        return {};
    }
    std::string s = "(";
    for (size_t k = 0; k < m_aColumns.size(); ++k) {
        s += (k > 0 ? " OR " : "") + NonBlankSql(m_schema.Columns()[m_aColumns[k].nColumn], table);
    }
    return s + ")";
}

// Columns switched to FoldedAscii are left out, so the list is empty after UseAsciiFold.
std::vector<size_t> SqliteKeyPlan::FoldedColumns() const {
    std::vector<size_t> columns;
    for (const Column& k : m_aColumns) {
        if (k.eForm == SqliteKeyForm::Folded) {
            columns.push_back(k.nColumn);
        }
    }
    return columns;
}

void SqliteKeyPlan::UseAsciiFold() {
    for (Column& k : m_aColumns) {
        if (k.eForm == SqliteKeyForm::Folded) {
            k.eForm = SqliteKeyForm::FoldedAscii;
            k.sExpr = TermSql(m_schema, k.nColumn, k.eForm, {});
        }
    }
    // SetIndexed empties the cache only when the flag changes. The expressions may have changed
    // even if no index was in use, hence the second clearing.
    SetIndexed(false);
    m_statements.Clear();
}

// Components must agree in field, direction and order. The filter is not compared, as the plan
// keeps none.
bool SqliteKeyPlan::Describes(const KeyDef& key) const {
    if ((key.nFlags & kKeyFlags) != (m_key.nFlags & kKeyFlags) ||
        key.aComps.size() != m_key.aComps.size()) {
        return false;
    }
    for (size_t i = 0; i < key.aComps.size(); ++i) {
        if (key.aComps[i].nField != m_key.aComps[i].nField ||
            key.aComps[i].bDescending != m_key.aComps[i].bDescending) {
            return false;
        }
    }
    return true;
}

void SqliteKeyPlan::SetIndexed(bool indexed) {
    // An unchanged flag keeps the statements already prepared; a changed one makes them stale,
    // since their FROM clause names the index or does not.
    if (indexed != m_bIndexed) {
        m_bIndexed = indexed;
        m_statements.Clear();
    }
}

// SQLite leaves IF NOT EXISTS out of the text it keeps, so this one must not contain it.
std::string SqliteKeyPlan::StoredIndexSql() const {
    std::string s = std::string("CREATE ") + (m_key.IsUnique() ? "UNIQUE " : "") + "INDEX " +
                    SqliteSql::QuoteIdentifier(m_sIndex) + " ON " + m_sTable + " (";
    for (size_t k = 0; k < m_aColumns.size(); ++k) {
        s += (k > 0 ? ", " : "") + m_aColumns[k].sExpr + (m_aColumns[k].bDescending ? " DESC" : "");
    }
    s += ")";
    if (Opt()) {
        s += " WHERE " + OptTerm();
    }
    return s;
}

std::string SqliteKeyPlan::CreateIndexSql() const {
    const std::string stored = StoredIndexSql();
    // Must stay the same as the start of StoredIndexSql: the text is cut by this length, and any
    // difference would cut it in the wrong place.
    const std::string head =
        std::string("CREATE ") + (m_key.IsUnique() ? "UNIQUE " : "") + "INDEX ";
    return head + "IF NOT EXISTS " + stored.substr(head.size());
}

// Without UNIQUE, DESC or a WHERE clause, since it serves lookups by plain column value only;
// uniqueness and key order belong to the key's own index.
std::string SqliteKeyPlan::CreatePlainIndexSql() const {
    std::string s = "CREATE INDEX IF NOT EXISTS " + SqliteSql::QuoteIdentifier(m_sPlainIndex) +
                    " ON " + m_sTable + " (";
    for (size_t k = 0; k < m_aColumns.size(); ++k) {
        s += (k > 0 ? ", " : "") +
             SqliteSql::QuoteIdentifier(m_schema.Columns()[m_aColumns[k].nColumn].sName);
    }
    return s + ")";
}

// With INDEXED BY, SQLite refuses to prepare a statement that cannot use the index instead of
// falling back to a full scan. The flag must therefore be set only while the index exists.
std::string SqliteKeyPlan::From() const {
    return " FROM " + m_sTable +
           (m_bIndexed ? " INDEXED BY " + SqliteSql::QuoteIdentifier(m_sIndex) : "");
}

// An OPT key leaves out the records whose key columns are all blank; the
// same text stands in the index and in every query, which is how SQLite
// knows the partial index serves them.
std::string SqliteKeyPlan::OptTerm() const {
    std::string s = "(";
    for (size_t k = 0; k < m_aColumns.size(); ++k) {
        s += (k > 0 ? " OR " : "") + m_aColumns[k].sNonBlank;
    }
    return s + ")";
}

// A count of 0 gives an empty string, which Where skips.
std::string SqliteKeyPlan::Equalities(size_t count) const {
    std::string s;
    for (size_t k = 0; k < count; ++k) {
        s += (k > 0 ? " AND " : "") + m_aColumns[k].sExpr + " = " + Parameter(k + 1);
    }
    return s;
}

std::string SqliteKeyPlan::Where(const std::vector<std::string>& terms) {
    std::string s;
    for (const std::string& t : terms) {
        if (!t.empty()) {
            s += (s.empty() ? " WHERE " : " AND ") + t;
        }
    }
    return s;
}

std::string SqliteKeyPlan::Order(Direction dir, size_t from) const {
    const bool backward = dir == Direction::Backward;
    std::string s = " ORDER BY ";
    for (size_t k = from; k < m_aColumns.size(); ++k) {
        // A descending column read backward comes out ascending, so DESC stands where exactly one
        // of the two holds. Columns before `from` are fixed by equalities and need no ordering.
        s += m_aColumns[k].sExpr + (m_aColumns[k].bDescending != backward ? " DESC" : "") + ", ";
    }
    // The pointer breaks ties and follows the walk's direction alone, even after descending
    // columns.
    return s + SqliteSql::QuoteIdentifier(SqliteSql::kPointerColumn) + (backward ? " DESC" : "");
}

std::string SqliteKeyPlan::EdgeSql(Direction dir, bool memos) const {
    return "SELECT " + (memos ? m_sSelect : m_sSelectBare) + From() +
           Where({Opt() ? OptTerm() : std::string()}) + Order(dir, 0) + " LIMIT " +
           Parameter(static_cast<size_t>(LimitParameter()));
}

std::string SqliteKeyPlan::WalkSql(Direction dir, bool memos, size_t depth, bool inclusive,
                                   bool atValue) const {
    const bool backward = dir == Direction::Backward;
    std::string beyond;
    if (depth < m_aColumns.size()) {
        // Beyond means larger for an ascending column read forward or a descending one read
        // backward, else smaller. For a key (A, B descending), forward at depth 1: A = ?1 AND B <
        // ?2, ordered by B DESC and pointer, LIMIT ?4.
        const bool up = m_aColumns[depth].bDescending == backward;
        beyond = m_aColumns[depth].sExpr + (up ? " >" : " <") + (atValue ? "= " : " ") +
                 Parameter(depth + 1);
    } else {
        // All columns are equal here, so only the pointer decides; `inclusive` counts in this
        // branch alone, as `atValue` does in the other.
        beyond = SqliteSql::QuoteIdentifier(SqliteSql::kPointerColumn) + (backward ? " <" : " >") +
                 (inclusive ? "= " : " ") + Parameter(static_cast<size_t>(PointerParameter()));
    }
    return "SELECT " + (memos ? m_sSelect : m_sSelectBare) + From() +
           Where({Equalities(depth), beyond, Opt() ? OptTerm() : std::string()}) +
           Order(dir, depth) + " LIMIT " + Parameter(static_cast<size_t>(LimitParameter()));
}

// Among duplicates the lowest pointer wins, which keeps the result the same from call to call.
std::string SqliteKeyPlan::GetSql(bool memos) const {
    return "SELECT " + (memos ? m_sSelect : m_sSelectBare) + From() +
           Where({Equalities(m_aColumns.size()), Opt() ? OptTerm() : std::string()}) +
           " ORDER BY " + SqliteSql::QuoteIdentifier(SqliteSql::kPointerColumn) + " LIMIT 1";
}

// Leaves out the record's own pointer, so that a record being rewritten does not count as its own
// duplicate.
std::string SqliteKeyPlan::DuplicateSql() const {
    const std::string pointer = SqliteSql::QuoteIdentifier(SqliteSql::kPointerColumn);
    return "SELECT " + pointer + From() +
           Where({Equalities(m_aColumns.size()), Opt() ? OptTerm() : std::string(),
                  pointer + " <> " + Parameter(static_cast<size_t>(PointerParameter()))}) +
           " LIMIT 1";
}

// For an OPT key the blank records are left out; without key columns the condition drops away and
// the whole table is counted.
std::string SqliteKeyPlan::CountSql() const {
    return "SELECT count(*)" + From() + Where({Opt() ? OptTerm() : std::string()});
}

sqlite3_stmt* SqliteKeyPlan::Edge(sqlite3* db, Direction dir, bool memos) {
    return m_statements.Get(db, kEdgeSlot + Variant(dir, memos),
                            [&] { return EdgeSql(dir, memos); });
}

sqlite3_stmt* SqliteKeyPlan::Walk(sqlite3* db, Direction dir, bool memos, size_t depth,
                                  bool inclusive, bool atValue) {
    // Depth runs from 0 to n, hence the factor n + 1; a larger depth would run into another
    // variant's slots. With two columns, forward without memos, depth 2 and inclusive: 8 + ((0 * 3
    // + 2) * 2 + 1) * 2 = 18.
    const size_t slot =
        kWalkSlot +
        ((Variant(dir, memos) * (m_aColumns.size() + 1) + depth) * 2 + (inclusive ? 1 : 0)) * 2 +
        (atValue ? 1 : 0);
    return m_statements.Get(db, slot,
                            [&] { return WalkSql(dir, memos, depth, inclusive, atValue); });
}

sqlite3_stmt* SqliteKeyPlan::Get(sqlite3* db, bool memos) {
    return m_statements.Get(db, kGetSlot + (memos ? 1 : 0), [&] { return GetSql(memos); });
}

sqlite3_stmt* SqliteKeyPlan::Duplicate(sqlite3* db) {
    return m_statements.Get(db, kDuplicateSlot, [&] { return DuplicateSql(); });
}

sqlite3_stmt* SqliteKeyPlan::Count(sqlite3* db) {
    return m_statements.Get(db, kCountSlot, [&] { return CountSql(); });
}

}  // namespace TavorenDrv
