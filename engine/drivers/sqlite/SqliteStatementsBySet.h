// Prepared statements of one open table keyed by a set of columns (a 64-bit
// mask): the few combinations of columns that a program's updates change,
// each prepared the first time and kept until the table closes. The number
// kept is bounded; a combination beyond them is not prepared, and the caller
// uses its general statement instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/drivers/sqlite/SqliteStatement.h"

namespace TavorenDrv {

class SqliteStatementsBySet {
public:
    static constexpr size_t kKept = 16;

    // makeSql() gives the set's text; it is only called to prepare it.
    // Null when the set is new and kKept others are kept already.
    template <typename MakeSql>
    sqlite3_stmt* Find(sqlite3* db, uint64_t set, MakeSql&& makeSql) {
        for (const Entry& e : m_aEntries) {
            if (e.nSet == set) {
                return e.statement.Get();
            }
        }
        if (m_aEntries.size() >= kKept) {
            return nullptr;
        }
        m_aEntries.push_back({set, SqliteStatement(db, makeSql())});
        return m_aEntries.back().statement.Get();
    }
    // Finalizes every statement (callers hold the connection's mutex).
    void Clear() { m_aEntries.clear(); }

private:
    struct Entry {
        uint64_t nSet = 0;
        SqliteStatement statement;
    };
    std::vector<Entry> m_aEntries;
};

}  // namespace TavorenDrv
