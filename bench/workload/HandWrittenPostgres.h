// The workload written by hand against libpq, as a careful C programmer
// would on the schema natural to PostgreSQL: an integer primary key, typed
// columns (money in bigint cents, a date, hundredths of a second as an
// integer), an index on lower(name) for the case-insensitive key, one on the
// line's (customer_id, id). Statements are prepared once; parameters go and
// results come in binary, so no value takes a text round trip.
#pragma once

#include <string>

#include "WorkloadSide.h"

struct pg_conn;
struct pg_result;

namespace TavorenWorkload {

class HandWrittenPostgres : public WorkloadSide {
public:
    // Makes its tables (dropping older ones of its own) in the database the
    // connection string names; `prefix` starts every table name.
    HandWrittenPostgres(const std::string& conninfo, const std::string& prefix);
    ~HandWrittenPostgres() override;
    HandWrittenPostgres(const HandWrittenPostgres&) = delete;
    HandWrittenPostgres& operator=(const HandWrittenPostgres&) = delete;

    void Load(const std::vector<Customer>& customers, const std::vector<Line>& lines) override;
    void PrepareInsert() override;
    void InsertAll(std::span<const Customer> rows) override;
    std::uint64_t Get(std::int32_t id) override;
    std::uint64_t GetInTransaction(std::span<const std::int32_t> ids) override;
    std::uint64_t Scan(std::size_t& rows) override;
    std::uint64_t Page(std::int32_t start) override;
    void Update(std::int32_t id) override;
    std::uint64_t View(std::size_t& rows) override;

private:
    void Exec(const std::string& sql);
    void Prepare(const char* name, const std::string& sql, int params);
    // Runs a prepared statement with binary parameters and results.
    pg_result* Run(const char* name, int count, const char* const* values, const int* lengths);
    void InsertCustomer(const char* statement, const Customer& c);
    std::uint64_t ReadById(std::int32_t id, Customer& c);

    pg_conn* m_pConn = nullptr;
    std::string m_sPrefix;
};

}  // namespace TavorenWorkload
