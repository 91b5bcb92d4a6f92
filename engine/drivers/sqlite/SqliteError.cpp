/*
 * Turns an SQLite result code into the engine's error: the code picks the category, and the text
 * joins the driver's action to SQLite's message.
 */
#include "engine/drivers/sqlite/SqliteError.h"

#include <sqlite3.h>

#include <string>

namespace TavorenDrv::SqliteError {

namespace {

ErrorCode CodeOf(int rc) {
    // Extended codes keep the primary code in the low byte: SQLITE_CONSTRAINT_UNIQUE, 2067, gives
    // 19, SQLITE_CONSTRAINT.
    switch (rc & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ErrorCode::FileLocked;
        case SQLITE_CONSTRAINT:
            return ErrorCode::DuplicateKey;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_CANTOPEN:
            return ErrorCode::AccessDenied;
        default:
            return ErrorCode::DriverFailure;
    }
}

}  // namespace

EngineError From(sqlite3* db, int rc, std::string_view what) {
    // sqlite3_errmsg describes the handle's latest call, so From must run before another call on
    // it.
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    std::string detail(what);
    detail += ": ";
    detail += message != nullptr ? message : sqlite3_errstr(rc);
    return EngineError(CodeOf(rc), std::move(detail));
}

void Throw(sqlite3* db, int rc, std::string_view what) { throw From(db, rc, what); }

}  // namespace TavorenDrv::SqliteError
