// The workload written by hand against the SQLite C API: prepared
// statements kept for the run, bound parameters, every column read into the
// program's flat records. What the tables look like, and so the SQL and the
// column forms, is the schema's (SqliteSchemas.h): a C programmer's natural
// one, or the very schema the SQLITE driver made. The database has the
// driver's durability: WAL with synchronous FULL.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RawSqlite.h"
#include "SchemaQueries.h"
#include "WorkloadSide.h"

struct sqlite3_stmt;

namespace TavorenWorkload {

// A schema's tables, queries (SchemaQueries.h) and column forms.
struct SqliteSchema : SchemaQueries {
    // The scratch texts of a binding live until the next Bind.
    struct Scratch {
        char text[4][32] = {};
    };
    void (*bindCustomer)(sqlite3_stmt* stmt, const Customer& c, Scratch& scratch) = nullptr;
    void (*bindLine)(sqlite3_stmt* stmt, const Line& l, Scratch& scratch) = nullptr;
    void (*readCustomer)(sqlite3_stmt* stmt, int first, Customer& c) = nullptr;
    void (*readLine)(sqlite3_stmt* stmt, int first, Line& l) = nullptr;
};

class HandWrittenSqlite : public WorkloadSide {
public:
    HandWrittenSqlite(const std::string& path, SqliteSchema schema);
    ~HandWrittenSqlite() override;

    void Load(const std::vector<Customer>& customers, const std::vector<Line>& lines) override;
    void PrepareInsert() override;
    void InsertAll(std::span<const Customer> rows) override;
    std::uint64_t Get(std::int32_t id) override;
    std::uint64_t GetInTransaction(std::span<const std::int32_t> ids) override;
    std::uint64_t Scan(std::size_t& rows) override;
    std::uint64_t Page(std::int32_t start) override;
    void Update(std::int32_t id) override;
    std::uint64_t View(std::size_t& rows) override;

    // Throws unless every read uses an index or the table's own order,
    // without a sort.
    void ExpectNoSort();
    TavorenBench::RawDatabase& Database() { return m_db; }

private:
    using Statement = TavorenBench::RawStatement;

    void Insert(Statement& insert, const Customer& c);
    void ReadById(std::int32_t id, Customer& c);

    TavorenBench::RawDatabase m_db;
    SqliteSchema m_schema;
    SqliteSchema::Scratch m_scratch;
    std::unique_ptr<Statement> m_insertCustomer;
    std::unique_ptr<Statement> m_insertInto;
    std::unique_ptr<Statement> m_insertLine;
    std::unique_ptr<Statement> m_get;
    std::unique_ptr<Statement> m_getForUpdate;
    std::unique_ptr<Statement> m_update;
    std::unique_ptr<Statement> m_scan;
    std::unique_ptr<Statement> m_page;
    std::unique_ptr<Statement> m_view;
};

}  // namespace TavorenWorkload
