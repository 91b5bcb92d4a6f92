#include "HandWrittenPostgres.h"

#include <arpa/inet.h>
#include <libpq-fe.h>

#include <bit>
#include <cstring>

namespace TavorenWorkload {

namespace {

// PostgreSQL's binary date counts days from 2000-01-01; the workload's day
// serial counts them from 1 January of year 1 (serial 1).
constexpr std::int32_t kSerialOf2000 = 730120;
constexpr std::int64_t kMicrosPerHundredth = 10000;

// One binary parameter list, built in place with no allocation.
class Params {
public:
    template <typename T>
    void Add(T value) {
        static_assert(sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
        char* at = m_bytes + m_used;
        if constexpr (sizeof(T) == 2) {
            const auto v = htons(std::bit_cast<std::uint16_t>(value));
            std::memcpy(at, &v, 2);
        } else if constexpr (sizeof(T) == 4) {
            const auto v = htonl(std::bit_cast<std::uint32_t>(value));
            std::memcpy(at, &v, 4);
        } else {
            const auto u = std::bit_cast<std::uint64_t>(value);
            const std::uint32_t parts[2] = {htonl(static_cast<std::uint32_t>(u >> 32)),
                                            htonl(static_cast<std::uint32_t>(u))};
            std::memcpy(at, parts, 8);
        }
        Push(at, sizeof(T));
        m_used += sizeof(T);
    }
    void AddText(std::string_view s) { Push(s.data(), static_cast<int>(s.size())); }

    int Count() const { return m_count; }
    const char* const* Values() const { return m_values; }
    const int* Lengths() const { return m_lengths; }

private:
    void Push(const char* p, int n) {
        m_values[m_count] = p;
        m_lengths[m_count] = n;
        ++m_count;
    }

    char m_bytes[128] = {};
    std::size_t m_used = 0;
    const char* m_values[16] = {};
    int m_lengths[16] = {};
    int m_count = 0;
};

template <typename T>
T ReadBinary(const PGresult* r, int row, int column) {
    const char* p = PQgetvalue(r, row, column);
    if constexpr (sizeof(T) == 2) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return std::bit_cast<T>(ntohs(v));
    } else if constexpr (sizeof(T) == 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return std::bit_cast<T>(ntohl(v));
    } else {
        std::uint32_t parts[2];
        std::memcpy(parts, p, 8);
        return std::bit_cast<T>((std::uint64_t{ntohl(parts[0])} << 32) | ntohl(parts[1]));
    }
}

template <std::size_t N>
void ReadText(const PGresult* r, int row, int column, FixedText<N>& out) {
    out.Assign({PQgetvalue(r, row, column), static_cast<std::size_t>(PQgetlength(r, row, column))});
}

void ReadCustomer(const PGresult* r, int row, int first, Customer& c) {
    c.id = ReadBinary<std::int32_t>(r, row, first);
    ReadText(r, row, first + 1, c.name);
    ReadText(r, row, first + 2, c.city);
    ReadText(r, row, first + 3, c.code);
    c.qty = ReadBinary<std::int32_t>(r, row, first + 4);
    c.priceCents = ReadBinary<std::int64_t>(r, row, first + 5);
    c.balanceCents = ReadBinary<std::int64_t>(r, row, first + 6);
    c.sinceDay = ReadBinary<std::int32_t>(r, row, first + 7) + kSerialOf2000;
    c.weight = ReadBinary<double>(r, row, first + 8);
    c.status = ReadBinary<std::int16_t>(r, row, first + 9);
    c.checked = static_cast<std::int32_t>(ReadBinary<std::int64_t>(r, row, first + 10) /
                                          kMicrosPerHundredth);
    c.active = static_cast<std::uint8_t>(ReadBinary<std::int16_t>(r, row, first + 11));
}

void ReadLine(const PGresult* r, int row, int first, Line& l) {
    l.id = ReadBinary<std::int32_t>(r, row, first);
    l.customerId = ReadBinary<std::int32_t>(r, row, first + 1);
    l.qty = ReadBinary<std::int16_t>(r, row, first + 2);
    l.amountCents = ReadBinary<std::int64_t>(r, row, first + 3);
    l.day = ReadBinary<std::int32_t>(r, row, first + 4) + kSerialOf2000;
}

constexpr int kCustomerColumns = 12;
constexpr const char* kColumns =
    "id, name, city, code, qty, price, balance, since, weight, status, checked, active";

// Frees a result on every way out.
struct Result {
    PGresult* p;
    ~Result() { PQclear(p); }
};

}  // namespace

HandWrittenPostgres::HandWrittenPostgres(const std::string& conninfo, const std::string& prefix)
    : m_sPrefix(prefix) {
    m_pConn = PQconnectdb(conninfo.c_str());
    if (PQstatus(m_pConn) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(m_pConn);
        PQfinish(m_pConn);
        throw WorkloadError("PostgreSQL connection failed: " + why);
    }
    const std::string customer = prefix + "customer";
    const std::string insert = prefix + "customer_insert";
    const std::string line = prefix + "line";
    Exec("SET client_min_messages = warning");
    Exec("DROP TABLE IF EXISTS " + customer + ", " + insert + ", " + line);
    for (const std::string& table : {customer, insert}) {
        Exec("CREATE TABLE " + table +
             " (id integer PRIMARY KEY, name text NOT NULL, city text NOT NULL,"
             " code text NOT NULL, qty integer NOT NULL, price bigint NOT NULL,"
             " balance bigint NOT NULL, since date NOT NULL, weight double precision NOT NULL,"
             " status smallint NOT NULL, checked time NOT NULL, active smallint NOT NULL)");
        Exec("CREATE INDEX " + table + "_name ON " + table + " (lower(name))");
    }
    Exec("CREATE TABLE " + line +
         " (id integer PRIMARY KEY, customer_id integer NOT NULL, qty smallint NOT NULL,"
         " amount bigint NOT NULL, day date NOT NULL)");
    Exec("CREATE INDEX " + line + "_customer ON " + line + " (customer_id, id)");

    const std::string values =
        std::string(" (") + kColumns + ") VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12)";
    Prepare("insert_customer", "INSERT INTO " + customer + values, kCustomerColumns);
    Prepare("insert_into", "INSERT INTO " + insert + values, kCustomerColumns);
    Prepare("insert_line",
            "INSERT INTO " + line + " (id, customer_id, qty, amount, day) VALUES ($1,$2,$3,$4,$5)",
            5);
    const std::string select = std::string("SELECT ") + kColumns + " FROM " + customer;
    Prepare("get", select + " WHERE id = $1", 1);
    Prepare("set_qty", "UPDATE " + customer + " SET qty = $2 WHERE id = $1", 2);
    Prepare("scan", select + " ORDER BY id", 0);
    Prepare("page", select + " WHERE id >= $1 ORDER BY id LIMIT " + std::to_string(kPageRows), 1);
    Prepare("view",
            "SELECT c.id, c.name, c.city, c.code, c.qty, c.price, c.balance, c.since, c.weight,"
            " c.status, c.checked, c.active, l.id, l.customer_id, l.qty, l.amount, l.day"
            " FROM " +
                customer + " AS c JOIN " + line +
                " AS l ON l.customer_id = c.id WHERE l.qty > 5 AND c.status < 4"
                " ORDER BY c.id, l.id",
            0);
}

HandWrittenPostgres::~HandWrittenPostgres() { PQfinish(m_pConn); }

void HandWrittenPostgres::Exec(const std::string& sql) {
    const Result r{PQexec(m_pConn, sql.c_str())};
    const ExecStatusType s = PQresultStatus(r.p);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        throw WorkloadError(sql + ": " + PQerrorMessage(m_pConn));
    }
}

void HandWrittenPostgres::Prepare(const char* name, const std::string& sql, int params) {
    const Result r{PQprepare(m_pConn, name, sql.c_str(), params, nullptr)};
    if (PQresultStatus(r.p) != PGRES_COMMAND_OK) {
        throw WorkloadError(sql + ": " + PQerrorMessage(m_pConn));
    }
}

PGresult* HandWrittenPostgres::Run(const char* name, int count, const char* const* values,
                                   const int* lengths) {
    static constexpr int kBinary[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    PGresult* r = PQexecPrepared(m_pConn, name, count, values, lengths, kBinary, 1);
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        PQclear(r);
        throw WorkloadError(std::string(name) + ": " + PQerrorMessage(m_pConn));
    }
    return r;
}

void HandWrittenPostgres::InsertCustomer(const char* statement, const Customer& c) {
    Params p;
    p.Add(c.id);
    p.AddText(c.name.View());
    p.AddText(c.city.View());
    p.AddText(c.code.View());
    p.Add(c.qty);
    p.Add(c.priceCents);
    p.Add(c.balanceCents);
    p.Add(c.sinceDay - kSerialOf2000);
    p.Add(c.weight);
    p.Add(c.status);
    p.Add(std::int64_t{c.checked} * kMicrosPerHundredth);
    p.Add(std::int16_t{c.active});
    const Result r{Run(statement, p.Count(), p.Values(), p.Lengths())};
}

void HandWrittenPostgres::Load(const std::vector<Customer>& customers,
                               const std::vector<Line>& lines) {
    Exec("BEGIN");
    for (const Customer& c : customers) {
        InsertCustomer("insert_customer", c);
    }
    for (const Line& l : lines) {
        Params p;
        p.Add(l.id);
        p.Add(l.customerId);
        p.Add(l.qty);
        p.Add(l.amountCents);
        p.Add(l.day - kSerialOf2000);
        const Result r{Run("insert_line", p.Count(), p.Values(), p.Lengths())};
    }
    Exec("COMMIT");
    Exec("ANALYZE");
}

void HandWrittenPostgres::PrepareInsert() { Exec("TRUNCATE " + m_sPrefix + "customer_insert"); }

void HandWrittenPostgres::InsertAll(std::span<const Customer> rows) {
    Exec("BEGIN");
    for (const Customer& c : rows) {
        InsertCustomer("insert_into", c);
    }
    Exec("COMMIT");
}

std::uint64_t HandWrittenPostgres::ReadById(std::int32_t id, Customer& c) {
    Params p;
    p.Add(id);
    const Result r{Run("get", p.Count(), p.Values(), p.Lengths())};
    if (PQntuples(r.p) != 1) {
        throw WorkloadError("no customer " + std::to_string(id));
    }
    ReadCustomer(r.p, 0, 0, c);
    return Fold(0, c);
}

std::uint64_t HandWrittenPostgres::Get(std::int32_t id) {
    Customer c;
    return ReadById(id, c);
}

std::uint64_t HandWrittenPostgres::GetInTransaction(std::span<const std::int32_t> ids) {
    Exec("BEGIN");
    std::uint64_t h = 0;
    Customer c;
    try {
        for (std::int32_t id : ids) {
            ReadById(id, c);
            h = Fold(h, c);
        }
    } catch (const WorkloadError&) {
        Exec("ROLLBACK");
        throw;
    }
    Exec("COMMIT");
    return h;
}

std::uint64_t HandWrittenPostgres::Scan(std::size_t& rows) {
    const Result r{Run("scan", 0, nullptr, nullptr)};
    Customer c;
    std::uint64_t h = 0;
    const int n = PQntuples(r.p);
    for (int i = 0; i < n; ++i) {
        ReadCustomer(r.p, i, 0, c);
        h = Fold(h, c);
    }
    rows = static_cast<std::size_t>(n);
    return h;
}

std::uint64_t HandWrittenPostgres::Page(std::int32_t start) {
    Params p;
    p.Add(start);
    const Result r{Run("page", p.Count(), p.Values(), p.Lengths())};
    Customer c;
    std::uint64_t h = 0;
    for (int i = 0; i < PQntuples(r.p); ++i) {
        ReadCustomer(r.p, i, 0, c);
        h = Fold(h, c);
    }
    return h;
}

void HandWrittenPostgres::Update(std::int32_t id) {
    Customer c;
    ReadById(id, c);
    Params p;
    p.Add(id);
    p.Add(c.qty + 1);
    const Result r{Run("set_qty", p.Count(), p.Values(), p.Lengths())};
}

std::uint64_t HandWrittenPostgres::View(std::size_t& rows) {
    const Result r{Run("view", 0, nullptr, nullptr)};
    Customer c;
    Line l;
    std::uint64_t h = 0;
    const int n = PQntuples(r.p);
    for (int i = 0; i < n; ++i) {
        ReadCustomer(r.p, i, 0, c);
        ReadLine(r.p, i, kCustomerColumns, l);
        h = Fold(Fold(h, c), l);
    }
    rows = static_cast<std::size_t>(n);
    return h;
}

}  // namespace TavorenWorkload
