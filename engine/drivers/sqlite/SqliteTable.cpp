/*
 * Carries out the reads, writes, locks and transactions of one open table on a connection shared
 * with other tables. Reads go through Fetch, which walks a key or pointer order in batches asked
 * for by the read-ahead, or through single lookups. Record writes pass CheckWritable, wait for
 * their turn as writer and report the change, which moves the stamp that Fetch gives the
 * read-ahead. The connection's rollback counter is part of that stamp; when it moves, key indexes
 * are checked again and before rows are no longer relied on.
 */
#include "engine/drivers/sqlite/SqliteTable.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "engine/core/EngineError.h"
#include "engine/drivers/sqlite/SqliteError.h"
#include "engine/drivers/sqlite/SqliteOptions.h"
#include "engine/drivers/sqlite/SqliteSql.h"
#include "engine/drivers/sqlite/SqliteViewRows.h"

namespace TavorenDrv {

namespace {

// Buffer may ask for more; a batch of records this size is plenty.
constexpr size_t kMaxFixedBatch = 1024;

// Gives 0 to 3, for example 3 for backward with memos. It is added to a base slot, so the bases
// must leave room: four slots for the record edge, eight for the record walk.
size_t Variant(Direction dir, bool memos) {
    return (dir == Direction::Backward ? 2 : 0) + (memos ? 1 : 0);
}

// The pointer bound for an anchor: at a key value with pointer 0 means
// before every pointer forward and after every pointer backward.
int64_t AnchorPointer(const Anchor& anchor, Direction dir) {
    if (anchor.eKind == Anchor::Kind::AtKey && anchor.nPointer == 0 && dir == Direction::Backward) {
        return std::numeric_limits<int64_t>::max();
    }
    return anchor.nPointer;
}

}  // namespace

// Members are initialized in the order of their declaration, and these initializers depend on it:
// the share is looked up before table is moved from, and schema, codec and SQL text read members
// set before them.
SqliteTable::SqliteTable(std::shared_ptr<SqliteConnection> connection, std::string table,
                         const Catalog& catalog, OpenMode mode, int32_t busyMs,
                         RecordText::CodePage page)
    : m_pConnection(std::move(connection)),
      m_share(m_pConnection->Share(table)),
      m_sTable(std::move(table)),
      m_catalog(catalog),
      m_schema(m_catalog),
      m_codec(m_catalog, m_schema, page),
      m_sql(m_schema, m_sTable),
      m_mode(mode),
      m_nBusyMs(busyMs),
      m_nIndexesCheckedAt(m_pConnection->Rollbacks()),
      m_nBeforeRowsSince(m_nIndexesCheckedAt) {
    // Admission comes last, on a complete object. If it throws, the destructor does not run, so
    // there is no Leave for a table that was not let in.
    m_share.Admit(this, mode);
}

SqliteTable::~SqliteTable() {
    Lock lock(m_pConnection->Mutex());
    try {
        if (m_bInBatch) {
            m_pConnection->EndBatch();
        }
        if (m_bInTransaction) {
            m_pConnection->LeaveTransaction(m_nTransaction);
        }
    } catch (const std::exception&) {
        // Closing cannot fail; what did not commit has been rolled back.
    }
    m_share.Leave(this);
    // Members are destroyed only after the body has ended and the lock is gone. The statements are
    // finalized by hand here, while the mutex still keeps other threads off the connection.
    m_statements.Clear();
    m_changedUpdates.Clear();
    m_viewStatements.clear();
    for (auto& entry : m_plans) {
        entry.second->ClearStatements();
    }
    m_pConnection->Released().notify_all();
}

// The busy timeout belongs to the connection, which other tables use with values of their own, so
// it is set again at each entry. The caller must keep the returned lock for as long as it uses the
// connection.
SqliteTable::Lock SqliteTable::Enter() {
    Lock lock(m_pConnection->Mutex());
    m_pConnection->UseBusyTimeout(m_nBusyMs);
    return lock;
}

uint64_t SqliteTable::Stamp() const {
    // Both only grow, so their sum changes whenever either does.
    return m_share.Generation() + m_pConnection->Rollbacks();
}

void SqliteTable::Changed() { m_share.Changed(); }

// The checks go from the widest obstacle to the narrowest: open mode, database file, table lock,
// record hold. A ptr of 0 stands for no particular record and skips the last one.
void SqliteTable::CheckWritable(RecordPointer ptr) const {
    if (!m_mode.CanWrite()) {
        throw EngineError(ErrorCode::AccessDenied, "the file is open for reading only");
    }
    if (m_pConnection->IsReadOnly()) {
        throw EngineError(ErrorCode::AccessDenied, "the database file is read-only");
    }
    // Inside a transaction the thread's id goes along, so that a lock taken by a partner table in
    // the same thread's transaction does not count as foreign. A default thread::id names no
    // thread.
    if (m_share.LockedByOther(this,
                              m_bInTransaction ? std::this_thread::get_id() : std::thread::id())) {
        throw EngineError(ErrorCode::FileLocked, "another file object holds the file lock");
    }
    if (ptr != 0 && m_share.HeldByOther(ptr, this)) {
        throw EngineError(ErrorCode::RecordHeld, "record " + std::to_string(ptr));
    }
}

// Turns a failed step into an exception; callers count on not coming back from it. It must run
// before anything else is done on the connection, since sqlite3_errmsg describes the latest call.
void SqliteTable::WriteFailed(int rc, std::string_view what) const {
    // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xFF is 19,
    // SQLITE_CONSTRAINT.
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
        const std::string message = sqlite3_errmsg(Db());
        for (const auto& entry : m_plans) {
            const SqliteKeyPlan& plan = *entry.second;
            // The quotes are part of the search, so an index name does not match a longer one that
            // begins with it.
            if (message.find("'" + plan.IndexName() + "'") != std::string::npos) {
                const KeyDef& k = plan.Def();
                throw EngineError(ErrorCode::DuplicateKey,
                                  "key " + (k.sLabel.empty() ? k.Signature() : k.sLabel));
            }
        }
        throw EngineError(ErrorCode::DuplicateKey, message);
    }
    SqliteError::Throw(Db(), rc, std::string(what) + " in " + m_sTable);
}

// ---- keys -------------------------------------------------------------------

SqliteKeyPlan& SqliteTable::PlanFor(Lock& lock, const KeyDef& key) {
    if (m_nIndexesCheckedAt != m_pConnection->Rollbacks()) {
        // A rollback takes back an index made inside the transaction.
        m_nIndexesCheckedAt = m_pConnection->Rollbacks();
        for (auto& entry : m_plans) {
            EnsureIndex(lock, *entry.second);
        }
    }
    // The address alone proves nothing, as another KeyDef may stand there by now, so the plan is
    // compared too. m_pLastPlan stays valid while the map grows, because the plans are held by
    // unique_ptr.
    if (&key == m_pLastKey && m_pLastPlan->Describes(key)) {
        return *m_pLastPlan;
    }
    if (key.aComps.empty()) {
        throw EngineError(ErrorCode::InvalidKey,
                          "the key has no components (Build gives a dynamic index its own)");
    }
    std::string signature = key.Signature();
    auto it = m_plans.find(signature);
    if (it == m_plans.end()) {
        // The plan enters the map only after its index is settled. If EnsureIndex throws, the key
        // has no plan and the next call starts over.
        auto plan = std::make_unique<SqliteKeyPlan>(m_schema, m_sTable, key);
        EnsureIndex(lock, *plan);
        it = m_plans.emplace(std::move(signature), std::move(plan)).first;
        m_aKeyScratch.resize(std::max(m_aKeyScratch.size(), it->second->ColumnCount()));
    }
    m_pLastKey = &key;
    m_pLastPlan = it->second.get();
    return *m_pLastPlan;
}

// Brings helper columns and indexes in line with the plan, helpers first, since the index of a
// NOCASE key reads them. Without the right to write, nothing is changed in the database and the
// plan is told to do without.
void SqliteTable::EnsureIndex(Lock& lock, SqliteKeyPlan& plan) {
    if (!plan.HasColumns()) {
        plan.SetIndexed(false);
        return;
    }
    const bool writable = m_mode.CanWrite() && !m_pConnection->IsReadOnly();
    for (size_t column : plan.FoldedColumns()) {
        if (m_pConnection->HasColumn(m_sTable, m_schema.FoldHelperName(column))) {
            continue;
        }
        if (!writable) {
            plan.UseAsciiFold();
            return;
        }
        // A NOCASE key the table was not made with.
        m_pConnection->AwaitWriter(lock, BusyWait());
        m_pConnection->Exec("ALTER TABLE " + SqliteSql::QuoteIdentifier(m_sTable) + " ADD COLUMN " +
                                m_schema.FoldHelperDefinition(column),
                            "adding a NOCASE helper column");
    }
    if (writable && !m_pConnection->FindIndex(plan.PlainIndexName())) {
        m_pConnection->AwaitWriter(lock, BusyWait());
        m_pConnection->Exec(plan.CreatePlainIndexSql(), "building a plain index");
    }
    std::string stored;
    const bool exists = m_pConnection->FindIndex(plan.IndexName(), &stored);
    if (exists && stored == plan.StoredIndexSql()) {
        plan.SetIndexed(true);
        return;
    }
    if (!writable) {
        // Reads still come in key order; SQLite sorts instead of seeking.
        plan.SetIndexed(false);
        return;
    }
    m_pConnection->AwaitWriter(lock, BusyWait());
    const std::string label =
        plan.Def().sLabel.empty() ? plan.Def().Signature() : plan.Def().sLabel;
    if (exists) {
        // An index of this name made by another release of the driver orders
        // its entries in another way; it is made again.
        m_pConnection->Exec("DROP INDEX " + SqliteSql::QuoteIdentifier(plan.IndexName()),
                            "replacing the index of key " + label);
    }
    m_pConnection->Exec(plan.CreateIndexSql(), "building the index of key " + label);
    plan.SetIndexed(true);
}

void SqliteTable::BuildIndex(const KeyDef& key) {
    Lock lock = Enter();
    PlanFor(lock, key);
}

// Binds the first count key columns as parameters 1 to count. The statement must have been reset,
// since SQLite refuses to bind to one that is being stepped; StatementUse sees to that after each
// run.
void SqliteTable::BindKey(sqlite3_stmt* stmt, const SqliteKeyPlan& plan, size_t count,
                          const uint8_t* record) {
    for (size_t k = 0; k < count; ++k) {
        m_codec.BindKeyTerm(stmt, static_cast<int>(k) + 1, plan.SchemaColumn(k), plan.Form(k),
                            record, m_aKeyScratch[k]);
    }
}

void SqliteTable::BindKeyOfRow(sqlite3_stmt* stmt, const SqliteKeyPlan& plan, const Row& row) {
    for (size_t k = 0; k < plan.ColumnCount(); ++k) {
        m_codec.BindKeyTermOfRow(stmt, static_cast<int>(k) + 1, plan.SchemaColumn(k), plan.Form(k),
                                 row, m_aKeyScratch[k]);
    }
}

// ---- reading -------------------------------------------------------------------

size_t SqliteTable::ReadRows(sqlite3_stmt* stmt, bool memos, std::vector<Row>& rows, size_t first,
                             size_t limit) {
    StatementUse use(stmt);
    size_t got = 0;
    int rc = SQLITE_DONE;
    // The limit is tested first, so a full batch ends without another step and rc may still be
    // SQLITE_ROW; that is why the check after the loop looks at got as well. rows must already
    // hold first + limit elements.
    while (got < limit && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        m_codec.ReadRow(stmt, memos, rows[first + got]);
        ++got;
    }
    if (got < limit && rc != SQLITE_DONE) {
        SqliteError::Throw(Db(), rc, "reading " + m_sTable);
    }
    return got;
}

bool SqliteTable::ReadOne(sqlite3_stmt* stmt, const ReadOptions& opt, Row& out) {
    StatementUse use(stmt);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        m_codec.ReadRow(stmt, opt.bMemos, out);
        return true;
    }
    if (rc != SQLITE_DONE) {
        SqliteError::Throw(Db(), rc, "reading " + m_sTable);
    }
    return false;
}

size_t SqliteTable::FillRecordOrder(Direction dir, const Anchor& anchor, bool memos,
                                    std::vector<Row>& rows, size_t n) {
    sqlite3_stmt* stmt = nullptr;
    if (anchor.eKind == Anchor::Kind::Edge) {
        stmt = m_statements.Get(Db(), kRecordEdge + Variant(dir, memos),
                                [&] { return m_sql.Edge(dir, memos); });
    } else {
        const bool inclusive = anchor.eKind == Anchor::Kind::AtKey;
        stmt = m_statements.Get(Db(), kRecordWalk + Variant(dir, memos) * 2 + (inclusive ? 1 : 0),
                                [&] { return m_sql.Walk(dir, memos, inclusive); });
        sqlite3_bind_int64(stmt, 1, AnchorPointer(anchor, dir));
    }
    sqlite3_bind_int64(stmt, 2, static_cast<int64_t>(n));
    return ReadRows(stmt, memos, rows, 0, n);
}

size_t SqliteTable::FillKeyOrder(SqliteKeyPlan& plan, Direction dir, const Anchor& anchor,
                                 bool entry, bool memos, std::vector<Row>& rows, size_t n) {
    if (anchor.eKind == Anchor::Kind::Edge) {
        sqlite3_stmt* stmt = plan.Edge(Db(), dir, memos);
        sqlite3_bind_int64(stmt, plan.LimitParameter(), static_cast<int64_t>(n));
        return ReadRows(stmt, memos, rows, 0, n);
    }
    if (anchor.pRecord == nullptr) {
        throw EngineError(ErrorCode::InvalidArgument, "a position in key order needs a key value");
    }
    const size_t columns = plan.ColumnCount();
    const bool inclusive = anchor.eKind == Anchor::Kind::AtKey;
    // From the entries closest to the anchor (same values, later pointer)
    // out to the ones beyond it in the first column. A value under any
    // pointer takes the first two steps in one: at or beyond the value in
    // the last column. After an entry of a unique key, no other entry has
    // its values.
    size_t start = columns;
    bool atValue = false;
    if (columns > 0 && inclusive && anchor.nPointer == 0) {
        start = columns - 1;
        atValue = true;
    } else if (columns > 0 && entry && plan.Def().IsUnique() && plan.Indexed()) {
        // This holds only while the unique index exists; without it nothing keeps equal values
        // out, and the pointer step is needed.
        start = columns - 1;
    }
    size_t got = 0;
    // For two ascending columns, going forward after the entry (5, 8) with pointer 30: depth 2
    // reads 5, 8 with a pointer above 30, depth 1 reads 5 with more than 8, depth 0 reads more
    // than 5. For the bare value (5, 8), depth 1 comes first and takes 8 or more. The test before
    // the decrement lets the unsigned depth reach 0 and stop.
    for (size_t depth = start + 1; depth-- > 0 && got < n;) {
        sqlite3_stmt* stmt = plan.Walk(Db(), dir, memos, depth, inclusive && depth == columns,
                                       atValue && depth == start);
        // Depth d fixes d columns and compares the next one, so d + 1 values are bound. At full
        // depth there is no next column, and the pointer is compared instead.
        BindKey(stmt, plan, std::min(depth + 1, columns), anchor.pRecord);
        if (depth == columns) {
            sqlite3_bind_int64(stmt, plan.PointerParameter(), AnchorPointer(anchor, dir));
        }
        sqlite3_bind_int64(stmt, plan.LimitParameter(), static_cast<int64_t>(n - got));
        got += ReadRows(stmt, memos, rows, got, n - got);
    }
    return got;
}

bool SqliteTable::Fetch(const KeyDef* key, Direction dir, const Anchor& anchor,
                        const ReadOptions& opt, Row& out) {
    Lock lock = Enter();
    SqliteKeyPlan* plan = key ? &PlanFor(lock, *key) : nullptr;
    // The read-ahead gets its rows through this lambda, while the lock is still held. entry lets
    // FillKeyOrder skip the pointer step of a unique key; pointer order has no use for it.
    return m_readAhead.Fetch({plan, dir, opt.bMemos}, anchor, Stamp(), out,
                             [&](bool entry, size_t n, std::vector<Row>& rows) {
                                 return plan ? FillKeyOrder(*plan, dir, anchor, entry, opt.bMemos,
                                                            rows, n)
                                             : FillRecordOrder(dir, anchor, opt.bMemos, rows, n);
                             });
}

bool SqliteTable::GetByKey(const KeyDef& key, const uint8_t* record, const ReadOptions& opt,
                           Row& out) {
    Lock lock = Enter();
    SqliteKeyPlan& plan = PlanFor(lock, key);
    sqlite3_stmt* stmt = plan.Get(Db(), opt.bMemos);
    BindKey(stmt, plan, plan.ColumnCount(), record);
    return ReadOne(stmt, opt, out);
}

bool SqliteTable::GetByPointer(RecordPointer ptr, const ReadOptions& opt, Row& out) {
    Lock lock = Enter();
    sqlite3_stmt* stmt = m_statements.Get(Db(), kByPointer + (opt.bMemos ? 1 : 0),
                                          [&] { return m_sql.ByPointer(opt.bMemos); });
    sqlite3_bind_int64(stmt, 1, ptr);
    return ReadOne(stmt, opt, out);
}

int64_t SqliteTable::CountWith(sqlite3_stmt* stmt) {
    StatementUse use(stmt);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW) {
        SqliteError::Throw(Db(), rc, "counting " + m_sTable);
    }
    return sqlite3_column_int64(stmt, 0);
}

int64_t SqliteTable::Count(const KeyDef* key) {
    Lock lock = Enter();
    if (key != nullptr && key->IsOpt()) {
        return CountWith(PlanFor(lock, *key).Count(Db()));
    }
    return CountWith(m_statements.Get(Db(), kCountAll, [&] { return m_sql.CountAll(); }));
}

// Looks for another record with the key values of row. The pointer self is passed along so that a
// record about to be rewritten does not clash with itself.
bool SqliteTable::Duplicates(SqliteKeyPlan& plan, const Row& row, RecordPointer self) {
    if (!plan.Def().IsUnique() || !plan.HasColumns()) {
        return false;
    }
    sqlite3_stmt* stmt = plan.Duplicate(Db());
    BindKeyOfRow(stmt, plan, row);
    sqlite3_bind_int64(stmt, plan.PointerParameter(), self);
    StatementUse use(stmt);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        SqliteError::Throw(Db(), rc, "checking a key of " + m_sTable);
    }
    return rc == SQLITE_ROW;
}

bool SqliteTable::WouldDuplicate(const Row& row, const KeyDef* key, RecordPointer nSelf) {
    Lock lock = Enter();
    if (key != nullptr) {
        return Duplicates(PlanFor(lock, *key), row, nSelf);
    }
    // A null key asks about all of them. Declared keys get their plans in a loop of their own,
    // because PlanFor adds to m_plans, which the second loop walks; that one also covers dynamic
    // keys used before. Keys without components are passed over, as PlanFor rejects them.
    for (const KeyDef& k : m_catalog.Keys()) {
        if (!k.aComps.empty()) {
            PlanFor(lock, k);
        }
    }
    for (auto& entry : m_plans) {
        if (Duplicates(*entry.second, row, nSelf)) {
            return true;
        }
    }
    return false;
}

// ---- writing --------------------------------------------------------------------

void SqliteTable::Insert(Row& row) {
    Lock lock = Enter();
    CheckWritable(0);
    m_pConnection->AwaitWriter(lock, BusyWait());
    sqlite3_stmt* stmt = m_statements.Get(Db(), kInsert, [&] { return m_sql.Insert(); });
    {
        StatementUse use(stmt);
        m_codec.BindRow(stmt, 1, row, true);
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            WriteFailed(rc, "adding a record");
        }
    }
    Changed();
    sqlite3_int64 ptr = sqlite3_last_insert_rowid(Db());
    // After a rollback SQLite can answer a pointer that was already handed out. If 8 is the
    // highest one handed out and the insert answers 8 again, the row moves to 9.
    if (ptr <= m_share.HighestPointer()) {
        ptr = Repoint(ptr, static_cast<sqlite3_int64>(m_share.HighestPointer()) + 1);
    }
    if (ptr > std::numeric_limits<RecordPointer>::max()) {
        sqlite3_stmt* undo = m_statements.Get(Db(), kDelete, [&] { return m_sql.Delete(false); });
        StatementUse use(undo);
        sqlite3_bind_int64(undo, 1, ptr);
        sqlite3_step(undo);
        throw EngineError(ErrorCode::DriverFailure,
                          "the table " + m_sTable + " has used up its record pointers");
    }
    row.nPointer = static_cast<RecordPointer>(ptr);
    row.nVersion = 1;
    m_share.GaveOut(row.nPointer);
}

int64_t SqliteTable::Repoint(int64_t from, int64_t to) {
    // Rare (only after a rollback), so the statement is not kept.
    SqliteStatement stmt(Db(), m_sql.Repoint());
    // Declared after stmt, so the reset runs before the statement is finalized.
    StatementUse use(stmt.Get());
    sqlite3_bind_int64(stmt.Get(), 1, to);
    sqlite3_bind_int64(stmt.Get(), 2, from);
    const int rc = sqlite3_step(stmt.Get());
    if (rc != SQLITE_DONE) {
        WriteFailed(rc, "adding a record");
    }
    return to;
}

void SqliteTable::Update(Row& row, uint64_t nExpectedVersion, bool bKeepMemos, const Row* pBefore) {
    Lock lock = Enter();
    CheckWritable(row.nPointer);
    m_pConnection->AwaitWriter(lock, BusyWait());
    const bool memos = !bKeepMemos;
    // A partial update is tried only when pBefore is the same record in the expected version and
    // no rollback came since. The version alone would not do: version 6 may be rolled back to 5,
    // and another write may then make a different 6.
    const bool partial = pBefore != nullptr && pBefore->nPointer == row.nPointer &&
                         (nExpectedVersion == 0 || nExpectedVersion == pBefore->nVersion) &&
                         m_nBeforeRowsSince == m_pConnection->Rollbacks();
    // A partial update that cannot be made, or that matches no row, has changed nothing, so the
    // full one follows and decides whether there is an error.
    if (!partial || !UpdateChanged(row, *pBefore, memos)) {
        UpdateAll(row, nExpectedVersion, memos);
    }
    if (pBefore != nullptr) {
        // The caller's next before row is this one, written after every
        // rollback so far.
        m_nBeforeRowsSince = m_pConnection->Rollbacks();
    }
}

bool SqliteTable::UpdateChanged(Row& row, const Row& before, bool memos) {
    uint64_t changed = 0;
    if (!m_codec.ChangedColumns(before, row, memos, changed)) {
        return false;
    }
    sqlite3_stmt* stmt =
        m_changedUpdates.Find(Db(), changed, [&] { return m_sql.UpdateChanged(changed); });
    if (stmt == nullptr) {
        return false;
    }
    StatementUse use(stmt);
    const int next = m_codec.BindChanged(stmt, 1, row, changed);
    sqlite3_bind_int64(stmt, next, row.nPointer);
    // The version of before is checked even if the caller expects none: the changed columns were
    // worked out against that row, and would be mixed with another writer's values if the stored
    // row had moved on.
    sqlite3_bind_int64(stmt, next + 1, static_cast<int64_t>(before.nVersion));
    return StepUpdate(stmt, row);
}

void SqliteTable::UpdateAll(Row& row, uint64_t nExpectedVersion, bool memos) {
    const bool checked = nExpectedVersion != 0;
    // Four slots start at kUpdate: memos add 2 and the version check adds 1, so both together use
    // offset 3.
    sqlite3_stmt* stmt = m_statements.Get(Db(), kUpdate + (memos ? 2 : 0) + (checked ? 1 : 0),
                                          [&] { return m_sql.Update(memos, checked); });
    StatementUse use(stmt);
    const int next = m_codec.BindRow(stmt, 1, row, memos);
    sqlite3_bind_int64(stmt, next, row.nPointer);
    if (checked) {
        sqlite3_bind_int64(stmt, next + 1, static_cast<int64_t>(nExpectedVersion));
    }
    if (!StepUpdate(stmt, row)) {
        throw EngineError(checked ? ErrorCode::RecordChanged : ErrorCode::RecordNotFound,
                          "record " + std::to_string(row.nPointer));
    }
}

bool SqliteTable::StepUpdate(sqlite3_stmt* stmt, Row& row) {
    // With RETURNING the change is made by the first step, which answers the
    // new version; no row means nothing matched.
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
        return false;
    }
    if (rc != SQLITE_ROW) {
        WriteFailed(rc, "changing a record");
    }
    const auto version = static_cast<uint64_t>(sqlite3_column_int64(stmt, 0));
    // The second step finishes the statement. Outside a transaction the commit comes with it and
    // can still fail, so row gets its new version only after this step has succeeded.
    rc = sqlite3_step(stmt);
    Changed();
    if (rc != SQLITE_DONE) {
        WriteFailed(rc, "changing a record");
    }
    row.nVersion = version;
    return true;
}

void SqliteTable::Erase(RecordPointer ptr, uint64_t nExpectedVersion) {
    Lock lock = Enter();
    CheckWritable(ptr);
    m_pConnection->AwaitWriter(lock, BusyWait());
    const bool checked = nExpectedVersion != 0;
    sqlite3_stmt* stmt =
        m_statements.Get(Db(), kDelete + (checked ? 1 : 0), [&] { return m_sql.Delete(checked); });
    StatementUse use(stmt);
    sqlite3_bind_int64(stmt, 1, ptr);
    if (checked) {
        sqlite3_bind_int64(stmt, 2, static_cast<int64_t>(nExpectedVersion));
    }
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        WriteFailed(rc, "deleting a record");
    }
    // A delete that matches nothing still ends with SQLITE_DONE, so only the count tells. With a
    // version given, a record that is gone is reported as RecordChanged too, since both cases
    // match no row.
    if (sqlite3_changes(Db()) == 0) {
        throw EngineError(checked ? ErrorCode::RecordChanged : ErrorCode::RecordNotFound,
                          "record " + std::to_string(ptr));
    }
    Changed();
    m_share.Forget(ptr);
}

void SqliteTable::EraseAll() {
    Lock lock = Enter();
    CheckWritable(0);
    // The count includes this object, so 1 means that nobody else has the table open.
    if (m_share.OpenerCount() > 1) {
        throw EngineError(ErrorCode::AccessDenied, "emptying needs the file to itself");
    }
    m_pConnection->AwaitWriter(lock, BusyWait());
    sqlite3_stmt* stmt = m_statements.Get(Db(), kDeleteAll, [&] { return m_sql.DeleteAll(); });
    StatementUse use(stmt);
    const int rc = sqlite3_step(stmt);
    Changed();
    if (rc != SQLITE_DONE) {
        WriteFailed(rc, "emptying");
    }
    m_share.ForgetAll();
}

void SqliteTable::Pack() {
    Lock lock = Enter();
    CheckWritable(0);
    // VACUUM cannot run inside a transaction; the space waits for the next
    // Pack outside one.
    if (!m_pConnection->InWriteSession()) {
        // VACUUM rebuilds the whole database file, not just this table.
        m_pConnection->Exec("VACUUM", "packing the database file");
    }
}

// ---- locks --------------------------------------------------------------------------

bool SqliteTable::LockRecord(RecordPointer ptr, Wait wait) {
    Lock lock(m_pConnection->Mutex());
    return m_pConnection->AwaitGrant(lock, wait, [&] { return m_share.TryHold(ptr, this); });
}

void SqliteTable::UnlockRecord(RecordPointer ptr) {
    Lock lock(m_pConnection->Mutex());
    m_share.Release(ptr, this);
    // All waiters are woken, since they may want different records or tables and a single wakeup
    // could reach one that still has to wait.
    m_pConnection->Released().notify_all();
}

void SqliteTable::UnlockRecords() {
    Lock lock(m_pConnection->Mutex());
    m_share.ReleaseAll(this);
    m_pConnection->Released().notify_all();
}

bool SqliteTable::LockTable(Wait wait) {
    Lock lock(m_pConnection->Mutex());
    if (!m_pConnection->AwaitGrant(lock, wait, [&] { return m_share.TryLock(this); })) {
        return false;
    }
    m_bLocked = true;
    return true;
}

// A lock held outside this thread's transaction means waiting. One held by a partner table of the
// same thread is shared, with owned left false. A free one is taken under the thread's id, by
// which later partners recognize it.
bool SqliteTable::LockForTransaction(Wait wait) {
    const auto self = std::this_thread::get_id();
    Lock lock(m_pConnection->Mutex());
    bool owned = false;
    const bool granted = m_pConnection->AwaitGrant(lock, wait, [&] {
        if (m_share.LockedByOther(this, self)) {
            return false;
        }
        // A partner of the transaction holds it already: this table shares it.
        owned = !m_share.LockedByOther(this);
        return !owned || m_share.TryLock(this, self);
    });
    // A shared lock is not noted here, so ending this table's part does not release what the
    // partner holds.
    if (granted && owned) {
        m_bLocked = true;
        m_bLockedByTransaction = true;
    }
    return granted;
}

void SqliteTable::UnlockTable() {
    Lock lock(m_pConnection->Mutex());
    m_share.Unlock(this);
    m_bLocked = false;
    m_bLockedByTransaction = false;
    m_pConnection->Released().notify_all();
}

// ---- transactions and batches ----------------------------------------------------------

void SqliteTable::BeginTransaction(Wait wait) {
    if (m_bInTransaction) {
        throw EngineError(ErrorCode::TransactionActive);
    }
    if (!m_bLocked && !LockForTransaction(wait)) {
        throw EngineError(ErrorCode::FileLocked, "another file object holds the file lock");
    }
    // The table lock was taken before Enter, because the lock methods take the mutex themselves.
    // In the handler the inner lock has already gone out of scope, so UnlockTable can take the
    // mutex again.
    try {
        Lock lock = Enter();
        m_nTransaction = m_pConnection->BeginTransaction(lock, wait, m_nBusyMs);
    } catch (...) {
        if (m_bLockedByTransaction) {
            UnlockTable();
        }
        throw;
    }
    m_bInTransaction = true;
}

void SqliteTable::EndTransaction(bool commit) {
    if (!m_bInTransaction) {
        return;
    }
    // Cleared before the attempt: if it fails, neither a second call nor the destructor tries to
    // end the same transaction again.
    m_bInTransaction = false;
    try {
        Lock lock = Enter();
        m_pConnection->EndTransaction(m_nTransaction, commit);
    } catch (...) {
        if (m_bLockedByTransaction) {
            UnlockTable();
        }
        throw;
    }
    if (m_bLockedByTransaction) {
        UnlockTable();
    }
}

void SqliteTable::CommitTransaction() { EndTransaction(true); }

void SqliteTable::RollbackTransaction() { EndTransaction(false); }

// Calls do not nest: a second one is ignored, and a single EndBatch ends the batch. The flag is
// set last, so a failed start leaves nothing to end.
void SqliteTable::BeginBatch() {
    if (m_bInBatch) {
        return;
    }
    Lock lock = Enter();
    m_pConnection->BeginBatch(lock, BusyWait());
    m_bInBatch = true;
}

void SqliteTable::EndBatch() {
    if (!m_bInBatch) {
        return;
    }
    m_bInBatch = false;
    Lock lock = Enter();
    m_pConnection->EndBatch();
}

void SqliteTable::SetReadAhead(int32_t nRows) {
    // Counts below 1 become 0 before the cast, which would turn a negative number into a huge one;
    // 5000 becomes 1024.
    m_readAhead.SetFixed(nRows > 0 ? std::min(static_cast<size_t>(nRows), kMaxFixedBatch) : 0);
}

// With a value the command sets the option, without one it only asks; the answer is the value now
// held. Journal and synchronous mode belong to the shared connection, busy timeout and code page
// to this table object.
std::string SqliteTable::Send(std::string_view command) {
    const SqliteOption option = SqliteOption::Parse(command);
    SqliteOptions wanted;
    if (option.sValue) {
        wanted.Set(option);
    }
    Lock lock = Enter();
    switch (option.eName) {
        case SqliteOption::Name::BusyTimeout:
            if (wanted.nBusyMs) {
                m_nBusyMs = *wanted.nBusyMs;
            }
            return std::to_string(m_nBusyMs);
        case SqliteOption::Name::Journal:
            m_pConnection->Apply(wanted);
            return std::string(SqliteOptions::JournalName(m_pConnection->Journal()));
        case SqliteOption::Name::Synchronous:
            m_pConnection->Apply(wanted);
            return std::string(SqliteOptions::SyncName(m_pConnection->Sync()));
        case SqliteOption::Name::CodePage:
            if (wanted.eCodePage) {
                m_codec.SetPage(*wanted.eCodePage);
                m_readAhead.Clear();  // its rows were read in the old page
            }
            return std::string(Tavoren::Codecs::CodePageName(m_codec.Page()));
    }
    return {};
}

// ---- views ---------------------------------------------------------------------------

std::shared_ptr<IViewRows> SqliteTable::PrepareView(const ViewQuery& query) {
    return SqliteViewRows::Prepare(*this, query);
}

// Takes no lock, so the caller must hold the mutex. The statement belongs to the map, and a ninth
// text finalizes the eight kept ones before it is added, so a returned pointer must not be used
// after a call with another text.
sqlite3_stmt* SqliteTable::ViewStatement(const std::string& sql) {
    // A program may set many filters; the texts of the last few are kept.
    constexpr size_t kKept = 8;
    auto it = m_viewStatements.find(sql);
    if (it == m_viewStatements.end()) {
        if (m_viewStatements.size() >= kKept) {
            m_viewStatements.clear();
        }
        it = m_viewStatements.emplace(sql, SqliteStatement(Db(), sql)).first;
    }
    return it->second.Get();
}

}  // namespace TavorenDrv
