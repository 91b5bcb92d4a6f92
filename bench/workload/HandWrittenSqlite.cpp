/*
 * Runs the workload on one SQLite database through statements built once in the constructor and
 * reused. Each use follows the same cycle: bind, step, copy the columns out through the schema's
 * function pointers, then reset. The reset matters because SQLite refuses new bindings on a
 * statement that has been stepped and not reset. All bindings share one scratch buffer, so an
 * insert must finish its step before the next bind.
 */
#include "HandWrittenSqlite.h"

#include <sqlite3.h>

namespace TavorenWorkload {

HandWrittenSqlite::HandWrittenSqlite(const std::string& path, SqliteSchema schema)
    : m_db(path), m_schema(std::move(schema)) {
    for (const std::string& sql : m_schema.create) {
        m_db.Exec(sql);
    }
    // These follow the create statements because SQLite looks up table names when it compiles the
    // SQL.
    m_insertCustomer = std::make_unique<Statement>(m_db, m_schema.insertCustomer);
    m_insertInto = std::make_unique<Statement>(m_db, m_schema.insertInto);
    m_insertLine = std::make_unique<Statement>(m_db, m_schema.insertLine);
    m_get = std::make_unique<Statement>(m_db, m_schema.get);
    m_getForUpdate = std::make_unique<Statement>(m_db, m_schema.getForUpdate);
    m_update = std::make_unique<Statement>(m_db, m_schema.update);
    m_scan = std::make_unique<Statement>(m_db, m_schema.scan);
    m_page = std::make_unique<Statement>(m_db, m_schema.page);
    m_view = std::make_unique<Statement>(m_db, m_schema.view);
}

HandWrittenSqlite::~HandWrittenSqlite() = default;

void HandWrittenSqlite::ExpectNoSort() {
    for (const Statement* s :
         {m_get.get(), m_getForUpdate.get(), m_scan.get(), m_page.get(), m_view.get()}) {
        const std::string plan = m_db.QueryPlan(s->Sql());
        // SQLite's query plan names a temporary B-tree when it has to sort, for example for an
        // ORDER BY no index satisfies. Only the five reading statements are checked.
        if (plan.find("TEMP B-TREE") != std::string::npos) {
            throw WorkloadError("the query sorts: " + s->Sql() + "\n" + plan);
        }
    }
}

void HandWrittenSqlite::Insert(Statement& insert, const Customer& c) {
    // The scratch is a member, not a local of the binding function, so formatted texts are still
    // there when Step reads them.
    m_schema.bindCustomer(insert.Get(), c, m_scratch);
    insert.Step();
    insert.Reset();
}

void HandWrittenSqlite::Load(const std::vector<Customer>& customers,
                             const std::vector<Line>& lines) {
    // IMMEDIATE takes the write lock at the start instead of at the first insert, so a competing
    // writer shows up before any row is bound.
    m_db.Exec("BEGIN IMMEDIATE");
    for (const Customer& c : customers) {
        Insert(*m_insertCustomer, c);
    }
    for (const Line& l : lines) {
        m_schema.bindLine(m_insertLine->Get(), l, m_scratch);
        m_insertLine->Step();
        m_insertLine->Reset();
    }
    m_db.Exec("COMMIT");
}

void HandWrittenSqlite::PrepareInsert() { m_db.Exec(m_schema.emptyInsert); }

void HandWrittenSqlite::InsertAll(std::span<const Customer> rows) {
    m_db.Exec("BEGIN IMMEDIATE");
    for (const Customer& c : rows) {
        Insert(*m_insertInto, c);
    }
    m_db.Exec("COMMIT");
}

void HandWrittenSqlite::ReadById(std::int32_t id, Customer& c) {
    // Parameters are numbered from 1, while the columns read below are numbered from 0.
    sqlite3_bind_int(m_get->Get(), 1, id);
    if (!m_get->Step()) {
        // The reset comes before the throw so that the next lookup can bind again, and so that no
        // read is pending when GetInTransaction rolls back.
        m_get->Reset();
        throw WorkloadError("no customer " + std::to_string(id));
    }
    m_schema.readCustomer(m_get->Get(), 0, c);
    m_get->Reset();
}

std::uint64_t HandWrittenSqlite::Get(std::int32_t id) {
    Customer c;
    ReadById(id, c);
    return Fold(0, c);
}

std::uint64_t HandWrittenSqlite::GetInTransaction(std::span<const std::int32_t> ids) {
    // A plain BEGIN takes no lock yet; the first lookup starts the read, and the later ids see
    // that same snapshot.
    m_db.Exec("BEGIN");
    std::uint64_t h = 0;
    Customer c;
    try {
        for (std::int32_t id : ids) {
            ReadById(id, c);
            h = Fold(h, c);
        }
    } catch (const WorkloadError&) {
        m_db.Exec("ROLLBACK");
        throw;
    }
    m_db.Exec("COMMIT");
    return h;
}

std::uint64_t HandWrittenSqlite::Scan(std::size_t& rows) {
    Customer c;
    std::uint64_t h = 0;
    rows = 0;
    while (m_scan->Step()) {
        m_schema.readCustomer(m_scan->Get(), 0, c);
        h = Fold(h, c);
        ++rows;
    }
    // Step has returned false by now, but the statement still needs a reset before the next scan.
    m_scan->Reset();
    return h;
}

std::uint64_t HandWrittenSqlite::Page(std::int32_t start) {
    Customer c;
    std::uint64_t h = 0;
    sqlite3_bind_int(m_page->Get(), 1, start);
    while (m_page->Step()) {
        m_schema.readCustomer(m_page->Get(), 0, c);
        h = Fold(h, c);
    }
    m_page->Reset();
    return h;
}

void HandWrittenSqlite::Update(std::int32_t id) {
    sqlite3_stmt* get = m_getForUpdate->Get();
    sqlite3_bind_int(get, 1, id);
    if (!m_getForUpdate->Step()) {
        m_getForUpdate->Reset();
        throw WorkloadError("no customer " + std::to_string(id));
    }
    // Read as 64 bits, the full width of an SQLite integer key. It is the value the update binds,
    // and need not equal `id`.
    const sqlite3_int64 key = sqlite3_column_int64(get, 0);
    Customer c;
    m_schema.readCustomer(get, m_schema.forUpdateFirst, c);
    // Key and record are already copied out, so the read can be closed before the write begins. A
    // quantity of 7 is then bound as 8.
    m_getForUpdate->Reset();
    sqlite3_bind_int64(m_update->Get(), 1, key);
    sqlite3_bind_int(m_update->Get(), 2, c.qty + 1);
    m_update->Step();
    m_update->Reset();
}

std::uint64_t HandWrittenSqlite::View(std::size_t& rows) {
    Customer c;
    Line l;
    std::uint64_t h = 0;
    rows = 0;
    sqlite3_stmt* s = m_view->Get();
    while (m_view->Step()) {
        m_schema.readCustomer(s, 0, c);
        // The line's columns follow the customer's in the joined row, so they begin at
        // `customerColumns`.
        m_schema.readLine(s, m_schema.customerColumns, l);
        h = Fold(Fold(h, c), l);
        ++rows;
    }
    m_view->Reset();
    return h;
}

}  // namespace TavorenWorkload
