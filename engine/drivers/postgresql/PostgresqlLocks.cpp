/*
 * Builds table sharing, record holds and file locks out of PostgreSQL advisory locks. Admit places
 * shared marks that say what an opener does and denies, then briefly tries the conflicting slots
 * exclusively; Leave takes the marks away. TryHold and TryLockFile meet on the file slot, shared
 * against exclusive, and WriteCheckSql makes writes respect both. Session locks are counted by the
 * server, so each successful take needs one matching release on the same connection.
 */
#include "engine/drivers/postgresql/PostgresqlLocks.h"

#include <vector>

namespace TavorenDrv::PostgresqlLocks {

namespace {

bool DeniesRead(Sharing s) { return s == Sharing::Exclusive || s == Sharing::DenyRead; }
bool DeniesWrite(Sharing s) { return s == Sharing::Exclusive || s == Sharing::DenyWrite; }

// Leave works the marks out again from the mode, so it must be given the same mode as Admit.
std::vector<int32_t> Marks(OpenMode mode) {
    std::vector<int32_t> marks;
    if (mode.CanRead()) {
        marks.push_back(kReaders);
    }
    if (mode.CanWrite()) {
        marks.push_back(kWriters);
    }
    if (DeniesRead(mode.eSharing)) {
        marks.push_back(kDenyRead);
    }
    if (DeniesWrite(mode.eSharing)) {
        marks.push_back(kDenyWrite);
    }
    return marks;
}

// What another session's marks must not hold for `mode` to come in.
std::vector<int32_t> Conflicts(OpenMode mode) {
    std::vector<int32_t> slots;
    if (mode.CanRead()) {
        slots.push_back(kDenyRead);
    }
    if (mode.CanWrite()) {
        slots.push_back(kDenyWrite);
    }
    if (DeniesRead(mode.eSharing)) {
        slots.push_back(kReaders);
    }
    if (DeniesWrite(mode.eSharing)) {
        slots.push_back(kWriters);
    }
    return slots;
}

std::string Calls(const char* function, uint32_t oid, const std::vector<int32_t>& slots) {
    // The leading constant keeps the statement valid for an empty list and moves the first lock's
    // answer to column 1.
    std::string sql = "SELECT true";
    for (int32_t slot : slots) {
        sql += std::string(",") + function + "(" + std::to_string(Key(oid, slot)) + ")";
    }
    return sql;
}

// Tries every slot exclusively, then gives back what it got: true when all
// were free of other sessions.
bool AllFree(PostgresqlConnection& c, uint32_t oid, const std::vector<int32_t>& slots) {
    // The try does not wait. Marks of this session do not stand in its way, so only other sessions
    // count.
    const PostgresqlResult tried = c.Exec(Calls("pg_try_advisory_lock", oid, slots), "opening");
    std::vector<int32_t> got;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (tried.Text(0, static_cast<int>(i) + 1) == "t") {
            got.push_back(slots[i]);
        }
    }
    if (!got.empty()) {
        // Releases just the exclusive level; a shared mark of this session on the same slot stays.
        c.Exec(Calls("pg_advisory_unlock", oid, got), "opening");
    }
    return got.size() == slots.size();
}

}  // namespace

int64_t Key(uint32_t oid, int32_t slot) {
    // The slot goes through uint32_t because a negative one would otherwise spread its sign over
    // the oid. Oid 1 with slot -1 gives 0x1FFFFFFFF.
    return static_cast<int64_t>((static_cast<uint64_t>(oid) << 32) | static_cast<uint32_t>(slot));
}

bool Admit(PostgresqlConnection& c, uint32_t oid, OpenMode mode) {
    // Marks first, so that two sessions opening at once see each other.
    const std::vector<int32_t> marks = Marks(mode);
    c.Exec(Calls("pg_advisory_lock_shared", oid, marks), "opening");
    // Of two conflicting openers at once, both may be refused, but never both let in: the later
    // try meets the other's marks.
    if (AllFree(c, oid, Conflicts(mode))) {
        return true;
    }
    Leave(c, oid, mode);
    return false;
}

void Leave(PostgresqlConnection& c, uint32_t oid, OpenMode mode) {
    c.Exec(Calls("pg_advisory_unlock_shared", oid, Marks(mode)), "closing");
}

bool Unused(PostgresqlConnection& c, uint32_t oid) { return AllFree(c, oid, {kReaders, kWriters}); }

Hold TryHold(PostgresqlConnection& c, uint32_t oid, RecordPointer ptr) {
    PostgresqlParams params;
    params.Resize(2);
    params.SetInteger(0, Key(oid, ptr));
    params.SetInteger(1, Key(oid, kFileLock));
    // CASE tests its branches in order: 1 when the record is taken, 0 when both locks are held,
    // and 2 when the file lock refused, after the record lock has been given back.
    const PostgresqlResult r = c.Run(
        "SELECT CASE WHEN NOT pg_try_advisory_lock($1::bigint) THEN 1"
        " WHEN pg_try_advisory_lock_shared($2::bigint) THEN 0"
        " ELSE (SELECT 2 FROM pg_advisory_unlock($1::bigint)) END",
        params, "holding a record");
    const int64_t answer = r.Integer(0, 0);
    return answer == 0 ? Hold::Granted : answer == 1 ? Hold::RecordHeld : Hold::FileLocked;
}

// Gives back both locks of one granted Hold; after a refusal there is nothing to release.
void Release(PostgresqlConnection& c, uint32_t oid, RecordPointer ptr) {
    PostgresqlParams params;
    params.Resize(2);
    params.SetInteger(0, Key(oid, ptr));
    params.SetInteger(1, Key(oid, kFileLock));
    c.Run("SELECT pg_advisory_unlock($1::bigint), pg_advisory_unlock_shared($2::bigint)", params,
          "releasing a record");
}

// Fails at once while another session has a hold or an unfinished write, since those share this
// slot.
bool TryLockFile(PostgresqlConnection& c, uint32_t oid) {
    PostgresqlParams params;
    params.Resize(1);
    params.SetInteger(0, Key(oid, kFileLock));
    return c.Run("SELECT pg_try_advisory_lock($1::bigint)", params, "locking the file")
               .Text(0, 0) == "t";
}

void UnlockFile(PostgresqlConnection& c, uint32_t oid) {
    PostgresqlParams params;
    params.Resize(1);
    params.SetInteger(0, Key(oid, kFileLock));
    c.Run("SELECT pg_advisory_unlock($1::bigint)", params, "unlocking the file");
}

// Transaction locks end with the transaction, so no unlock is needed, even when only one of the
// two was obtained. With n = 3 the file key is $3 and the record key $4.
std::string WriteCheckSql(int n, bool record) {
    std::string sql = "pg_try_advisory_xact_lock_shared($" + std::to_string(n) + "::bigint)";
    if (record) {
        sql += " AND pg_try_advisory_xact_lock_shared($" + std::to_string(n + 1) + "::bigint)";
    }
    return sql;
}

}  // namespace TavorenDrv::PostgresqlLocks
