// One database file, opened once per process and shared by every open table
// of the files stored in it: the SQLite connection, the mutex that every use
// of it takes, the tables' shares, and the write session.
//
// Write sessions. SQLite allows one writer per database file, and a
// transaction belongs to the connection, so it spans every table of the file.
// A transaction (Logout) or a batch (Stream) opens one SQL transaction (BEGIN
// IMMEDIATE) that belongs to the thread that opened it: the tables of that
// thread take part (a second table of the same file joins it), writers on
// other threads wait for its end (FileLocked after their busy timeout), and
// readers on other threads see its changes as they are made. A batch opened
// first is committed when a transaction starts, so that a rollback never
// takes back what was streamed before it; a batch that outlives the
// transaction gets a new SQL transaction.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/LockFile.h"
#include "engine/driver/Driver.h"
#include "engine/driver/TableShare.h"
#include "engine/drivers/sqlite/SqliteOptions.h"
#include "engine/drivers/sqlite/SqliteSchema.h"

struct sqlite3;

namespace TavorenDrv {

class SqliteConnection {
public:
    using Lock = std::unique_lock<std::mutex>;
    // The lock file beside the database file: holds, file locks and sharing
    // between processes (TableShare).
    static constexpr const char* kLockFileSuffix = "-locks";

    // Opens the database file at `path` (":memory:" for a private one);
    // bCreate makes a missing file. Throws FileNotFound (no such file or
    // directory), AccessDenied, DriverFailure (not a database ...).
    SqliteConnection(const std::string& path, bool bCreate);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* Handle() const { return m_pDb; }
    std::mutex& Mutex() { return m_mutex; }
    // Notified whenever a hold, a file lock or a write session ends here.
    std::condition_variable& Released() { return m_released; }
    // Calls `grant` until it answers true or `wait` has passed, sleeping on
    // Released() in between; a grant held by another process is looked at
    // again every few milliseconds, as nothing here hears of its end.
    template <typename Grant>
    bool AwaitGrant(Lock& lock, Wait wait, Grant&& grant);
    bool IsReadOnly() const { return m_bReadOnly; }

    // Runs SQL without parameters or results (texts the driver writes).
    void Exec(const std::string& sql, std::string_view what);
    void UseBusyTimeout(int32_t ms);
    // Takes the journal and synchronous settings that `options` names;
    // FileLocked while a write session is open.
    void Apply(const SqliteOptions& options);
    SqliteJournal Journal() const { return m_eJournal; }
    SqliteSync Sync() const { return m_eSync; }

    // The driver's schema version (user_version): throws DriverFailure for a
    // database that a newer release made. StampSchema records the current
    // one (callers write).
    void CheckSchemaVersion();
    void StampSchema();

    // Stored names compare as SQLite compares identifiers.
    bool FindTable(std::string_view table, std::string* storedName = nullptr,
                   std::string* sql = nullptr);
    // The index's CREATE text as sqlite_schema keeps it.
    bool FindIndex(std::string_view index, std::string* sql = nullptr);
    std::vector<SqliteStoredColumn> StoredColumns(std::string_view table);
    // Generated columns included.
    bool HasColumn(std::string_view table, std::string_view column);
    struct StoredIndex {
        std::string sName;
        std::string sSql;
    };
    std::vector<StoredIndex> StoredIndexes(std::string_view table);
    TableShare& Share(std::string_view table);

    // ---- write sessions (callers hold `lock`) ----------------------------
    // Waits until no other thread has a write session open; FileLocked when
    // one still has after `wait`.
    void AwaitWriter(Lock& lock, Wait wait);
    bool InWriteSession() const { return m_bOpen; }
    // Joins or opens the thread's transaction; returns its number.
    uint64_t BeginTransaction(Lock& lock, Wait wait, int32_t busyMs);
    // Commits or rolls back transaction `number` unless it has ended already
    // (another table of it got there first). A failed commit rolls back.
    void EndTransaction(uint64_t number, bool commit);
    // A table of transaction `number` closes: the last one commits it.
    void LeaveTransaction(uint64_t number);
    void BeginBatch(Lock& lock, Wait wait);
    void EndBatch();
    // Bumps at every rollback: what was read before it may be gone.
    uint64_t Rollbacks() const { return m_nRollbacks.load(std::memory_order_acquire); }

private:
    void OpenSql(std::string_view what);
    void CloseSql(bool commit);
    void FinishTransaction(bool commit);
    void ApplyJournal(SqliteJournal j);
    void ApplySync(SqliteSync s);

    sqlite3* m_pDb = nullptr;
    bool m_bReadOnly = false;
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::unique_ptr<LockFile> m_pLocks;          // null: no other process shares the database
    std::map<std::string, TableShare> m_shares;  // by ASCII-folded name
    SqliteJournal m_eJournal = SqliteJournal::Delete;
    SqliteSync m_eSync = SqliteSync::Full;
    int32_t m_nBusyMs = -1;

    std::thread::id m_owner;  // thread of the open write session
    bool m_bOpen = false;     // an SQL transaction is open
    int32_t m_nTransactionTables = 0;
    int32_t m_nBatchTables = 0;
    uint64_t m_nTransaction = 0;  // number of the current (or last) transaction
    std::atomic<uint64_t> m_nRollbacks{0};
};

template <typename Grant>
bool SqliteConnection::AwaitGrant(Lock& lock, Wait wait, Grant&& grant) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::microseconds(200);
    while (!grant()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        m_released.wait_for(lock,
                            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    return true;
}

}  // namespace TavorenDrv
