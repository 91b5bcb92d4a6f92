/*
 * Opens a database file, sets its journal, sync and cache, answers questions about its schema, and
 * runs the SQL transactions that transactions and batches share. Each write session starts in
 * OpenSql and ends in CloseSql, which alone change m_bOpen and m_owner. Two counters, for
 * transaction tables and batch tables, decide when that happens. The session methods rely on the
 * caller holding the connection's mutex throughout; only AwaitWriter lets go of it while it
 * sleeps.
 */
#include "engine/drivers/sqlite/SqliteConnection.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>
#include <utility>

#include "engine/core/EngineError.h"
#include "engine/drivers/sqlite/SqliteError.h"
#include "engine/drivers/sqlite/SqliteSql.h"
#include "engine/drivers/sqlite/SqliteStatement.h"

namespace TavorenDrv {

namespace {

// Why the database file would not open, told without its path. SQLite
// retries a failed open read-only, so its errno tells little; the file
// system does.
EngineError OpenFailure(const std::string& path, bool bCreate, const std::string& message) {
    // The error_code overloads keep the file system checks from throwing while a failure is being
    // described. The checks run from the directory to the file, and SQLite's own message is used
    // only when none of them explains the failure.
    std::error_code ec;
    const std::filesystem::path file(path);
    const std::filesystem::path dir =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(dir, ec)) {
        return EngineError(ErrorCode::FileNotFound,
                           "the directory of the database file does not exist");
    }
    const bool exists = std::filesystem::exists(file, ec);
    if (!exists && !bCreate) {
        return EngineError(ErrorCode::FileNotFound, "the database file does not exist");
    }
    // Making a file needs both write and search permission on its directory.
    if (!exists && access(dir.c_str(), W_OK | X_OK) != 0) {
        return EngineError(ErrorCode::AccessDenied,
                           "the directory of the database file may not be written");
    }
    if (exists && access(file.c_str(), R_OK) != 0) {
        return EngineError(ErrorCode::AccessDenied, "the database file may not be read");
    }
    return EngineError(ErrorCode::DriverFailure, "opening the database file: " + message);
}

// Bytes 18 and 19 of the header are 2 in a database in WAL mode.
bool IsWalDatabase(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char header[20] = {};
    // A file shorter than 20 bytes, such as an empty one, fails the read and counts as not WAL.
    return in.read(header, sizeof header) && header[18] == 2 && header[19] == 2;
}

// A reader of a WAL database needs its -shm and -wal files, which SQLite
// makes beside the file when they are missing; in a directory that may not be
// written it cannot, and the first read fails.
std::optional<EngineError> WalInReadOnlyDirectory(const std::string& path) {
    const std::filesystem::path file(path);
    const std::filesystem::path dir =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (!IsWalDatabase(path) || access(dir.c_str(), W_OK | X_OK) == 0) {
        return std::nullopt;
    }
    return EngineError(ErrorCode::AccessDenied,
                       "the database file is in WAL mode and its directory may not be written: "
                       "SQLite needs its -shm and -wal files beside it even to read it. Read it "
                       "from a directory that may be written, or switch it to JOURNAL=DELETE "
                       "there first");
}

SqliteJournal JournalFromPragma(std::string_view mode) {
    if (mode == "wal") return SqliteJournal::Wal;
    if (mode == "truncate") return SqliteJournal::Truncate;
    if (mode == "memory") return SqliteJournal::Memory;
    // Any mode without a case above, "delete" among them, is reported as Delete.
    return SqliteJournal::Delete;
}

std::string ColumnString(sqlite3_stmt* stmt, int i) {
    // The text is fetched before its length, because sqlite3_column_bytes counts the bytes of the
    // converted text. SQL NULL becomes an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, i))) : std::string();
}

// Runs a query with one text parameter; calls `row` for each result row.
template <typename F>
void Query(sqlite3* db, std::string_view sql, std::string_view arg, std::string_view what,
           F&& row) {
    SqliteStatement stmt(db, sql);
    StatementUse use(stmt.Get());
    if (sqlite3_bind_parameter_count(stmt.Get()) > 0) {
        // SQLITE_STATIC makes no copy: arg must stay valid until the last row has been read.
        sqlite3_bind_text(stmt.Get(), 1, arg.data(), static_cast<int>(arg.size()), SQLITE_STATIC);
    }
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt.Get())) == SQLITE_ROW) {
        row(stmt.Get());
    }
    // The loop also ends on an error, so rows may already have reached the callback when this
    // throws.
    if (rc != SQLITE_DONE) {
        SqliteError::Throw(db, rc, what);
    }
}

// The page cache of the connection, in KiB (a negative cache_size): SQLite's
// default of 2 MiB holds the upper index levels of a table of some ten
// thousand records, so a read by key in a larger one asks the operating
// system for its pages again. The cache grows only as pages are read.
constexpr int kCacheKiB = -65536;

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, bool bCreate) {
    // NOMUTEX turns off SQLite's own locking of the connection, so callers must serialize its use
    // through Mutex(). EXRESCODE makes the calls return extended result codes.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE |
                      (bCreate ? SQLITE_OPEN_CREATE : 0);
    const int rc = sqlite3_open_v2(path.c_str(), &m_pDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The message is copied before the close, as it belongs to the handle. Without a handle,
        // when SQLite could not allocate one, only the code can be described.
        const std::string message = m_pDb ? sqlite3_errmsg(m_pDb) : sqlite3_errstr(rc);
        sqlite3_close_v2(m_pDb);
        throw OpenFailure(path, bCreate, message);
    }
    // The destructor does not run for a constructor that throws, so the handle is closed by hand
    // on every failure from here on.
    try {
        m_bReadOnly = sqlite3_db_readonly(m_pDb, "main") == 1;
        // Set before the first read, so that a file locked by another process is waited for.
        UseBusyTimeout(SqliteOptions::kDefaultBusyMs);
        // The first read of the file: a file that is no database fails here.
        try {
            Exec("SELECT count(*) FROM sqlite_schema", "reading the database file");
        } catch (const EngineError&) {
            // Only a read-only connection can fail for want of the WAL files; any other error
            // passes on unchanged.
            if (auto wal = m_bReadOnly ? WalInReadOnlyDirectory(path) : std::nullopt) {
                throw *wal;
            }
            throw;
        }
        // A read-only connection cannot switch the journal, so the mode the file already has is
        // recorded.
        if (m_bReadOnly) {
            Query(m_pDb, "PRAGMA journal_mode", {}, "reading the journal mode",
                  [this](sqlite3_stmt* s) { m_eJournal = JournalFromPragma(ColumnString(s, 0)); });
        } else {
            ApplyJournal(SqliteJournal::Wal);
        }
        ApplySync(SqliteSync::Full);
        Exec("PRAGMA cache_size=" + std::to_string(kCacheKiB), "setting the page cache");
        // A private database has no file for others to open, so m_pLocks stays null.
        if (path != ":memory:") {
            m_pLocks = LockFile::Open(path + kLockFileSuffix);
        }
    } catch (...) {
        sqlite3_close_v2(m_pDb);
        throw;
    }
}

SqliteConnection::~SqliteConnection() { sqlite3_close_v2(m_pDb); }

void SqliteConnection::Exec(const std::string& sql, std::string_view what) {
    const int rc = sqlite3_exec(m_pDb, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        SqliteError::Throw(m_pDb, rc, what);
    }
}

void SqliteConnection::UseBusyTimeout(int32_t ms) {
    // m_nBusyMs starts at -1, so the first timeout is passed on even when it is 0.
    if (ms != m_nBusyMs) {
        sqlite3_busy_timeout(m_pDb, ms);
        m_nBusyMs = ms;
    }
}

void SqliteConnection::ApplyJournal(SqliteJournal j) {
    const std::string sql = "PRAGMA journal_mode=" + std::string(SqliteOptions::JournalName(j));
    // SQLite answers the mode it now uses (a private database stays MEMORY).
    Query(m_pDb, sql, {}, "setting the journal mode",
          [this](sqlite3_stmt* s) { m_eJournal = JournalFromPragma(ColumnString(s, 0)); });
}

void SqliteConnection::ApplySync(SqliteSync s) {
    Exec("PRAGMA synchronous=" + std::string(SqliteOptions::SyncName(s)), "setting SYNCHRONOUS");
    m_eSync = s;
}

void SqliteConnection::Apply(const SqliteOptions& options) {
    // Only real changes count, so options that repeat the current settings pass during a
    // transaction. A journal mode asked of a read-only connection is ignored without an error.
    const bool journal = options.eJournal && *options.eJournal != m_eJournal && !m_bReadOnly;
    const bool sync = options.eSync && *options.eSync != m_eSync;
    // Tested before either setting is touched, so a refusal leaves both as they were.
    if ((journal || sync) && m_bOpen) {
        throw EngineError(ErrorCode::FileLocked,
                          "JOURNAL and SYNCHRONOUS cannot change while a transaction is open");
    }
    if (journal) {
        ApplyJournal(*options.eJournal);
    }
    if (sync) {
        ApplySync(*options.eSync);
    }
}

bool SqliteConnection::FindTable(std::string_view table, std::string* storedName,
                                 std::string* sql) {
    // storedName and sql are written only when the table is found; otherwise they keep what the
    // caller put there.
    bool found = false;
    Query(m_pDb,
          "SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
          table, "reading the schema", [&](sqlite3_stmt* s) {
              found = true;
              if (storedName) *storedName = ColumnString(s, 0);
              if (sql) *sql = ColumnString(s, 1);
          });
    return found;
}

bool SqliteConnection::FindIndex(std::string_view index, std::string* sql) {
    bool found = false;
    Query(m_pDb, "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?1 COLLATE NOCASE",
          index, "reading the schema", [&](sqlite3_stmt* s) {
              found = true;
              if (sql) *sql = ColumnString(s, 0);
          });
    return found;
}

std::vector<SqliteStoredColumn> SqliteConnection::StoredColumns(std::string_view table) {
    std::vector<SqliteStoredColumn> columns;
    Query(m_pDb, "SELECT name, type FROM pragma_table_info(?1) ORDER BY cid", table,
          "reading the table's columns", [&](sqlite3_stmt* s) {
              columns.push_back({ColumnString(s, 0), ColumnString(s, 1)});
          });
    return columns;
}

bool SqliteConnection::HasColumn(std::string_view table, std::string_view column) {
    // Has two parameters, while Query binds one, so the statement is stepped here. One step is
    // enough: a row means yes, SQLITE_DONE means no.
    SqliteStatement stmt(m_pDb,
                         "SELECT 1 FROM pragma_table_xinfo(?1) WHERE name = ?2 COLLATE NOCASE");
    StatementUse use(stmt.Get());
    sqlite3_bind_text(stmt.Get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt.Get(), 2, column.data(), static_cast<int>(column.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(stmt.Get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        SqliteError::Throw(m_pDb, rc, "reading the table's columns");
    }
    return rc == SQLITE_ROW;
}

std::vector<SqliteConnection::StoredIndex> SqliteConnection::StoredIndexes(std::string_view table) {
    std::vector<StoredIndex> indexes;
    // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY have no SQL text and are left
    // out.
    Query(
        m_pDb,
        "SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE "
        "AND sql IS NOT NULL",
        table, "reading the table's indexes", [&](sqlite3_stmt* s) {
            indexes.push_back({ColumnString(s, 0), ColumnString(s, 1)});
        });
    return indexes;
}

void SqliteConnection::CheckSchemaVersion() {
    int version = 0;
    Query(m_pDb, "PRAGMA user_version", {}, "reading the schema version",
          [&](sqlite3_stmt* s) { version = sqlite3_column_int(s, 0); });
    // A database that was never stamped has version 0 and passes, as does any older version.
    if (version > kSqliteSchemaVersion) {
        throw EngineError(ErrorCode::DriverFailure,
                          "the database file has schema version " + std::to_string(version) +
                              ", made by a newer release of the driver; this one reads up to " +
                              std::to_string(kSqliteSchemaVersion));
    }
}

void SqliteConnection::StampSchema() {
    Exec("PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion),
         "recording the schema version");
}

TableShare& SqliteConnection::Share(std::string_view table) {
    std::string folded = SqliteSql::FoldName(table);
    auto it = m_shares.find(folded);
    if (it == m_shares.end()) {
        // The share is built in place inside the map. A std::map does not move its elements, so
        // the returned reference stays valid as other tables are added.
        it = m_shares
                 .emplace(std::piecewise_construct, std::forward_as_tuple(folded),
                          std::forward_as_tuple(m_pLocks.get(), folded))
                 .first;
    }
    return it->second;
}

void SqliteConnection::AwaitWriter(Lock& lock, Wait wait) {
    const auto self = std::this_thread::get_id();
    // The condition is tested before sleeping, so a free session, or one this thread owns, costs
    // no wait. The lock is released while sleeping and held again on return.
    if (!m_released.wait_for(lock, wait, [&] { return !m_bOpen || m_owner == self; })) {
        throw EngineError(ErrorCode::FileLocked,
                          "another thread has a transaction open on the database file");
    }
}

void SqliteConnection::OpenSql(std::string_view what) {
    // IMMEDIATE takes the write lock now, so a competing process is met here and not at the first
    // write. If it fails, the session fields stay untouched.
    Exec("BEGIN IMMEDIATE", what);
    m_bOpen = true;
    m_owner = std::this_thread::get_id();
}

// However it ends, the session is closed and waiting threads are woken before this returns or
// throws. With commit set, a normal return means the changes were committed.
void SqliteConnection::CloseSql(bool commit) {
    auto finish = [this] {
        m_bOpen = false;
        m_owner = std::thread::id();
        m_released.notify_all();
    };
    // SQLite ends a transaction by itself after some failures (a full disk,
    // an I/O error); then there is nothing left to commit.
    const bool alive = sqlite3_get_autocommit(m_pDb) == 0;
    if (commit && alive) {
        const int rc = sqlite3_exec(m_pDb, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            finish();
            return;
        }
        // Built before the ROLLBACK, which would replace the error message kept in the connection.
        EngineError failure = SqliteError::From(m_pDb, rc, "committing");
        sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
        ++m_nRollbacks;
        finish();
        throw failure;
    }
    if (alive) {
        sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    finish();
    // A commit was asked for but SQLite had already dropped the changes, so the caller must hear
    // of it. A rollback that was asked for is counted by FinishTransaction instead.
    if (commit) {
        ++m_nRollbacks;
        throw EngineError(ErrorCode::DriverFailure,
                          "SQLite rolled the transaction back after an error");
    }
}

uint64_t SqliteConnection::BeginTransaction(Lock& lock, Wait wait, int32_t busyMs) {
    // The longer of the two limits serves both waits, first for other threads and then for other
    // processes: wait 0 with busyMs 5000 gives 5000 to each.
    const Wait longest = std::max(wait, Wait(busyMs));
    AwaitWriter(lock, longest);
    // An open session without transaction tables is this thread's own batch. Waiters woken by the
    // commit cannot slip in before OpenSql, as the lock is still held.
    if (m_bOpen && m_nTransactionTables == 0) {
        // What this thread streamed before stays, whatever the transaction does.
        CloseSql(true);
    }
    if (!m_bOpen) {
        UseBusyTimeout(static_cast<int32_t>(longest.count()));
        OpenSql("starting a transaction");
    }
    // Only the first table starts a new number. A second table on the same thread joins and gets
    // the same one, so either can end the transaction for both.
    if (m_nTransactionTables++ == 0) {
        ++m_nTransaction;
    }
    return m_nTransaction;
}

void SqliteConnection::EndTransaction(uint64_t number, bool commit) {
    // Once one table has ended transaction 5, a second call with 5 finds the count at 0, or a
    // newer number, and does nothing.
    if (number == m_nTransaction && m_nTransactionTables > 0) {
        // Cleared first, so the transaction counts as ended even when the commit throws.
        m_nTransactionTables = 0;
        FinishTransaction(commit);
    }
}

void SqliteConnection::LeaveTransaction(uint64_t number) {
    // The number is compared before the count goes down, so a table of an earlier transaction
    // cannot reduce the count of the current one.
    if (number == m_nTransaction && m_nTransactionTables > 0 && --m_nTransactionTables == 0) {
        FinishTransaction(true);
    }
}

void SqliteConnection::FinishTransaction(bool commit) {
    if (!commit) {
        ++m_nRollbacks;
    }
    // Batch tables still expect an open session, so they get a new one whether the transaction was
    // committed, rolled back or failed to commit.
    auto reopen = [this] {
        if (m_nBatchTables > 0) {
            OpenSql("continuing a batch");
        }
    };
    try {
        CloseSql(commit);
    } catch (...) {
        reopen();
        throw;
    }
    reopen();
}

void SqliteConnection::BeginBatch(Lock& lock, Wait wait) {
    AwaitWriter(lock, wait);
    // Inside this thread's transaction no session is opened: the batch's writes belong to that
    // transaction and are undone with it.
    if (!m_bOpen) {
        OpenSql("starting a batch");
    }
    ++m_nBatchTables;
}

void SqliteConnection::EndBatch() {
    if (m_nBatchTables == 0) {
        return;
    }
    // While a transaction is open, its own end decides about the changes. m_bOpen can be false
    // here when reopening a session for the batch failed, and then there is nothing to commit.
    if (--m_nBatchTables == 0 && m_nTransactionTables == 0 && m_bOpen) {
        CloseSql(true);
    }
}

}  // namespace TavorenDrv
