/*
 * Compiles SQL text into a statement owned by one object, hands it over on a move, and finalizes
 * or resets it when the owner or guard goes out of scope.
 */
#include "engine/drivers/sqlite/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

#include "engine/drivers/sqlite/SqliteError.h"

namespace TavorenDrv {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) {
    const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &m_pStmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_pStmt);
        m_pStmt = nullptr;
        SqliteError::Throw(db, rc, "preparing a statement");
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_pStmt); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_pStmt(std::exchange(other.m_pStmt, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_pStmt);
        m_pStmt = std::exchange(other.m_pStmt, nullptr);
    }
    return *this;
}

// A reset keeps the bound values, so the next use has to bind each parameter whose value has
// changed.
StatementUse::~StatementUse() { sqlite3_reset(m_pStmt); }

}  // namespace TavorenDrv
