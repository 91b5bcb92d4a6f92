// The locks that other sessions must see: PostgreSQL advisory locks, keyed
// by the table's oid (high 32 bits) and a slot (low 32 bits): a record
// pointer for a Hold, or one of the table-level slots below. Session locks
// die with their session, so a program that ends or crashes leaves nothing
// held. Tables on one session do not block one another through these (a
// session never conflicts with itself): TableShare guards them.
//
//   kReaders, kWriters      every opener that reads / writes holds it shared
//   kDenyRead, kDenyWrite   every opener whose sharing denies that holds it shared
//   kFileLock               Lock holds it exclusive; Hold and every write
//                           (for the statement or its transaction) shared
//
// An opener is let in when no other session holds what its access and
// sharing conflict with: a momentary exclusive try of those slots.
#pragma once

#include <cstdint>
#include <string>

#include "engine/driver/Driver.h"
#include "engine/drivers/postgresql/PostgresqlConnection.h"

namespace TavorenDrv::PostgresqlLocks {

enum Slot : int32_t {
    kReaders = -1,
    kWriters = -2,
    kDenyRead = -3,
    kDenyWrite = -4,
    kFileLock = -5
};

int64_t Key(uint32_t oid, int32_t slot);

// Takes the opener's marks; false (and nothing taken) when another session
// has the table open in a way `mode` conflicts with.
bool Admit(PostgresqlConnection& c, uint32_t oid, OpenMode mode);
void Leave(PostgresqlConnection& c, uint32_t oid, OpenMode mode);
// True when no other session has the table open.
bool Unused(PostgresqlConnection& c, uint32_t oid);

// Record holds: granted only when no other session holds the record or the
// file lock. The answer says which stood in the way.
enum class Hold : uint8_t { Granted, RecordHeld, FileLocked };
Hold TryHold(PostgresqlConnection& c, uint32_t oid, RecordPointer ptr);
void Release(PostgresqlConnection& c, uint32_t oid, RecordPointer ptr);
bool TryLockFile(PostgresqlConnection& c, uint32_t oid);
void UnlockFile(PostgresqlConnection& c, uint32_t oid);

// The condition a write statement carries: false when another session holds
// the file lock or (ptr != 0) the record. Parameters $n (file) and $n+1
// (record).
std::string WriteCheckSql(int n, bool record);

}  // namespace TavorenDrv::PostgresqlLocks
