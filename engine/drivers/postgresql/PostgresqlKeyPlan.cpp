/*
 * Turns a key definition into the SQL that creates its index and walks, seeks, reads and counts
 * its entries. The constructor resolves the key's components into schema columns, fixes the
 * expression the index holds for each, and decides whether one row comparison can seek. The
 * statement builders then join Select, Where and Order around those same expressions, so that
 * queries match the index text. Each finished text stays in m_sql under a slot number, which must
 * therefore differ whenever the text would.
 */
#include "engine/drivers/postgresql/PostgresqlKeyPlan.h"

#include <cstdint>

#include "engine/core/Text.h"
#include "engine/drivers/postgresql/PostgresqlText.h"

namespace TavorenDrv {

namespace {

// The flags Describes compares; a difference in other flags does not make a plan stale.
constexpr int kKeyFlags = TAV_KEY_DUP | TAV_KEY_OPT | TAV_KEY_NOCASE | TAV_KEY_PRIMARY;
// PostgreSQL cuts longer names, which would lose digits of the hash at the end of an index name.
constexpr size_t kMaxIdentifier = 63;  // bytes of a server identifier

// Statement slots: kind * 64 + variant.
enum Kind : int { kEdge = 0, kSeek = 1, kGet = 2, kDuplicate = 3, kCount = 4, kWalk = 5 };

// Gives 0 to 3, so callers can multiply it by 2 or 4 and add their own bits while staying below
// the 64 slots of a kind.
int Variant(Direction dir, bool memos) {
    return (dir == Direction::Backward ? 2 : 0) + (memos ? 1 : 0);
}

std::string Parameter(size_t n) { return "$" + std::to_string(n); }

// A stable 64-bit hash (FNV-1a): index names must not change between builds.
std::string Hash(std::string_view s) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s) {
        h = (h ^ c) * 1099511628211ULL;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    // Sixteen digits of four bits hold the whole hash. They are filled from the right, lowest bits
    // first, so leading zeros stay and the length is fixed, as IndexStem counts on.
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) {
        out[static_cast<size_t>(i)] = kHex[h & 15];
    }
    return out;
}

// The blank or zero value of a column, as an SQL literal of its type.
std::string ZeroLiteral(const std::string& type) {
    if (type == "text") {
        return "''";
    }
    // Timestamps must be tested before the "time" prefix below, which they also match. '-infinity'
    // sorts before every real date, so blank dates come first in an ascending key.
    if (type == "date" || type.rfind("timestamp", 0) == 0) {
        return "'-infinity'";
    }
    if (type.rfind("time", 0) == 0) {
        return "'00:00:00'";
    }
    return "'0'";
}

// The letters the engine upper-cases, and their upper-case forms.
std::string FoldableLetters() {
    std::string latin1;
    // Starts at 1 because PostgreSQL text cannot hold a zero byte.
    for (int c = 1; c < 256; ++c) {
        if (Text::Upper(static_cast<unsigned char>(c)) != c) {
            latin1 += static_cast<char>(c);
        }
    }
    return latin1;
}

std::string Utf8(std::string_view latin1) {
    std::string utf8;
    PostgresqlText::AppendUtf8(latin1, utf8);
    return utf8;
}

// translate(value, lower, upper): the engine's NOCASE fold in one call.
std::string FoldSql(const std::string& value) {
    // Built once, on first use. The text starts at the comma after the value and closes the call,
    // so FoldSql only puts the value in front. translate() pairs characters by position, so both
    // lists must keep the same letters in the same order. Unlike upper(), its result does not
    // depend on the database's collation.
    static const std::string kFold = [] {
        const std::string letters = FoldableLetters();
        return ",'" + Utf8(letters) + "','" + Utf8(Text::Upper(letters)) + "')";
    }();
    return "translate(" + value + kFold;
}

}  // namespace

// Keeps a reference to `schema`, which must outlive the plan, but its own copy of the key.
PostgresqlKeyPlan::PostgresqlKeyPlan(const PostgresqlSchema& schema,
                                     const std::string& schemaPrefix, const std::string& table,
                                     const KeyDef& key)
    : m_schema(schema), m_key(key), m_sTable(schemaPrefix + PostgresqlSchema::Quote(table)) {
    m_key.sFilter.clear();
    m_sIndex = IndexStem(table) + Hash(key.Signature());
    bool oneWay = true;
    for (const KeyComponent& comp : key.aComps) {
        // One component may yield several key columns, so column numbers and ColumnCount() count
        // schema columns, not components. All columns of a component share its direction.
        for (size_t i : schema.KeyColumnsOf(comp.nField)) {
            Column k;
            k.nColumn = i;
            k.bFolded = key.IsNoCase() && schema.ColumnType(i) == "text";
            k.bDescending = comp.bDescending;
            const std::string value = ValueSql(schema, i, {});
            k.sExpr = k.bFolded ? FoldSql(value) : value;
            // Each column is compared with the first: a single one in the other direction makes
            // the walk go by WalkSql's steps.
            oneWay = oneWay && (m_aColumns.empty() || m_aColumns[0].bDescending == k.bDescending);
            m_aColumns.push_back(std::move(k));
        }
    }
    const bool descending = !m_aColumns.empty() && m_aColumns[0].bDescending;
    // A non-unique index ends in the pointer, ascending. With descending columns before it the
    // order would be mixed, as in (a DESC, pointer), which no single row comparison can follow.
    m_bSeekable = oneWay && (key.IsUnique() || !descending);
}

std::string PostgresqlKeyPlan::ValueSql(const PostgresqlSchema& schema, size_t column,
                                        const std::string& alias) {
    const std::string quoted = (alias.empty() ? "" : PostgresqlSchema::Quote(alias) + ".") +
                               PostgresqlSchema::Quote(schema.ColumnName(column));
    // Without coalesce a NULL would make comparisons neither true nor false, and the walk would
    // miss the row. A nullable text column "a" becomes coalesce("a",'').
    return schema.KeyRead(column)
               ? quoted
               : "coalesce(" + quoted + "," + ZeroLiteral(schema.ColumnType(column)) + ")";
}

std::string PostgresqlKeyPlan::IndexStem(const std::string& table) {
    // Room for '#' and the 16 digits of the hash.
    return table.substr(0, kMaxIdentifier - 17) + "#";
}

bool PostgresqlKeyPlan::Describes(const KeyDef& key) const {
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

std::string PostgresqlKeyPlan::Term(size_t k, const std::string& alias) const {
    if (alias.empty()) {
        return m_aColumns[k].sExpr;
    }
    // The same expression over the qualified column.
    const std::string quoted = PostgresqlSchema::Quote(m_schema.ColumnName(m_aColumns[k].nColumn));
    std::string expr = m_aColumns[k].sExpr;
    // The column name is found at its first occurrence, since only function names and parentheses
    // come before it. With alias t, coalesce("a",'') becomes coalesce("t"."a",'').
    const size_t at = expr.find(quoted);
    expr.replace(at, quoted.size(), PostgresqlSchema::Quote(alias) + "." + quoted);
    return expr;
}

std::string PostgresqlKeyPlan::CreateIndexSql() const {
    std::string s = std::string("CREATE ") + (m_key.IsUnique() ? "UNIQUE " : "") +
                    "INDEX IF NOT EXISTS " + PostgresqlSchema::Quote(m_sIndex) + " ON " + m_sTable +
                    " (";
    for (size_t k = 0; k < m_aColumns.size(); ++k) {
        const std::string& e = m_aColumns[k].sExpr;
        // An expression needs parentheses of its own in an index.
        s += (k ? "," : "") + (e[0] == '"' ? e : "(" + e + ")") +
             (m_aColumns[k].bDescending ? " DESC" : "");
    }
    // The pointer gives equal values a fixed order. In a unique index it would make every entry
    // distinct and let duplicates in.
    if (!m_key.IsUnique()) {
        s += "," + PostgresqlSchema::Quote(PostgresqlSchema::kPointerColumn);
    }
    s += ")";
    const std::string opt = OptTerm({});
    return opt.empty() ? s : s + " WHERE " + opt;
}

// Joins the columns with OR, so a row drops out only when all of its key columns are NULL or zero.
// A text "a" and an integer "b" give (coalesce("a",'')<>'' OR coalesce("b",'0')<>'0').
std::string PostgresqlKeyPlan::OptTerm(const std::string& alias) const {
    if (!m_key.IsOpt() || m_aColumns.empty()) {
        return {};
    }
    std::string s = "(";
    for (size_t k = 0; k < m_aColumns.size(); ++k) {
        const size_t c = m_aColumns[k].nColumn;
        const std::string quoted = (alias.empty() ? "" : PostgresqlSchema::Quote(alias) + ".") +
                                   PostgresqlSchema::Quote(m_schema.ColumnName(c));
        const std::string zero = ZeroLiteral(m_schema.ColumnType(c));
        s += (k ? " OR " : "") + ("coalesce(" + quoted + "," + zero + ")<>" + zero);
    }
    return s + ")";
}

std::string PostgresqlKeyPlan::OptSql(const std::string& alias) const { return OptTerm(alias); }

std::string PostgresqlKeyPlan::Select(bool memos) const {
    return "SELECT " + m_schema.SelectList(memos) + " FROM " + m_sTable;
}

// Adds the OPT condition to every query in the words CreateIndexSql uses. The server can use a
// partial index only when the query implies its condition, and blank rows must stay out of the
// key's results anyway.
std::string PostgresqlKeyPlan::Where(std::vector<std::string> terms) const {
    const std::string opt = OptTerm({});
    if (!opt.empty()) {
        terms.push_back(opt);
    }
    std::string s;
    for (const std::string& t : terms) {
        s += (s.empty() ? " WHERE " : " AND ") + t;
    }
    return s;
}

std::string PostgresqlKeyPlan::Order(Direction dir) const {
    const bool back = dir == Direction::Backward;
    std::string s = " ORDER BY ";
    for (size_t k = 0; k < m_aColumns.size(); ++k) {
        // Walking backward flips each column: a descending one is then read ascending.
        s += Term(k, {}) + (m_aColumns[k].bDescending != back ? " DESC," : ",");
    }
    // Every term ends in a comma, so the last one is removed here; otherwise the pointer follows
    // it. A unique key of mixed directions also ends in the pointer.
    if (m_bSeekable && m_key.IsUnique() && !m_aColumns.empty()) {
        // A unique key's values never tie: its index alone gives the order.
        s.pop_back();
        return s;
    }
    return s + PostgresqlSchema::Quote(PostgresqlSchema::kPointerColumn) + (back ? " DESC" : "");
}

std::string PostgresqlKeyPlan::OrderSql(const std::string& alias) const {
    std::string s;
    for (size_t k = 0; k < m_aColumns.size(); ++k) {
        s += Term(k, alias) + (m_aColumns[k].bDescending ? " DESC," : ",");
    }
    return s + PostgresqlSchema::Quote(alias) + "." +
           PostgresqlSchema::Quote(PostgresqlSchema::kPointerColumn);
}

// Calls `build` only when the slot is empty. A std::map does not move its elements, so references
// handed out earlier stay valid as more texts are added.
template <typename Build>
const std::string& PostgresqlKeyPlan::Keep(int slot, Build build) {
    auto it = m_sql.find(slot);
    if (it == m_sql.end()) {
        it = m_sql.emplace(slot, build()).first;
    }
    return it->second;
}

// Must agree with SeekSql and Order. For a unique descending key walked forward, the seek asks for
// (k, pointer) < (v, p), so only the largest p lets in the entries at v itself.
bool PostgresqlKeyPlan::PointerDown(Direction dir) const {
    const bool back = dir == Direction::Backward;
    return m_bSeekable && m_key.IsUnique() && !m_aColumns.empty()
               ? m_aColumns[0].bDescending != back
               : back;
}

const std::string& PostgresqlKeyPlan::EdgeSql(Direction dir, bool memos) {
    return Keep(kEdge * 64 + Variant(dir, memos),
                [&] { return Select(memos) + Where({}) + Order(dir) + " LIMIT $1"; });
}

// For two ascending columns walked forward this gives ("a","b",pointer)>($1,$2,$3) with LIMIT $4.
// Row values compare from left to right, so the pointer decides only between equal key values.
// Call it only for seekable keys with at least one column.
const std::string& PostgresqlKeyPlan::SeekSql(Direction dir, bool memos, bool inclusive) {
    return Keep(kSeek * 64 + Variant(dir, memos) * 2 + (inclusive ? 1 : 0), [&] {
        // The whole order runs one way: down when the key descends, against
        // it backward.
        const bool down = m_aColumns[0].bDescending != (dir == Direction::Backward);
        // Seekable keys are either unique or ascending: the pointer runs with the rest.
        std::string left = "(";
        std::string right = "(";
        for (size_t k = 0; k < m_aColumns.size(); ++k) {
            left += Term(k, {}) + ",";
            right += Parameter(k + 1) + ",";
        }
        left += PostgresqlSchema::Quote(PostgresqlSchema::kPointerColumn) + ")";
        right += Parameter(m_aColumns.size() + 1) + ")";
        const std::string op = std::string(down ? "<" : ">") + (inclusive ? "=" : "");
        return Select(memos) + Where({left + op + right}) + Order(dir) + " LIMIT " +
               Parameter(m_aColumns.size() + 2);
    });
}

const std::string& PostgresqlKeyPlan::WalkSql(Direction dir, bool memos, size_t depth,
                                              bool inclusive, bool atValue) {
    // The kind is multiplied by 64 twice to make room for the depth, which puts these slots above
    // those of all other kinds. The low part reaches 15 at most.
    const int slot = kWalk * 64 * 64 + static_cast<int>(depth) * 64 + Variant(dir, memos) * 4 +
                     (inclusive ? 2 : 0) + (atValue ? 1 : 0);
    return Keep(slot, [&] {
        const bool back = dir == Direction::Backward;
        std::vector<std::string> terms;
        // With three ascending columns, depth 1 walked forward gives "a"=$1 AND "b">$2, then the
        // checks that only mention $3 and $4, and LIMIT $5.
        for (size_t k = 0; k < depth && k < m_aColumns.size(); ++k) {
            terms.push_back(Term(k, {}) + "=" + Parameter(k + 1));
        }
        if (depth < m_aColumns.size()) {
            const bool down = m_aColumns[depth].bDescending != back;
            terms.push_back(Term(depth, {}) + (down ? "<" : ">") + (atValue ? "=" : "") +
                            Parameter(depth + 1));
        } else {
            // At full depth only the pointer is left to compare, so `inclusive` counts here and
            // `atValue` does not; at smaller depths it is the reverse.
            terms.push_back(PostgresqlSchema::Quote(PostgresqlSchema::kPointerColumn) +
                            (back ? "<" : ">") + (inclusive ? "=" : "") +
                            Parameter(m_aColumns.size() + 1));
        }
        // Every parameter must appear for the server to know its type.
        for (size_t k = depth + 1; k < m_aColumns.size(); ++k) {
            // These checks also filter: a parameter bound as NULL would leave no rows, so unused
            // key values and the pointer still need a value.
            terms.push_back(Parameter(k + 1) + "::text IS NOT NULL");
        }
        if (depth < m_aColumns.size()) {
            terms.push_back(Parameter(m_aColumns.size() + 1) + "::integer IS NOT NULL");
        }
        return Select(memos) + Where(terms) + Order(dir) + " LIMIT " +
               Parameter(m_aColumns.size() + 2);
    });
}

// Among equal values of a non-unique key, the forward order returns the lowest pointer. The
// parameters are compared as bound, so the value for a folded column must already be in upper
// case.
const std::string& PostgresqlKeyPlan::GetSql(bool memos) {
    return Keep(kGet * 64 + (memos ? 1 : 0), [&] {
        std::vector<std::string> terms;
        for (size_t k = 0; k < m_aColumns.size(); ++k) {
            terms.push_back(Term(k, {}) + "=" + Parameter(k + 1));
        }
        return Select(memos) + Where(terms) + Order(Direction::Forward) + " LIMIT 1";
    });
}

const std::string& PostgresqlKeyPlan::DuplicateSql() {
    return Keep(kDuplicate * 64, [&] {
        std::vector<std::string> terms;
        for (size_t k = 0; k < m_aColumns.size(); ++k) {
            terms.push_back(Term(k, {}) + "=" + Parameter(k + 1));
        }
        // Leaves out the record's own entry, so a record being rewritten is not its own duplicate.
        // Through Where, blank values of an OPT key never count as duplicates.
        terms.push_back(PostgresqlSchema::Quote(PostgresqlSchema::kPointerColumn) + "<>" +
                        Parameter(m_aColumns.size() + 1));
        return "SELECT " + PostgresqlSchema::Quote(PostgresqlSchema::kPointerColumn) + " FROM " +
               m_sTable + Where(terms) + " LIMIT 1";
    });
}

// Counts the key's entries, which for an OPT key can be fewer than the table's rows.
const std::string& PostgresqlKeyPlan::CountSql() {
    return Keep(kCount * 64, [&] { return "SELECT count(*) FROM " + m_sTable + Where({}); });
}

}  // namespace TavorenDrv
