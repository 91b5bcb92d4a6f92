// A view run as one SQL query (ITable::PrepareView) over tables of one
// database file:
//
//   SELECT <every component's pointer, version, fields (and memos)>
//   FROM primary AS t0
//   CROSS JOIN / LEFT JOIN joined AS t1 ON <key join or join expression> ...
//   WHERE <the filter's translatable AND terms> <inner joins below outer ones>
//   ORDER BY <order terms> <the primary's order> <each joined file's order>
//
// A key join compares the key's index forms of the joined table's columns
// with the same forms of the parent's linking columns, so it reads the
// index. INNER joins are CROSS JOINs: SQLite then keeps the tables in the
// view's order, which is the order the rows are wanted in, and sorts
// nothing. An INNER join below a join that may find nothing becomes a LEFT
// JOIN with a condition that drops the rows where the parent has a record
// and it has none, which is the engine's rule. Every value from the view's
// expressions is a bound parameter (SqliteViewTerms); names are quoted.
//
// The view is not run this way (Prepare answers null) when a component is
// in another database file or driver, a key join links fields the SQL cannot
// compare exactly as the engine does (other kinds or sizes, groups, arrays,
// a NOCASE key whose parent has no fold helper), or a join expression does
// not translate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/driver/ViewQuery.h"
#include "engine/drivers/sqlite/SqliteViewTerms.h"

namespace TavorenDrv {

class SqliteConnection;
class SqliteTable;
class TableShare;

class SqliteViewRows : public IViewRows {
public:
    static std::shared_ptr<IViewRows> Prepare(SqliteTable& primary, const ViewQuery& query);

    bool Filtered() const override { return m_bFiltered; }
    bool Ordered() const override { return m_bOrdered; }
    void Read(const std::function<void(const std::vector<const Row*>&)>& row) override;
    bool Current(size_t component) const override;

    const std::string& Sql() const { return m_sSql; }

private:
    struct Part {
        SqliteTable* pTable = nullptr;
        TableShare* pShare = nullptr;
        int nFirst = 0;  // its pointer's result column
        bool bMemos = false;
        uint64_t nStamp = 0;  // when read
    };

    SqliteViewRows(SqliteTable& primary, std::vector<SqliteViewTerms::Source> sources);

    std::shared_ptr<SqliteConnection> m_pConnection;
    SqliteTable& m_primary;
    std::vector<Part> m_aParts;
    SqliteViewTerms m_terms;
    std::string m_sSql;
    bool m_bFiltered = false;
    bool m_bOrdered = false;
};

}  // namespace TavorenDrv
