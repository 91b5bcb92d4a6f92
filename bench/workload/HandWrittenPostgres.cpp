/*
 * Runs the workload over one libpq connection. The constructor connects, creates the tables and
 * prepares the named statements; after that each operation binds binary parameters, calls Run, and
 * lets the schema's function pointers turn result columns into flat records. Reads fold those
 * records into a hash, so the values are really consumed. A PGresult returned by Run or RowById
 * belongs to the caller, who wraps it in Result at once.
 */
#include "HandWrittenPostgres.h"

#include <libpq-fe.h>

#include "PostgresBinary.h"

namespace TavorenWorkload {

namespace {

// Frees a result on every way out.
struct Result {
    // The struct can be copied, but a copy would clear the same result twice, so build it in place
    // from the call that returns the pointer.
    PGresult* p;
    ~Result() { PQclear(p); }
};

}  // namespace

HandWrittenPostgres::HandWrittenPostgres(const std::string& conninfo, PostgresSchema schema)
    : m_schema(std::move(schema)) {
    m_pConn = PQconnectdb(conninfo.c_str());
    if (PQstatus(m_pConn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it. A
        // failed connection still has to be finished.
        const std::string why = PQerrorMessage(m_pConn);
        PQfinish(m_pConn);
        throw WorkloadError("PostgreSQL connection failed: " + why);
    }
    // Silences notices from the schema statements, which libpq would otherwise print to stderr.
    Exec("SET client_min_messages = warning");
    for (const std::string& sql : m_schema.create) {
        Exec(sql);
    }
    // Preparing comes after the create statements because the server resolves table and column
    // names when it parses a statement. The names given here are the ones the methods below pass
    // to Run.
    Prepare("insert_customer", m_schema.insertCustomer);
    Prepare("insert_into", m_schema.insertInto);
    Prepare("insert_line", m_schema.insertLine);
    Prepare("get", m_schema.get);
    Prepare("get_for_update", m_schema.getForUpdate);
    Prepare("set_qty", m_schema.update);
    Prepare("scan", m_schema.scan);
    Prepare("page", m_schema.page);
    Prepare("view", m_schema.view);
}

HandWrittenPostgres::~HandWrittenPostgres() { PQfinish(m_pConn); }

void HandWrittenPostgres::Exec(const std::string& sql) {
    const Result r{PQexec(m_pConn, sql.c_str())};
    const ExecStatusType s = PQresultStatus(r.p);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        throw WorkloadError(sql + ": " + PQerrorMessage(m_pConn));
    }
}

std::string HandWrittenPostgres::QueryText(const std::string& sql) {
    const Result r{PQexec(m_pConn, sql.c_str())};
    if (PQresultStatus(r.p) != PGRES_TUPLES_OK || PQntuples(r.p) < 1) {
        throw WorkloadError(sql + ": " + PQerrorMessage(m_pConn));
    }
    // The returned pointer lies inside the result, so the text is copied into the string before
    // `r` clears it. An SQL NULL comes out as an empty string.
    return PQgetvalue(r.p, 0, 0);
}

void HandWrittenPostgres::Prepare(const char* name, const std::string& sql) {
    // No parameter types are given, so the server infers them from the SQL. The binary values
    // bound later must have exactly the widths of those inferred types.
    const Result r{PQprepare(m_pConn, name, sql.c_str(), 0, nullptr)};
    if (PQresultStatus(r.p) != PGRES_COMMAND_OK) {
        throw WorkloadError(sql + ": " + PQerrorMessage(m_pConn));
    }
}

PGresult* HandWrittenPostgres::Run(const char* name, const BinaryParams& params) {
    // One format flag per parameter, 1 meaning binary. Sixteen is therefore the most a statement
    // may bind without a longer array.
    static constexpr int kBinary[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    PGresult* r = PQexecPrepared(m_pConn, name, params.Count(), params.Values(), params.Lengths(),
                                 kBinary, 1);
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        PQclear(r);
        throw WorkloadError(std::string(name) + ": " + PQerrorMessage(m_pConn));
    }
    return r;
}

void HandWrittenPostgres::InsertCustomer(const char* statement, const Customer& c) {
    BinaryParams p;
    m_schema.bindCustomer(p, c);
    const Result r{Run(statement, p)};
}

void HandWrittenPostgres::Load(const std::vector<Customer>& customers,
                               const std::vector<Line>& lines) {
    Exec("BEGIN");
    for (const Customer& c : customers) {
        InsertCustomer("insert_customer", c);
    }
    for (const Line& l : lines) {
        BinaryParams p;
        m_schema.bindLine(p, l);
        const Result r{Run("insert_line", p)};
    }
    Exec("COMMIT");
    // Refreshes the planner's statistics, which would otherwise not yet reflect the rows just
    // loaded.
    Exec("ANALYZE");
}

void HandWrittenPostgres::PrepareInsert() { Exec(m_schema.emptyInsert); }

void HandWrittenPostgres::InsertAll(std::span<const Customer> rows) {
    Exec("BEGIN");
    for (const Customer& c : rows) {
        InsertCustomer("insert_into", c);
    }
    Exec("COMMIT");
}

PGresult* HandWrittenPostgres::RowById(const char* statement, std::int32_t id) {
    BinaryParams p;
    p.Add(id);
    PGresult* r = Run(statement, p);
    // Anything but exactly one row counts as a missing customer, and the result is cleared here
    // because the caller never receives it.
    if (PQntuples(r) != 1) {
        PQclear(r);
        throw WorkloadError("no customer " + std::to_string(id));
    }
    return r;
}

std::uint64_t HandWrittenPostgres::Get(std::int32_t id) {
    const Result r{RowById("get", id)};
    Customer c;
    m_schema.readCustomer(r.p, 0, 0, c);
    return Fold(0, c);
}

std::uint64_t HandWrittenPostgres::GetInTransaction(std::span<const std::int32_t> ids) {
    Exec("BEGIN");
    std::uint64_t h = 0;
    Customer c;
    try {
        for (std::int32_t id : ids) {
            const Result r{RowById("get", id)};
            m_schema.readCustomer(r.p, 0, 0, c);
            h = Fold(h, c);
        }
    } catch (const WorkloadError&) {
        // A missing id or a failed statement leaves the transaction open, so it is ended before
        // the error goes on; otherwise later calls on this connection would run inside it.
        Exec("ROLLBACK");
        throw;
    }
    Exec("COMMIT");
    return h;
}

std::uint64_t HandWrittenPostgres::Scan(std::size_t& rows) {
    const Result r{Run("scan", {})};
    Customer c;
    std::uint64_t h = 0;
    // libpq has already buffered the whole result at this point, so the row count is known before
    // the first row is read.
    const int n = PQntuples(r.p);
    for (int i = 0; i < n; ++i) {
        m_schema.readCustomer(r.p, i, 0, c);
        h = Fold(h, c);
    }
    rows = static_cast<std::size_t>(n);
    return h;
}

std::uint64_t HandWrittenPostgres::Page(std::int32_t start) {
    BinaryParams p;
    p.Add(start);
    const Result r{Run("page", p)};
    Customer c;
    std::uint64_t h = 0;
    for (int i = 0; i < PQntuples(r.p); ++i) {
        m_schema.readCustomer(r.p, i, 0, c);
        h = Fold(h, c);
    }
    return h;
}

void HandWrittenPostgres::Update(std::int32_t id) {
    std::int32_t key = 0;
    Customer c;
    {
        const Result r{RowById("get_for_update", id)};
        // Column 0 holds the key the update statement looks up, and the customer's columns start
        // at `forUpdateFirst`. A quantity of 7 is sent back as 8.
        key = ReadBinary<std::int32_t>(r.p, 0, 0);
        m_schema.readCustomer(r.p, 0, m_schema.forUpdateFirst, c);
    }
    BinaryParams p;
    p.Add(key);
    p.Add(c.qty + 1);
    const Result r{Run("set_qty", p)};
}

std::uint64_t HandWrittenPostgres::View(std::size_t& rows) {
    const Result r{Run("view", {})};
    Customer c;
    Line l;
    std::uint64_t h = 0;
    const int n = PQntuples(r.p);
    for (int i = 0; i < n; ++i) {
        m_schema.readCustomer(r.p, i, 0, c);
        // Each row holds the customer's columns, then the line's, so the line starts at
        // `customerColumns`. Folding the customer first matches the order the container and SQLite
        // versions use.
        m_schema.readLine(r.p, i, m_schema.customerColumns, l);
        h = Fold(Fold(h, c), l);
    }
    rows = static_cast<std::size_t>(n);
    return h;
}

}  // namespace TavorenWorkload
