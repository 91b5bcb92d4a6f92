/*
 * Runs the raw side of the benchmarks straight on the SQLite C API: it opens and configures a
 * connection, prepares and steps statements, and moves plain records in and out by column
 * position. Errors from opening, preparing, stepping and Exec surface as RawError with SQLite's
 * message. Column lists, binders and readers share one field order, so a new column must be added
 * to all three. Bound texts are borrowed, not copied, which means the record and its binder must
 * stay unchanged until the statement has finished with them.
 */
#include "RawSqlite.h"

#include <sqlite3.h>

namespace TavorenBench {

namespace {

// Reads the connection's latest error, so it must be called before any other SQLite call on that
// connection can replace the message.
[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
    throw RawError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// SQL NULL gives an empty view. The text is fetched before its byte count because fetching may
// convert the value. The view points into SQLite's memory and ends with the next step, reset or
// finalize, so callers copy or parse it at once.
std::string_view ColumnText(sqlite3_stmt* stmt, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)))
             : std::string_view();
}

// Assigning into the existing string can reuse its capacity when the same record is read into row
// after row.
void AssignText(sqlite3_stmt* stmt, int i, std::string& out) {
    const std::string_view s = ColumnText(stmt, i);
    out.assign(s.data(), s.size());
}

void BindText(sqlite3_stmt* stmt, int i, std::string_view s) {
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the characters must remain
    // in place until the parameter is bound again or the statement is finalized.
    sqlite3_bind_text(stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
}

void BindFormatted(sqlite3_stmt* stmt, int i, const char* text, std::size_t n) {
    sqlite3_bind_text(stmt, i, text, static_cast<int>(n), SQLITE_STATIC);
}

// The order here fixes the positions used by ArticleBinder::Bind and ReadArticle: Id at first,
// Active at first + 9.
constexpr std::string_view kArticleNames[] = {"Id",    "Code",   "Name",    "Category", "Price",
                                              "Stock", "Weight", "Created", "Checked",  "Active"};
constexpr std::string_view kSaleNames[] = {"Id",     "ArticleId", "Customer", "Region",
                                           "Qty",    "UnitPrice", "Amount",   "SoldOn",
                                           "SoldAt", "Status"};

// Joins the quoted names with commas, each with the alias in front if there is one: alias A gives
// A."Id",A."Code" and so on. The alias itself is not quoted.
template <std::size_t N>
std::string Columns(std::string_view alias, const std::string_view (&names)[N]) {
    std::string out;
    for (std::string_view n : names) {
        if (!out.empty()) {
            out += ',';
        }
        if (!alias.empty()) {
            out += std::string(alias) + '.';
        }
        out += Quote(n);
    }
    return out;
}

}  // namespace

// ---- connection ----------------------------------------------------------------

RawDatabase::RawDatabase(const std::string& path, bool readOnly) {
    // NOMUTEX drops SQLite's lock on the connection, so two threads must not use one RawDatabase
    // at the same time. EXRESCODE makes calls return extended result codes.
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (sqlite3_open_v2(path.c_str(), &m_pDb, flags, nullptr) != SQLITE_OK) {
        // SQLite can hand back a connection even when opening fails. The message is copied first
        // because closing frees it, and the close happens here because the destructor does not run
        // after a throwing constructor.
        const std::string message = m_pDb ? sqlite3_errmsg(m_pDb) : "out of memory";
        sqlite3_close_v2(m_pDb);
        throw RawError("opening " + path + ": " + message);
    }
    sqlite3_busy_timeout(m_pDb, kBusyTimeoutMs);
    // A negative cache_size is a size in KiB; a positive one would count pages.
    Exec("PRAGMA cache_size=-" + std::to_string(kCacheKiB));
    // A read-only connection cannot change the journal mode. For writers, FULL in WAL mode syncs
    // the log at every commit, so durable writes include the wait for the disk.
    if (!readOnly) {
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
    }
}

RawDatabase::~RawDatabase() { sqlite3_close_v2(m_pDb); }

void RawDatabase::Exec(const std::string& sql) {
    if (sqlite3_exec(m_pDb, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail(m_pDb, sql);
    }
}

std::string RawDatabase::QueryText(const std::string& sql, std::string_view arg) {
    RawStatement stmt(*this, sql);
    // The argument is used only if the statement has a parameter, so the same method serves plain
    // queries too. No row and a NULL value both come back as an empty string.
    if (sqlite3_bind_parameter_count(stmt.Get()) > 0) {
        BindText(stmt.Get(), 1, arg);
    }
    return stmt.Step() ? std::string(ColumnText(stmt.Get(), 0)) : std::string();
}

std::string RawDatabase::QueryPlan(const std::string& sql) {
    RawStatement stmt(*this, "EXPLAIN QUERY PLAN " + sql);
    std::string plan;
    while (stmt.Step()) {
        // Column 3 of EXPLAIN QUERY PLAN is the readable detail text; the columns before it are
        // numbers.
        plan += std::string(ColumnText(stmt.Get(), 3)) + "\n";
    }
    return plan;
}

std::vector<std::string> RawDatabase::SchemaOf(std::string_view table) {
    // Indexes that SQLite makes by itself have NULL sql and are left out. The ordering expression
    // is 0 for the table and 1 for the rest, so replaying the list in order creates the table
    // before its indexes.
    RawStatement stmt(*this,
                      "SELECT sql FROM sqlite_schema WHERE tbl_name = ?1 AND sql IS NOT NULL "
                      "ORDER BY type <> 'table', name");
    BindText(stmt.Get(), 1, table);
    std::vector<std::string> out;
    while (stmt.Step()) {
        out.emplace_back(ColumnText(stmt.Get(), 0));
    }
    if (out.empty()) {
        throw RawError("the driver's database has no table " + std::string(table));
    }
    return out;
}

std::string RawDatabase::PointerColumn(std::string_view table) {
    const std::string name =
        QueryText("SELECT name FROM pragma_table_info(?1) WHERE pk = 1", table);
    if (name.empty()) {
        throw RawError("the table " + std::string(table) + " has no INTEGER PRIMARY KEY");
    }
    return name;
}

// ---- statements ----------------------------------------------------------------

RawStatement::RawStatement(RawDatabase& db, const std::string& sql)
    : m_pDb(db.Handle()), m_sSql(sql) {
    // PERSISTENT tells SQLite that the statement will be kept and reused. On failure the statement
    // pointer is null, so nothing is left to finalize when this throws.
    if (sqlite3_prepare_v3(m_pDb, sql.c_str(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &m_pStmt, nullptr) != SQLITE_OK) {
        Fail(m_pDb, "preparing " + sql);
    }
}

RawStatement::~RawStatement() { sqlite3_finalize(m_pStmt); }

// True means a row is ready to read and false means the statement has finished; any other result
// throws with the SQL text.
bool RawStatement::Step() {
    const int rc = sqlite3_step(m_pStmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    Fail(m_pDb, m_sSql);
}

// Makes the statement ready to run again but keeps its bindings, so borrowed texts must still be
// valid if it is stepped without a new Bind. The returned code is ignored because it only repeats
// an error Step has already thrown.
void RawStatement::Reset() { sqlite3_reset(m_pStmt); }

// Doubles quotes inside the name, so a"b becomes "a""b" and stays one identifier.
std::string Quote(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    return out + "\"";
}

std::string ArticleColumns(std::string_view alias) { return Columns(alias, kArticleNames); }

std::string SaleColumns(std::string_view alias) { return Columns(alias, kSaleNames); }

// ---- values --------------------------------------------------------------------

void ArticleBinder::Bind(sqlite3_stmt* stmt, int first, const ArticleData& a) {
    // Uses ten consecutive parameters starting at first. SQLite numbers parameters from 1, so a
    // plain insert passes 1.
    sqlite3_bind_int(stmt, first, a.id);
    BindText(stmt, first + 1, a.code);
    BindText(stmt, first + 2, a.name);
    sqlite3_bind_int(stmt, first + 3, a.category);
    sqlite3_bind_double(stmt, first + 4, CentsValue(a.priceCents));
    sqlite3_bind_int(stmt, first + 5, a.stock);
    sqlite3_bind_double(stmt, first + 6, a.weight);
    // The text is formatted into the binder's own buffer before the bind call runs. The next Bind
    // overwrites that buffer, so one binder can serve only one pending row at a time.
    BindFormatted(stmt, first + 7, m_created, FormatDate(a.created, m_created));
    BindFormatted(stmt, first + 8, m_checked, FormatTime(a.checked, m_checked));
    sqlite3_bind_int(stmt, first + 9, a.active);
}

void SaleBinder::Bind(sqlite3_stmt* stmt, int first, const SaleData& s) {
    sqlite3_bind_int(stmt, first, s.id);
    sqlite3_bind_int(stmt, first + 1, s.articleId);
    BindText(stmt, first + 2, s.customer);
    BindText(stmt, first + 3, s.region);
    sqlite3_bind_int(stmt, first + 4, s.qty);
    sqlite3_bind_double(stmt, first + 5, CentsValue(s.unitPriceCents));
    sqlite3_bind_double(stmt, first + 6, CentsValue(s.amountCents));
    // These buffers carry the same rule as the article binder's: step the statement before binding
    // the next sale.
    BindFormatted(stmt, first + 7, m_soldOn, FormatDate(s.soldOn, m_soldOn));
    BindFormatted(stmt, first + 8, m_soldAt, FormatTime(s.soldAt, m_soldAt));
    sqlite3_bind_int(stmt, first + 9, s.status);
}

void ReadArticle(sqlite3_stmt* stmt, int first, ArticleData& out) {
    // Result columns count from 0, unlike parameters. In a joined row, first can point past
    // another record, for example 10 after ten article columns.
    out.id = sqlite3_column_int(stmt, first);
    AssignText(stmt, first + 1, out.code);
    AssignText(stmt, first + 2, out.name);
    out.category = static_cast<std::int16_t>(sqlite3_column_int(stmt, first + 3));
    // Rounding is needed because 19.99 times 100 can land just under 1999 in a double, and
    // truncation would lose a cent.
    out.priceCents = CentsOf(sqlite3_column_double(stmt, first + 4));
    out.stock = sqlite3_column_int(stmt, first + 5);
    out.weight = sqlite3_column_double(stmt, first + 6);
    out.created = ParseDate(ColumnText(stmt, first + 7));
    out.checked = ParseTime(ColumnText(stmt, first + 8));
    out.active = static_cast<std::uint8_t>(sqlite3_column_int(stmt, first + 9));
}

void ReadSale(sqlite3_stmt* stmt, int first, SaleData& out) {
    out.id = sqlite3_column_int(stmt, first);
    out.articleId = sqlite3_column_int(stmt, first + 1);
    AssignText(stmt, first + 2, out.customer);
    AssignText(stmt, first + 3, out.region);
    out.qty = static_cast<std::int16_t>(sqlite3_column_int(stmt, first + 4));
    out.unitPriceCents = CentsOf(sqlite3_column_double(stmt, first + 5));
    out.amountCents = CentsOf(sqlite3_column_double(stmt, first + 6));
    // A NULL or malformed text gives the zero date, and the time below gives 0, without an error.
    out.soldOn = ParseDate(ColumnText(stmt, first + 7));
    out.soldAt = ParseTime(ColumnText(stmt, first + 8));
    out.status = static_cast<std::uint8_t>(sqlite3_column_int(stmt, first + 9));
}

}  // namespace TavorenBench
