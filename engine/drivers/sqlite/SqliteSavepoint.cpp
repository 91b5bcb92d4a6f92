/*
 * Opens a named savepoint for a schema change and closes it in Commit or, without one, in the
 * destructor.
 */
#include "engine/drivers/sqlite/SqliteSavepoint.h"

#include <sqlite3.h>

namespace TavorenDrv {

namespace {

constexpr const char* kBegin = "SAVEPOINT \"tavoren_schema\"";
constexpr const char* kRelease = "RELEASE \"tavoren_schema\"";
constexpr const char* kUndo = "ROLLBACK TO \"tavoren_schema\"";

}  // namespace

SqliteSavepoint::SqliteSavepoint(SqliteConnection& connection) : m_connection(connection) {
    m_connection.Exec(kBegin, "starting a schema change");
}

SqliteSavepoint::~SqliteSavepoint() {
    if (!m_bDone) {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE must follow
        // to take it off the stack.
        sqlite3_exec(m_connection.Handle(), kUndo, nullptr, nullptr, nullptr);
        sqlite3_exec(m_connection.Handle(), kRelease, nullptr, nullptr, nullptr);
    }
}

void SqliteSavepoint::Commit() {
    m_connection.Exec(kRelease, "finishing a schema change");
    m_bDone = true;
}

}  // namespace TavorenDrv
