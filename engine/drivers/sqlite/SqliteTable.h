// One file object's open table in an SQLite database file.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/driver/Driver.h"
#include "engine/driver/ReadAhead.h"
#include "engine/drivers/sqlite/SqliteConnection.h"
#include "engine/drivers/sqlite/SqliteKeyPlan.h"
#include "engine/drivers/sqlite/SqliteRowCodec.h"
#include "engine/drivers/sqlite/SqliteSchema.h"
#include "engine/drivers/sqlite/SqliteStatementCache.h"
#include "engine/drivers/sqlite/SqliteStatementsBySet.h"
#include "engine/drivers/sqlite/SqliteTableSql.h"

namespace TavorenDrv {

class SqliteTable : public ITable {
public:
    // The table exists and matches the catalog; the caller holds the
    // connection's mutex.
    SqliteTable(std::shared_ptr<SqliteConnection> connection, std::string table,
                const Catalog& catalog, OpenMode mode, int32_t busyMs, RecordText::CodePage page);
    ~SqliteTable() override;

    bool Fetch(const KeyDef* key, Direction dir, const Anchor& anchor, const ReadOptions& opt,
               Row& out) override;
    bool GetByKey(const KeyDef& key, const uint8_t* record, const ReadOptions& opt,
                  Row& out) override;
    bool GetByPointer(RecordPointer ptr, const ReadOptions& opt, Row& out) override;
    int64_t Count(const KeyDef* key) override;
    bool WouldDuplicate(const Row& row, const KeyDef* key, RecordPointer nSelf) override;

    void Insert(Row& row) override;
    void Update(Row& row, uint64_t nExpectedVersion, bool bKeepMemos, const Row* pBefore) override;
    void Erase(RecordPointer ptr, uint64_t nExpectedVersion) override;
    void EraseAll() override;
    void Pack() override;
    void BuildIndex(const KeyDef& key) override;

    bool LockRecord(RecordPointer ptr, Wait wait) override;
    void UnlockRecord(RecordPointer ptr) override;
    void UnlockRecords() override;
    bool LockTable(Wait wait) override;
    void UnlockTable() override;

    void BeginTransaction(Wait wait) override;
    void CommitTransaction() override;
    void RollbackTransaction() override;
    void BeginBatch() override;
    void EndBatch() override;
    void SetReadAhead(int32_t nRows) override;
    std::string Send(std::string_view command) override;
    std::shared_ptr<IViewRows> PrepareView(const ViewQuery& query) override;

private:
    friend class SqliteViewRows;

    using Lock = SqliteConnection::Lock;

    enum Slot : size_t {
        kByPointer = 0,  // + memos
        kCountAll = 2,
        kInsert = 3,
        kUpdate = 4,  // + memos * 2 + checked
        kDelete = 8,  // + checked
        kDeleteAll = 10,
        kRecordEdge = 11,  // + dir * 2 + memos
        kRecordWalk = 15   // + (dir * 2 + memos) * 2 + inclusive
    };

    Lock Enter();
    // Takes the file lock for a transaction, or shares it with a file object
    // of the same transaction that has it; false when another holds it.
    bool LockForTransaction(Wait wait);
    // Moves the record just added at pointer `from` to `to`; answers `to`.
    int64_t Repoint(int64_t from, int64_t to);
    sqlite3* Db() const { return m_pConnection->Handle(); }
    Wait BusyWait() const { return Wait(m_nBusyMs); }
    uint64_t Stamp() const;
    void CheckWritable(RecordPointer ptr) const;
    void Changed();
    [[noreturn]] void WriteFailed(int rc, std::string_view what) const;
    SqliteKeyPlan& PlanFor(Lock& lock, const KeyDef& key);
    void EnsureIndex(Lock& lock, SqliteKeyPlan& plan);
    void EndTransaction(bool commit);

    void BindKey(sqlite3_stmt* stmt, const SqliteKeyPlan& plan, size_t count,
                 const uint8_t* record);
    void BindKeyOfRow(sqlite3_stmt* stmt, const SqliteKeyPlan& plan, const Row& row);
    // Steps a bound query, reading up to `limit` rows into rows[first...];
    // returns how many it read.
    size_t ReadRows(sqlite3_stmt* stmt, bool memos, std::vector<Row>& rows, size_t first,
                    size_t limit);
    size_t FillRecordOrder(Direction dir, const Anchor& anchor, bool memos, std::vector<Row>& rows,
                           size_t n);
    // `entry`: the anchor is an entry of the key, the row read last.
    size_t FillKeyOrder(SqliteKeyPlan& plan, Direction dir, const Anchor& anchor, bool entry,
                        bool memos, std::vector<Row>& rows, size_t n);
    bool ReadOne(sqlite3_stmt* stmt, const ReadOptions& opt, Row& out);
    int64_t CountWith(sqlite3_stmt* stmt);
    // Writes only the columns (and memos) in which `row` differs from
    // `before`, if the stored record is still `before`'s version; false when
    // nothing was written (another writer came first, or the set of columns
    // has no statement).
    bool UpdateChanged(Row& row, const Row& before, bool memos);
    void UpdateAll(Row& row, uint64_t nExpectedVersion, bool memos);
    // Steps an update that answers the new version; false when it matched
    // no record.
    bool StepUpdate(sqlite3_stmt* stmt, Row& row);
    bool Duplicates(SqliteKeyPlan& plan, const Row& row, RecordPointer self);
    // A view query, prepared once per text (callers hold the connection's mutex).
    sqlite3_stmt* ViewStatement(const std::string& sql);

    std::shared_ptr<SqliteConnection> m_pConnection;
    TableShare& m_share;
    std::string m_sTable;
    Catalog m_catalog;
    SqliteSchema m_schema;
    SqliteRowCodec m_codec;
    SqliteTableSql m_sql;
    OpenMode m_mode;
    int32_t m_nBusyMs;

    SqliteStatementCache m_statements;
    SqliteStatementsBySet m_changedUpdates;
    std::map<std::string, SqliteStatement> m_viewStatements;
    std::unordered_map<std::string, std::unique_ptr<SqliteKeyPlan>> m_plans;  // by key signature
    const KeyDef* m_pLastKey = nullptr;
    SqliteKeyPlan* m_pLastPlan = nullptr;
    uint64_t m_nIndexesCheckedAt =
        0;  // Rollbacks() when the plans' indexes were last known to exist
    // A rollback gives a record an earlier version back, under which the
    // caller's before row may be another content: before rows are trusted
    // only when no rollback came since the caller's last update (or since
    // the open).
    uint64_t m_nBeforeRowsSince = 0;
    std::vector<std::string> m_aKeyScratch;
    ReadAhead m_readAhead;

    bool m_bLocked = false;
    bool m_bLockedByTransaction = false;
    bool m_bInTransaction = false;
    uint64_t m_nTransaction = 0;
    bool m_bInBatch = false;
};

}  // namespace TavorenDrv
