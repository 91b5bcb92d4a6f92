// Prepared statements of one open table, in numbered slots, each prepared
// the first time it is asked for and kept until the table closes.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/drivers/sqlite/SqliteStatement.h"

namespace TavorenDrv {

class SqliteStatementCache {
public:
    // makeSql() gives the slot's text; it is only called to prepare it.
    template <typename MakeSql>
    sqlite3_stmt* Get(sqlite3* db, size_t slot, MakeSql&& makeSql) {
        if (slot >= m_aSlots.size()) {
            m_aSlots.resize(slot + 1);
        }
        SqliteStatement& s = m_aSlots[slot];
        if (!s) {
            s = SqliteStatement(db, makeSql());
        }
        return s.Get();
    }
    // Finalizes every statement (callers hold the connection's mutex).
    void Clear() { m_aSlots.clear(); }

private:
    std::vector<SqliteStatement> m_aSlots;
};

}  // namespace TavorenDrv
