// The workload written by hand against libpq, as a careful C programmer
// would: one connection, statements prepared once, parameters sent and
// results read in binary, so no value takes a text round trip. What the
// tables look like, and so the SQL and the column forms, is the schema's
// (PostgresSchemas.h): a C programmer's natural one, or the very schema the
// POSTGRESQL driver made.
#pragma once

#include <string>

#include "SchemaQueries.h"
#include "WorkloadSide.h"

struct pg_conn;
struct pg_result;

namespace TavorenWorkload {

class BinaryParams;

// A schema's tables, queries (SchemaQueries.h, with $n markers) and column
// forms.
struct PostgresSchema : SchemaQueries {
    void (*bindCustomer)(BinaryParams& p, const Customer& c) = nullptr;
    void (*bindLine)(BinaryParams& p, const Line& l) = nullptr;
    void (*readCustomer)(const pg_result* r, int row, int first, Customer& c) = nullptr;
    void (*readLine)(const pg_result* r, int row, int first, Line& l) = nullptr;
};

class HandWrittenPostgres : public WorkloadSide {
public:
    // Makes the schema's tables in the database the connection string names.
    HandWrittenPostgres(const std::string& conninfo, PostgresSchema schema);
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

    // The first value of the query's first row, as text; for checks.
    std::string QueryText(const std::string& sql);

private:
    void Exec(const std::string& sql);
    void Prepare(const char* name, const std::string& sql);
    // Runs a prepared statement with binary parameters and results.
    pg_result* Run(const char* name, const BinaryParams& params);
    void InsertCustomer(const char* statement, const Customer& c);
    // Runs `get` or `getForUpdate` for the id; the one row it gives.
    pg_result* RowById(const char* statement, std::int32_t id);

    pg_conn* m_pConn = nullptr;
    PostgresSchema m_schema;
};

}  // namespace TavorenWorkload
