// A view run as one SQL query (ITable::PrepareView) over tables of one
// server session:
//
//   SELECT <every component's pointer, version, null map, fields (memos)>
//   FROM primary AS t0
//   JOIN / LEFT JOIN joined AS t1 ON <key columns = the parent's links> ...
//   WHERE <the primary key's OPT condition> <the filter's translatable parts>
//   ORDER BY <the primary's order> <each joined file's key order>
//
// The ON condition compares the joined key's index terms with the parent's
// linking columns, so the server seeks the key's index. The filter's parts
// that translate (PostgresqlViewTerms) go into WHERE; the rest of it, and
// the view's own order terms, are left to the engine, which applies them to
// these rows.
//
// Prepare answers null (the engine walks the joins itself) when a component
// is on another session or driver, a join is a file join, a link compares
// fields of other kinds or sizes, groups, or the strings of a NOCASE key, or
// an INNER join lies below a join that may find nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/driver/ViewQuery.h"
#include "engine/drivers/postgresql/PostgresqlViewTerms.h"

namespace TavorenDrv {

class PostgresqlTable;

class PostgresqlViewRows : public IViewRows {
public:
    static std::shared_ptr<IViewRows> Prepare(PostgresqlTable& primary, const ViewQuery& query);

    bool Filtered() const override { return m_bFiltered; }
    bool Ordered() const override { return m_bOrdered; }
    void Read(const std::function<void(const std::vector<const Row*>&)>& row) override;
    bool Current(size_t component) const override;

    const std::string& Sql() const { return m_sSql; }

private:
    struct Part {
        PostgresqlTable* pTable = nullptr;
        int nFirst = 0;  // its pointer's result column
        bool bMemos = false;
        uint64_t nStamp = 0;  // when read
    };

    PostgresqlViewRows(PostgresqlTable& primary, PostgresqlViewTerms terms)
        : m_primary(primary), m_terms(std::move(terms)) {}
    // The ON condition of key join `k`, or false when it cannot be exact.
    static bool KeyJoin(const ViewQuery& q, const std::vector<PostgresqlTable*>& tables, size_t k,
                        std::string& on);

    PostgresqlTable& m_primary;
    PostgresqlViewTerms m_terms;
    std::vector<Part> m_aParts;
    std::string m_sSql;
    bool m_bFiltered = false;
    bool m_bOrdered = false;
};

}  // namespace TavorenDrv
