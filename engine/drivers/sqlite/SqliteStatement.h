// A prepared statement that lives as long as the open table that uses it,
// and the guard that resets it after each use: a statement left active would
// keep its read transaction open and hold back the commit of autocommit
// writes on the shared connection.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace TavorenDrv {

class SqliteStatement {
public:
    SqliteStatement() = default;
    // Throws EngineError (DriverFailure for a statement SQLite rejects).
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    sqlite3_stmt* Get() const { return m_pStmt; }
    explicit operator bool() const { return m_pStmt != nullptr; }

private:
    sqlite3_stmt* m_pStmt = nullptr;
};

class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* stmt) : m_pStmt(stmt) {}
    ~StatementUse();
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

    sqlite3_stmt* Get() const { return m_pStmt; }

private:
    sqlite3_stmt* m_pStmt;
};

}  // namespace TavorenDrv
