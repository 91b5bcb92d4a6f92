// Makes a group of schema changes all-or-nothing, inside or outside a
// transaction of the connection: SAVEPOINT on construction, RELEASE on
// Commit, ROLLBACK TO when it goes out of scope uncommitted.
#pragma once

#include <string>

#include "engine/drivers/sqlite/SqliteConnection.h"

namespace TavorenDrv {

class SqliteSavepoint {
public:
    explicit SqliteSavepoint(SqliteConnection& connection);
    ~SqliteSavepoint();
    SqliteSavepoint(const SqliteSavepoint&) = delete;
    SqliteSavepoint& operator=(const SqliteSavepoint&) = delete;

    void Commit();

private:
    SqliteConnection& m_connection;
    bool m_bDone = false;
};

}  // namespace TavorenDrv
