/*
 * Creates the tables in an SQLite database, prepares the statements once and runs each benchmark
 * step by binding, stepping and resetting them. Rows are read into plain Customer and Line values,
 * which are then folded into a hash. The column order is shared by the insert, the selects and the
 * readers, so they have to change together. A statement is reset after each use, which ends its
 * read and lets it run again.
 */
#include "NaturalSqlite.h"

#include <sqlite3.h>

namespace TavorenWorkload {

namespace {

constexpr const char* kCustomerTable =
    " (id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT NOT NULL, code TEXT NOT NULL,"
    " qty INTEGER NOT NULL, price INTEGER NOT NULL, balance INTEGER NOT NULL,"
    " since INTEGER NOT NULL, weight REAL NOT NULL, status INTEGER NOT NULL,"
    " checked INTEGER NOT NULL, active INTEGER NOT NULL)";
// Insert binds parameters 1 to 12 and ReadCustomer reads columns 0 to 11 in this order; neither
// looks at the names.
constexpr const char* kCustomerColumns =
    "id, name, city, code, qty, price, balance, since, weight, status, checked, active";
constexpr const char* kCustomerValues = "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)";
// Also the column where the line starts in a view row: the customer fills 0 to 11, and l.id is
// column 12.
constexpr int kCustomerColumnCount = 12;

template <std::size_t N>
void ReadText(sqlite3_stmt* stmt, int column, FixedText<N>& out) {
    // The text is asked for before its length, because sqlite3_column_text may convert the value
    // and the byte count has to be that of the result. The columns are NOT NULL, so a stored row
    // gives a real pointer, valid until the next step or reset.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    out.Assign({text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))});
}

void ReadCustomer(sqlite3_stmt* stmt, int first, Customer& c) {
    c.id = sqlite3_column_int(stmt, first);
    ReadText(stmt, first + 1, c.name);
    ReadText(stmt, first + 2, c.city);
    ReadText(stmt, first + 3, c.code);
    c.qty = sqlite3_column_int(stmt, first + 4);
    c.priceCents = sqlite3_column_int64(stmt, first + 5);
    c.balanceCents = sqlite3_column_int64(stmt, first + 6);
    c.sinceDay = sqlite3_column_int(stmt, first + 7);
    c.weight = sqlite3_column_double(stmt, first + 8);
    c.status = static_cast<std::int16_t>(sqlite3_column_int(stmt, first + 9));
    c.checked = sqlite3_column_int(stmt, first + 10);
    c.active = static_cast<std::uint8_t>(sqlite3_column_int(stmt, first + 11));
}

void ReadLine(sqlite3_stmt* stmt, int first, Line& l) {
    l.id = sqlite3_column_int(stmt, first);
    l.customerId = sqlite3_column_int(stmt, first + 1);
    l.qty = static_cast<std::int16_t>(sqlite3_column_int(stmt, first + 2));
    l.amountCents = sqlite3_column_int64(stmt, first + 3);
    l.day = sqlite3_column_int(stmt, first + 4);
}

template <std::size_t N>
void BindText(sqlite3_stmt* stmt, int index, const FixedText<N>& t) {
    // SQLITE_STATIC makes SQLite keep the pointer and copy nothing, so the text has to live until
    // the statement has run. Insert steps at once while its customer is alive, and binds every
    // parameter anew for the next row.
    sqlite3_bind_text(stmt, index, t.data, t.length, SQLITE_STATIC);
}

}  // namespace

NaturalSqlite::NaturalSqlite(const std::string& path) : m_db(path) {
    const std::string customers = std::string(kCustomerColumns);
    // The tables come before the statements below, because SQLite can prepare a statement only
    // when its tables exist.
    for (const char* table : {"customer", "customer_insert"}) {
        m_db.Exec(std::string("CREATE TABLE ") + table + kCustomerTable);
        m_db.Exec(std::string("CREATE INDEX ") + table + "_name ON " + table +
                  " (name COLLATE NOCASE)");
    }
    m_db.Exec(
        "CREATE TABLE line (id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL,"
        " qty INTEGER NOT NULL, amount INTEGER NOT NULL, day INTEGER NOT NULL)");
    // The rowid ends every index entry, so this index is in (customer_id, id) order.
    m_db.Exec("CREATE INDEX line_customer ON line (customer_id)");

    const std::string insert = " (" + customers + ") VALUES " + kCustomerValues;
    m_insertCustomer = std::make_unique<Statement>(m_db, "INSERT INTO customer" + insert);
    m_insertInto = std::make_unique<Statement>(m_db, "INSERT INTO customer_insert" + insert);
    m_insertLine = std::make_unique<Statement>(
        m_db, "INSERT INTO line (id, customer_id, qty, amount, day) VALUES (?1,?2,?3,?4,?5)");
    const std::string select = "SELECT " + customers + " FROM customer";
    m_get = std::make_unique<Statement>(m_db, select + " WHERE id = ?1");
    m_scan = std::make_unique<Statement>(m_db, select + " ORDER BY id");
    m_page = std::make_unique<Statement>(
        m_db, select + " WHERE id >= ?1 ORDER BY id LIMIT " + std::to_string(kPageRows));
    m_setQty = std::make_unique<Statement>(m_db, "UPDATE customer SET qty = ?2 WHERE id = ?1");
    // The select list is the customer's columns followed by the line's, as View reads them.
    // Walking customers by id and each one's lines through line_customer already gives the order
    // asked for.
    m_view = std::make_unique<Statement>(
        m_db,
        "SELECT c.id, c.name, c.city, c.code, c.qty, c.price, c.balance, c.since, c.weight,"
        " c.status, c.checked, c.active, l.id, l.customer_id, l.qty, l.amount, l.day"
        " FROM customer AS c JOIN line AS l ON l.customer_id = c.id"
        " WHERE l.qty > 5 AND c.status < 4 ORDER BY c.id, l.id");
}

// Members are destroyed in reverse order of declaration, so the statements are gone before m_db,
// which is declared first.
NaturalSqlite::~NaturalSqlite() = default;

std::string NaturalSqlite::Plans() {
    std::string out;
    for (const Statement* s : {m_get.get(), m_scan.get(), m_page.get(), m_view.get()}) {
        out += s->Sql() + "\n" + m_db.QueryPlan(s->Sql());
    }
    return out;
}

void NaturalSqlite::Insert(Statement& insert, const Customer& c) {
    sqlite3_stmt* s = insert.Get();
    sqlite3_bind_int(s, 1, c.id);
    BindText(s, 2, c.name);
    BindText(s, 3, c.city);
    BindText(s, 4, c.code);
    sqlite3_bind_int(s, 5, c.qty);
    sqlite3_bind_int64(s, 6, c.priceCents);
    sqlite3_bind_int64(s, 7, c.balanceCents);
    sqlite3_bind_int(s, 8, c.sinceDay);
    sqlite3_bind_double(s, 9, c.weight);
    sqlite3_bind_int(s, 10, c.status);
    sqlite3_bind_int(s, 11, c.checked);
    sqlite3_bind_int(s, 12, c.active);
    insert.Step();
    // A statement that has run has to be reset before new values can be bound for the next row.
    insert.Reset();
}

void NaturalSqlite::Load(const std::vector<Customer>& customers, const std::vector<Line>& lines) {
    // One transaction for the whole load means one commit, not one per row. IMMEDIATE takes the
    // write lock at the start and not at the first insert.
    m_db.Exec("BEGIN IMMEDIATE");
    for (const Customer& c : customers) {
        Insert(*m_insertCustomer, c);
    }
    sqlite3_stmt* s = m_insertLine->Get();
    for (const Line& l : lines) {
        sqlite3_bind_int(s, 1, l.id);
        sqlite3_bind_int(s, 2, l.customerId);
        sqlite3_bind_int(s, 3, l.qty);
        sqlite3_bind_int64(s, 4, l.amountCents);
        sqlite3_bind_int(s, 5, l.day);
        m_insertLine->Step();
        m_insertLine->Reset();
    }
    m_db.Exec("COMMIT");
}

// The id is the primary key, so inserting the same customers again would fail if the earlier rows
// were still there.
void NaturalSqlite::PrepareInsert() { m_db.Exec("DELETE FROM customer_insert"); }

void NaturalSqlite::InsertAll(std::span<const Customer> rows) {
    m_db.Exec("BEGIN IMMEDIATE");
    for (const Customer& c : rows) {
        Insert(*m_insertInto, c);
    }
    m_db.Exec("COMMIT");
}

void NaturalSqlite::ReadById(std::int32_t id, Customer& c) {
    sqlite3_bind_int(m_get->Get(), 1, id);
    if (!m_get->Step()) {
        // Reset on this path as well, so that a missing id does not leave the statement unfinished
        // for the next call.
        m_get->Reset();
        throw WorkloadError("no customer " + std::to_string(id));
    }
    ReadCustomer(m_get->Get(), 0, c);
    m_get->Reset();
}

std::uint64_t NaturalSqlite::Get(std::int32_t id) {
    Customer c;
    ReadById(id, c);
    return Fold(0, c);
}

std::uint64_t NaturalSqlite::GetInTransaction(std::span<const std::int32_t> ids) {
    // A plain BEGIN takes no lock until the first read; from then on the reads see one state of
    // the database.
    m_db.Exec("BEGIN");
    std::uint64_t h = 0;
    Customer c;
    try {
        for (std::int32_t id : ids) {
            ReadById(id, c);
            h = Fold(h, c);
        }
    } catch (const WorkloadError&) {
        // SQLite does not nest transactions, so one left open would make the next BEGIN fail.
        m_db.Exec("ROLLBACK");
        throw;
    }
    m_db.Exec("COMMIT");
    return h;
}

std::uint64_t NaturalSqlite::Scan(std::size_t& rows) {
    Customer c;
    std::uint64_t h = 0;
    rows = 0;
    while (m_scan->Step()) {
        ReadCustomer(m_scan->Get(), 0, c);
        h = Fold(h, c);
        ++rows;
    }
    m_scan->Reset();
    return h;
}

std::uint64_t NaturalSqlite::Page(std::int32_t start) {
    Customer c;
    std::uint64_t h = 0;
    sqlite3_bind_int(m_page->Get(), 1, start);
    // Ends at LIMIT or when the rows run out, so a start near the last id gives a shorter page and
    // no error.
    while (m_page->Step()) {
        ReadCustomer(m_page->Get(), 0, c);
        h = Fold(h, c);
    }
    m_page->Reset();
    return h;
}

void NaturalSqlite::Update(std::int32_t id) {
    Customer c;
    ReadById(id, c);
    sqlite3_bind_int(m_setQty->Get(), 1, id);
    // The new quantity is computed here from the row just read, not in SQL: a qty of 7 is written
    // back as 8.
    sqlite3_bind_int(m_setQty->Get(), 2, c.qty + 1);
    m_setQty->Step();
    m_setQty->Reset();
}

std::uint64_t NaturalSqlite::View(std::size_t& rows) {
    Customer c;
    Line l;
    std::uint64_t h = 0;
    rows = 0;
    sqlite3_stmt* s = m_view->Get();
    while (m_view->Step()) {
        ReadCustomer(s, 0, c);
        ReadLine(s, kCustomerColumnCount, l);
        // Customer first, then line, so a customer with three matching lines is folded three
        // times.
        h = Fold(Fold(h, c), l);
        ++rows;
    }
    m_view->Reset();
    return h;
}

}  // namespace TavorenWorkload
