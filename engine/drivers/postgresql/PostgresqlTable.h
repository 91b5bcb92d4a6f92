// One file object's open table on a PostgreSQL server.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/driver/Driver.h"
#include "engine/driver/ReadAhead.h"
#include "engine/drivers/postgresql/PostgresqlConnection.h"
#include "engine/drivers/postgresql/PostgresqlKeyPlan.h"
#include "engine/drivers/postgresql/PostgresqlOptions.h"
#include "engine/drivers/postgresql/PostgresqlRowCodec.h"
#include "engine/drivers/postgresql/PostgresqlSchema.h"

namespace TavorenDrv {

// Where a stored table lives: its quoted parts and its oid.
struct PostgresqlTableName {
    std::string sSchema;  // unquoted; empty: the session's search path
    std::string sTable;   // unquoted
    uint32_t nOid = 0;

    // "schema"."table", or "table".
    std::string Qualified() const;
    // "schema". or empty.
    std::string SchemaPrefix() const;
    // schema.table as error texts name it.
    std::string Display() const;
};

class PostgresqlTable : public ITable {
public:
    // The table exists and matches the catalog; the caller holds the
    // connection's mutex. Throws FileInUse when another opener's access and
    // sharing conflict with `mode`.
    PostgresqlTable(std::shared_ptr<PostgresqlConnection> connection, PostgresqlTableName name,
                    const Catalog& catalog, OpenMode mode, const PostgresqlOptions& options);
    ~PostgresqlTable() override;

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
    friend class PostgresqlViewRows;

    using Lock = PostgresqlConnection::Lock;

    Lock Enter();
    uint64_t Stamp() const;
    void CheckWritable(RecordPointer ptr) const;
    // The thread of the transaction this table is in (none outside one): the
    // file lock a partner of it took does not keep this table out.
    std::thread::id Transaction() const {
        return m_bInTransaction ? std::this_thread::get_id() : std::thread::id();
    }
    // Takes the file lock for a transaction, or shares it with a file object
    // of the same transaction that has it; false when another holds it.
    bool LockForTransaction(Wait wait);
    // Gives back this table's hold of `ptr`, if it has one.
    void DropHold(RecordPointer ptr);
    // Polls `attempt` (under the connection's mutex) until it succeeds or
    // `wait` has passed.
    template <typename Attempt>
    bool Retry(Lock& lock, Wait wait, Attempt attempt);
    PostgresqlKeyPlan& PlanFor(const KeyDef& key);
    void EnsureIndex(const PostgresqlKeyPlan& plan);
    void BindKey(const PostgresqlKeyPlan& plan, size_t count, const uint8_t* record);
    void BindKeyOfRow(const PostgresqlKeyPlan& plan, const Row& row);
    // `sql`, whose last parameter is its LIMIT, with that LIMIT written in
    // as `rows` (the parameter dropped): the server plans a statement whose
    // LIMIT it cannot see anew at every execution, one it can see once.
    const std::string& Limited(const std::string& sql, size_t rows);
    // Reads every row of `result` into rows[first...]; returns how many.
    size_t ReadRows(const PostgresqlResult& result, bool memos, std::vector<Row>& rows,
                    size_t first);
    // Binds the statement that reads up to `n` rows from `anchor` on in the
    // order of `plan` (record order when null) and answers it; null when
    // the key's walk takes several statements (its parameters are bound).
    const std::string* BindBatch(PostgresqlKeyPlan* plan, Direction dir, const Anchor& anchor,
                                 bool memos, size_t n);
    size_t FillBatch(PostgresqlKeyPlan* plan, const ReadAhead::Order& order, const Anchor& anchor,
                     bool entry, std::vector<Row>& rows, size_t n);
    // Decodes a batch of one statement, sending the next one ahead when the
    // walk has gone far enough.
    size_t ReadBatch(const PostgresqlResult& result, PostgresqlKeyPlan* plan,
                     const ReadAhead::Order& order, bool entry, std::vector<Row>& rows, size_t n);
    // The batch sent ahead, when it is the one asked for (else empty).
    PostgresqlResult TakeAhead(const ReadAhead::Order& order, const Anchor& anchor, size_t n);
    // Sends the read of the `n` rows after `last` in `order`, to be taken
    // when the walk gets there (outside transactions only).
    void SendAhead(PostgresqlKeyPlan* plan, const ReadAhead::Order& order, const Row& last,
                   size_t n);
    bool ReadOne(const PostgresqlResult& result, const ReadOptions& opt, Row& out);
    // Why an insert stored nothing: the file lock of another program, else
    // a duplicate key (`duplicate` the detail).
    [[noreturn]] void InsertRefused(const std::string& duplicate);
    // In a stream: the next record pointer of a block taken ahead from the
    // identity, and the insert queued without waiting for its answer.
    RecordPointer ReservePointer();
    void InsertQueued(Row& row);
    // Ends the stream's queued writes: when the server refused any, the
    // stream is rolled back and its error thrown.
    void SettleStream();
    // Why a checked write touched no row: the error it throws.
    [[noreturn]] void WriteRefused(RecordPointer ptr, uint64_t nExpectedVersion);
    void EndTransaction(bool commit);
    std::string What(std::string_view action) const;

    std::shared_ptr<PostgresqlConnection> m_pConnection;
    TableShare& m_share;
    PostgresqlTableName m_name;
    std::string m_sTable;  // qualified, quoted
    Catalog m_catalog;
    PostgresqlSchema m_schema;
    PostgresqlRowCodec m_codec;
    OpenMode m_mode;
    PostgresqlOptions m_options;
    PostgresqlParams m_params;
    // What the ordinary requests are doing, as their errors say it: made
    // once, so that a request builds no text.
    std::string m_sReading;
    std::string m_sAdding;
    std::string m_sChanging;
    std::string m_sDeleting;

    std::string m_sInsert[2];     // with, without the check of the file lock
    std::string m_sStreamInsert;  // with the record pointer, queued
    std::string m_sReserve;
    std::string m_sUpdate[2];  // without, with memos
    std::string m_sDelete;
    std::string m_sCount;
    std::string m_sByPointer[2];
    std::string m_sRecordEdge[4];     // dir * 2 + memos
    std::string m_sRecordWalk[4][2];  // [dir * 2 + memos][inclusive]

    std::unordered_map<std::string, std::unique_ptr<PostgresqlKeyPlan>> m_plans;  // by signature
    // Limited's statements, by the text they stand for (which the plans and
    // this table keep in place) and their LIMIT.
    std::map<std::pair<const std::string*, size_t>, std::string> m_limited;
    const KeyDef* m_pLastKey = nullptr;
    PostgresqlKeyPlan* m_pLastPlan = nullptr;
    ReadAhead m_readAhead;
    // The batch this table sent ahead: what it reads (after nAfter).
    struct Ahead {
        uint64_t nTicket = 0;
        ReadAhead::Order order;
        RecordPointer nAfter = 0;
        size_t nRows = 0;
        uint64_t nStamp = 0;
    };
    Ahead m_ahead;
    size_t m_nWalked = 0;  // rows the walk of the last batch has read

    uint64_t m_nSession = 0;  // the session the table's locks belong to
    std::set<RecordPointer> m_held;
    bool m_bLocked = false;
    bool m_bLockedByTransaction = false;
    bool m_bInTransaction = false;
    // The server transaction in which an Add of this table took the file's
    // write lock (PostgresqlConnection::Transaction(); 0: none).
    uint64_t m_nWriteLockedIn = 0;
    bool m_bInBatch = false;
    std::vector<RecordPointer> m_aReserved;  // pointers taken ahead for the stream
    size_t m_nNextReserved = 0;
    PostgresqlQueued m_queued;
};

}  // namespace TavorenDrv
