// The workload written by hand against the SQLite C API on the schema a
// C programmer would choose: an INTEGER PRIMARY KEY table with typed
// columns (money in integer cents, dates as day numbers, times in
// hundredths), a plain NOCASE index on the name, prepared statements kept
// for the run. The database has the SQLITE driver's durability: WAL with
// synchronous FULL.
#pragma once

#include <memory>
#include <string>

#include "RawSqlite.h"
#include "WorkloadSide.h"

namespace TavorenWorkload {

class NaturalSqlite : public WorkloadSide {
public:
    explicit NaturalSqlite(const std::string& path);
    ~NaturalSqlite() override;

    void Load(const std::vector<Customer>& customers, const std::vector<Line>& lines) override;
    void PrepareInsert() override;
    void InsertAll(std::span<const Customer> rows) override;
    std::uint64_t Get(std::int32_t id) override;
    std::uint64_t GetInTransaction(std::span<const std::int32_t> ids) override;
    std::uint64_t Scan(std::size_t& rows) override;
    std::uint64_t Page(std::int32_t start) override;
    void Update(std::int32_t id) override;
    std::uint64_t View(std::size_t& rows) override;

    // SQLite's plan of each query, to show that none sorts.
    std::string Plans();

private:
    using Statement = TavorenBench::RawStatement;

    void Insert(Statement& insert, const Customer& c);
    void ReadById(std::int32_t id, Customer& c);

    TavorenBench::RawDatabase m_db;
    std::unique_ptr<Statement> m_insertCustomer;
    std::unique_ptr<Statement> m_insertInto;
    std::unique_ptr<Statement> m_insertLine;
    std::unique_ptr<Statement> m_get;
    std::unique_ptr<Statement> m_scan;
    std::unique_ptr<Statement> m_page;
    std::unique_ptr<Statement> m_setQty;
    std::unique_ptr<Statement> m_view;
};

}  // namespace TavorenWorkload
