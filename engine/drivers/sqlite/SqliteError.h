// What a failed SQLite call becomes for the engine. The detail text says what
// the driver was doing and carries SQLite's own message; it never names the
// database file, whose path comes from OWNER.
#pragma once

#include <string_view>

#include "engine/core/EngineError.h"

struct sqlite3;

namespace TavorenDrv::SqliteError {

// SQLITE_BUSY and SQLITE_LOCKED: FileLocked (another connection or process
// holds the database); a constraint: DuplicateKey; SQLITE_READONLY and
// SQLITE_PERM: AccessDenied; SQLITE_CANTOPEN: AccessDenied (the file or its
// journal cannot be opened); anything else: DriverFailure.
EngineError From(sqlite3* db, int rc, std::string_view what);
[[noreturn]] void Throw(sqlite3* db, int rc, std::string_view what);

}  // namespace TavorenDrv::SqliteError
