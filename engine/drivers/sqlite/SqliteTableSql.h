// Statement texts of one table that no key takes part in: record order,
// reads by pointer, counting and every write. Parameters of the writes: the
// field columns from 1 in schema order, then the memos (when they take
// part), then the pointer and the expected version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/driver/Driver.h"
#include "engine/drivers/sqlite/SqliteSchema.h"

namespace TavorenDrv {

class SqliteTableSql {
public:
    SqliteTableSql(const SqliteSchema& schema, std::string_view table);

    // Record order after (or at, when `inclusive`) pointer ?1; LIMIT ?2.
    std::string Walk(Direction dir, bool memos, bool inclusive) const;
    std::string Edge(Direction dir, bool memos) const;
    std::string ByPointer(bool memos) const;
    std::string CountAll() const;
    std::string Insert() const;
    // Answers the new version (RETURNING); no row when nothing matched.
    std::string Update(bool memos, bool checked) const;
    // An update of only the columns `changed` names (bit i: column i, then
    // the memos after the columns), always checked.
    std::string UpdateChanged(uint64_t changed) const;
    std::string Delete(bool checked) const;
    // Gives record ?2 the pointer ?1.
    std::string Repoint() const;
    std::string DeleteAll() const;

private:
    // Sets the first `columns` columns (memos after the fields) that
    // sets(i) names, each from the next parameter.
    template <typename Sets>
    std::string UpdateOf(size_t columns, Sets&& sets, bool checked) const;

    const SqliteSchema& m_schema;
    std::string m_sTable;    // quoted
    std::string m_sPointer;  // quoted
    std::string m_sVersion;  // quoted
};

}  // namespace TavorenDrv
