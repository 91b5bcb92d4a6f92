/*
 * Runs one table of a PostgreSQL database as a record file: reads by position or key, guarded
 * writes, record and file locks, transactions and streamed batches. The constructor builds the SQL
 * texts once; methods then bind m_params and send them over a connection that other tables may
 * share, with its mutex held. Fetch reads through m_readAhead, which calls FillBatch for rows, and
 * a long walk sends its next batch early. Writes return no row when a lock, a version or a key
 * refuses them, and a second query then finds out which. m_share carries changes and locks between
 * tables on the connection, while PostgresqlLocks does so between programs.
 */
#include "engine/drivers/postgresql/PostgresqlTable.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <utility>

#include "engine/core/EngineError.h"
#include "engine/drivers/postgresql/PostgresqlLocks.h"
#include "engine/drivers/postgresql/PostgresqlViewRows.h"

namespace TavorenDrv {

namespace {

// Buffer may ask for more; a batch of records this size is plenty.
constexpr size_t kMaxFixedBatch = 1024;
// A walk's batches grow to this: each costs the server a seek and the
// client a result to take apart, which a long scan pays once a batch.
constexpr size_t kLongestBatch = 1024;
// A walk that has read this many rows goes on while its next batch is read
// (ReadBatch). A page of one or two hundred rows never gets there, so it
// never pays for a batch it does not use. A walk whose first batch is as
// long as a batch gets (the walk before it went at least that far) is taken
// for another long one from its first batch on.
constexpr size_t kWalkReadAhead = 200;
// Record pointers a stream takes from the identity in one statement.
constexpr size_t kReservedPointers = 256;
// What _rowver starts at (the column's default).
constexpr uint64_t kFirstVersion = 1;
// How often a wait for a lock another session holds asks again.
constexpr Wait kPollInterval{10};

// Placeholders count from one, while m_params counts from zero: Parameter(3) gives "$3" and is
// bound at index 2.
std::string Parameter(size_t n) { return "$" + std::to_string(n); }

// Index into the arrays of four statements: forward 0, forward with memos 1, backward 2, backward
// with memos 3. The constructor fills m_sRecordEdge and m_sRecordWalk by the same rule (v >= 2 is
// backward, an odd v has memos), so both places must change together.
size_t Variant(Direction dir, bool memos) {
    return (dir == Direction::Backward ? 2 : 0) + (memos ? 1 : 0);
}

std::string PointerColumn() { return PostgresqlSchema::Quote(PostgresqlSchema::kPointerColumn); }
std::string VersionColumn() { return PostgresqlSchema::Quote(PostgresqlSchema::kVersionColumn); }

}  // namespace

// The quoted form, for SQL text. Display gives the unquoted one, for messages.
std::string PostgresqlTableName::Qualified() const {
    return SchemaPrefix() + PostgresqlSchema::Quote(sTable);
}

// An empty schema yields no prefix, so the server finds the table through its search path.
std::string PostgresqlTableName::SchemaPrefix() const {
    return sSchema.empty() ? std::string() : PostgresqlSchema::Quote(sSchema) + ".";
}

// Not quoted, so it must not be put into a statement.
std::string PostgresqlTableName::Display() const {
    return sSchema.empty() ? sTable : sSchema + "." + sTable;
}

// Prepares the SQL first and asks for admission last, so a table refused for its mode has taken no
// lock that it must give back beyond its entry in m_share.
PostgresqlTable::PostgresqlTable(std::shared_ptr<PostgresqlConnection> connection,
                                 PostgresqlTableName name, const Catalog& catalog, OpenMode mode,
                                 const PostgresqlOptions& options)
    : m_pConnection(std::move(connection)),
      m_share(m_pConnection->Share(name.nOid)),
      m_name(std::move(name)),
      m_sTable(m_name.Qualified()),
      m_catalog(catalog),
      m_schema(m_catalog),
      m_codec(m_catalog, m_schema),
      m_mode(mode),
      m_options(options),
      m_sReading(What("reading")),
      m_sAdding(What("adding to")),
      m_sChanging(What("changing")),
      m_sDeleting(What("deleting from")),
      m_readAhead(kLongestBatch) {
    const std::string select = "SELECT " + m_schema.SelectList(true) + " FROM " + m_sTable;
    const std::string selectBare = "SELECT " + m_schema.SelectList(false) + " FROM " + m_sTable;
    // Insert: the row's parameters, then the file's lock key; in a stream
    // the record pointer first.
    const size_t n = m_schema.InsertCount();
    // Each item brings a leading comma. With two columns values(1) is ",$1::a,$2::b", and
    // substr(1) drops the first comma where the list stands alone; the stream insert keeps it,
    // because its list follows the pointer.
    const auto values = [&](size_t first) {
        std::string list;
        for (size_t i = 0; i < n; ++i) {
            list += "," + Parameter(first + i) + "::" + m_schema.InsertCast(i);
        }
        return list;
    };
    // INSERT with SELECT and WHERE lets the lock check decide whether there is a row to store.
    // With five insert columns the row is $1 to $5 and the file's lock key $6. No row comes back
    // for a held lock or for a duplicate alike; InsertRefused tells them apart.
    m_sInsert[0] = "INSERT INTO " + m_sTable + " (" + m_schema.InsertList() + ") SELECT " +
                   values(1).substr(1) + " WHERE " +
                   PostgresqlLocks::WriteCheckSql(static_cast<int>(n) + 1, false) +
                   " ON CONFLICT DO NOTHING RETURNING " + PointerColumn() + "," + VersionColumn();
    // The same insert without the lock check, for a transaction in which an earlier insert has
    // passed it.
    m_sInsert[1] = "INSERT INTO " + m_sTable + " (" + m_schema.InsertList() + ") VALUES (" +
                   values(1).substr(1) + ") ON CONFLICT DO NOTHING RETURNING " + PointerColumn() +
                   "," + VersionColumn();
    // OVERRIDING SYSTEM VALUE lets the reserved pointer go into the identity column. Nothing is
    // returned, as the pointer is known beforehand. With five insert columns the pointer is $1,
    // the row $2 to $6 and the lock key $7.
    m_sStreamInsert =
        "INSERT INTO " + m_sTable + " (" + PointerColumn() + "," + m_schema.InsertList() +
        ") OVERRIDING SYSTEM VALUE SELECT $1::integer" + values(2) + " WHERE " +
        PostgresqlLocks::WriteCheckSql(static_cast<int>(n) + 2, false) + " ON CONFLICT DO NOTHING";
    // $1 is the qualified table name as text. One statement yields a whole block of pointers,
    // which ReservePointer hands out one by one.
    m_sReserve = "SELECT nextval(pg_get_serial_sequence($1," +
                 PostgresqlSchema::Literal(PostgresqlSchema::kPointerColumn) +
                 ")) FROM generate_series(1," + std::to_string(kReservedPointers) + ")";
    // Update: fields, (memos), null map, then pointer, version, file and record keys.
    for (int memos = 0; memos < 2; ++memos) {
        // p counts the parameters in use, i the insert columns, so leaving out the memos makes no
        // gap in the numbers. With three columns, two memos and the null map, n is 6: p ends at 6
        // with memos and at 4 without. In the latter case the pointer is $5, the version $6 and
        // the lock keys $7 and $8. Update binds by this layout.
        std::string set;
        size_t p = 0;
        for (size_t i = 0; i < n; ++i) {
            // The insert columns run in the order columns, memos, null map; the last index is
            // therefore never a memo.
            const bool memo = i >= m_schema.ColumnCount() && i + 1 < n;
            if (memo && memos == 0) {
                continue;
            }
            const std::string column = i < m_schema.ColumnCount() ? m_schema.ColumnName(i)
                                       : memo ? m_schema.Memos()[i - m_schema.ColumnCount()].sName
                                              : std::string(PostgresqlSchema::kNullsColumn);
            set += PostgresqlSchema::Quote(column) + "=" + Parameter(++p) +
                   "::" + m_schema.InsertCast(i) + ",";
        }
        // An expected version of 0 accepts whatever version is stored. Otherwise the row is
        // matched only while its version is the one the caller read, and each update raises it by
        // one, so the second of two writers with the same old version changes nothing.
        m_sUpdate[memos] =
            "UPDATE " + m_sTable + " SET " + set + VersionColumn() + "=" + VersionColumn() +
            "+1 WHERE " + PointerColumn() + "=" + Parameter(p + 1) + "::integer AND (" +
            Parameter(p + 2) + "::bigint=0 OR " + VersionColumn() + "=" + Parameter(p + 2) +
            "::bigint) AND " + PostgresqlLocks::WriteCheckSql(static_cast<int>(p) + 3, true) +
            " RETURNING " + VersionColumn();
    }
    // Parameters are pointer, expected version, file key and record key, in the order Erase binds
    // them. RETURNING 1 only makes a deletion visible as a row.
    m_sDelete = "DELETE FROM " + m_sTable + " WHERE " + PointerColumn() +
                "=$1::integer AND ($2::bigint=0 OR " + VersionColumn() + "=$2::bigint) AND " +
                PostgresqlLocks::WriteCheckSql(3, true) + " RETURNING 1";
    m_sCount = "SELECT count(*) FROM " + m_sTable;
    m_sByPointer[0] = selectBare + " WHERE " + PointerColumn() + "=$1::integer";
    m_sByPointer[1] = select + " WHERE " + PointerColumn() + "=$1::integer";
    // For v = 3 and inclusive = 1 the walk reads: pointer <= $1 ORDER BY pointer DESC LIMIT $2,
    // memos included. The LIMIT placeholder is never bound: Limited replaces it by a number.
    for (size_t v = 0; v < 4; ++v) {
        const bool back = v >= 2;
        const std::string& head = (v & 1) ? select : selectBare;
        const std::string order = " ORDER BY " + PointerColumn() + (back ? " DESC" : "");
        m_sRecordEdge[v] = head + order + " LIMIT $1";
        for (int inclusive = 0; inclusive < 2; ++inclusive) {
            m_sRecordWalk[v][inclusive] = head + " WHERE " + PointerColumn() + (back ? "<" : ">") +
                                          (inclusive ? "=" : "") + "$1::integer" + order +
                                          " LIMIT $2";
        }
    }
    // The tables of this connection are asked first, then the other sessions. The session number
    // is kept for Stamp's counterpart in the destructor, which must know whether the server still
    // has this table's locks.
    m_share.Admit(this, mode);
    m_nSession = m_pConnection->Session();
    try {
        if (!PostgresqlLocks::Admit(*m_pConnection, m_name.nOid, mode)) {
            throw EngineError(ErrorCode::FileInUse,
                              m_name.Display() + " is open elsewhere in a conflicting mode");
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the entry in m_share has to be
        // taken back here.
        m_share.Leave(this);
        throw;
    }
}

// Rolls back first, because a transaction in which a statement failed accepts no further ones, and
// the lock releases would fail too. Leaving m_share stands outside the try block, so it happens
// whatever the server answers.
PostgresqlTable::~PostgresqlTable() {
    Lock lock(m_pConnection->Mutex());
    try {
        if (m_bInTransaction || m_bInBatch) {
            m_pConnection->Discharge(false, What("closing"));
        }
        // A lost session took the table's locks with it: nothing to give back.
        if (m_pConnection->Healthy() && m_pConnection->Session() == m_nSession) {
            for (RecordPointer ptr : m_held) {
                PostgresqlLocks::Release(*m_pConnection, m_name.nOid, ptr);
            }
            if (m_bLocked) {
                PostgresqlLocks::UnlockFile(*m_pConnection, m_name.nOid);
            }
            PostgresqlLocks::Leave(*m_pConnection, m_name.nOid, m_mode);
        }
    } catch (const std::exception&) {
        // Closing cannot fail; what did not commit has been rolled back.
    }
    m_share.Leave(this);
}

// Gives the phrase for error messages, such as "reading sales.orders". The four frequent ones are
// built once in the constructor.
std::string PostgresqlTable::What(std::string_view action) const {
    return std::string(action) + " " + m_name.Display();
}

// Returns the mutex locked; the caller must keep the result in a variable until it is done with
// m_params and the connection. The private helpers rely on this and take no lock themselves, apart
// from LockForTransaction and EndTransaction.
PostgresqlTable::Lock PostgresqlTable::Enter() {
    Lock lock(m_pConnection->Mutex());
    // The session is shared: its lock wait is that of the table using it.
    if (m_pConnection->LockTimeout() != m_options.BusyMs()) {
        m_pConnection->SetLockTimeout(m_options.BusyMs(), What("setting the lock wait of"));
    }
    return lock;
}

// SendAhead stores this value and TakeAhead compares it. With generation 7 and session 2 it is 9;
// a write that moves the generation to 8 makes it 10, and the batch read under 9 is not used.
uint64_t PostgresqlTable::Stamp() const {
    // Both only grow, so their sum changes whenever either does.
    return m_share.Generation() + m_pConnection->Session();
}

// Covers the mode and the locks of tables on this connection; those of other programs are checked
// by the write statement itself. A pointer of 0 stands for no particular record, as in an insert.
void PostgresqlTable::CheckWritable(RecordPointer ptr) const {
    if (!m_mode.CanWrite()) {
        throw EngineError(ErrorCode::AccessDenied, "the file is open for reading only");
    }
    if (m_share.LockedByOther(this, Transaction())) {
        throw EngineError(ErrorCode::FileLocked, "another file object holds the file lock");
    }
    if (ptr != 0 && m_share.HeldByOther(ptr, this)) {
        throw EngineError(ErrorCode::RecordHeld, "record " + std::to_string(ptr));
    }
}

// The attempt runs with the mutex held and at least once, even for a wait of 0. The mutex is free
// during the sleep, so the holder can use the connection to give its lock up; what was read before
// the call may have changed afterwards. The last attempt may come after the deadline: a wait of 25
// ms tries at about 0, 10, 20 and 30 ms.
template <typename Attempt>
bool PostgresqlTable::Retry(Lock& lock, Wait wait, Attempt attempt) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (attempt()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        lock.unlock();
        std::this_thread::sleep_for(kPollInterval);
        lock.lock();
    }
}

// ---- keys ---------------------------------------------------------------------

PostgresqlKeyPlan& PostgresqlTable::PlanFor(const KeyDef& key) {
    // The address alone is no proof, since the same object or memory may by now describe another
    // key; hence the check with Describes.
    if (&key == m_pLastKey && m_pLastPlan->Describes(key)) {
        return *m_pLastPlan;
    }
    if (key.aComps.empty()) {
        throw EngineError(ErrorCode::InvalidKey,
                          "the key has no components (Build gives a dynamic index its own)");
    }
    // Equal definitions in different objects share one plan through their signature.
    // ReadAhead::Order holds the plan's address, so a walk goes on even if the caller passes
    // another, equal KeyDef.
    std::string signature = key.Signature();
    auto it = m_plans.find(signature);
    if (it == m_plans.end()) {
        auto plan = std::make_unique<PostgresqlKeyPlan>(m_schema, m_name.SchemaPrefix(),
                                                        m_name.sTable, key);
        // The plan is stored only after its index step has passed. If that throws, the next call
        // for the key tries again.
        EnsureIndex(*plan);
        it = m_plans.emplace(std::move(signature), std::move(plan)).first;
    }
    m_pLastKey = &key;
    // The map owns the plans through unique_ptr, so this address stays valid when more plans are
    // added.
    m_pLastPlan = it->second.get();
    return *m_pLastPlan;
}

// Lets a refusal pass only if it is AccessDenied and the table is open without write access;
// anything else reaches the caller.
void PostgresqlTable::EnsureIndex(const PostgresqlKeyPlan& plan) {
    if (!plan.HasColumns()) {
        return;
    }
    try {
        m_pConnection->Guarded(
            [&] { m_pConnection->Exec(plan.CreateIndexSql(), What("indexing")); });
    } catch (const EngineError& e) {
        // A reader without the right to make the index still reads in key
        // order: the server sorts instead of seeking.
        if (e.Code() != ErrorCode::AccessDenied || m_mode.CanWrite()) {
            throw;
        }
    }
}

// Works through PlanFor, which makes the index when it first meets the key. A repeated call with
// the same definition sends nothing.
void PostgresqlTable::BuildIndex(const KeyDef& key) {
    Lock lock = Enter();
    PlanFor(key);
}

// Fills the first count parameters from a record buffer. The caller must have sized m_params, and
// binds the pointer behind them itself.
void PostgresqlTable::BindKey(const PostgresqlKeyPlan& plan, size_t count, const uint8_t* record) {
    for (size_t k = 0; k < count; ++k) {
        m_codec.BindKeyTerm(m_params, k, plan.SchemaColumn(k), plan.Folded(k), record);
    }
}

// The same for the values in a Row, with all key columns.
void PostgresqlTable::BindKeyOfRow(const PostgresqlKeyPlan& plan, const Row& row) {
    for (size_t k = 0; k < plan.ColumnCount(); ++k) {
        m_codec.BindKeyTermOfRow(m_params, k, plan.SchemaColumn(k), plan.Folded(k), row);
    }
}

// ---- reading ------------------------------------------------------------------

const std::string& PostgresqlTable::Limited(const std::string& sql, size_t rows) {
    // The cache goes by the address of the text, not its content, so a statement passed here must
    // stay in place and unchanged while the table lives.
    auto it = m_limited.find({&sql, rows});
    if (it == m_limited.end()) {
        // The last match is taken, so a quoted name that contains the same words is left alone.
        // "... LIMIT $2" with 50 rows becomes "... LIMIT 50", which leaves only the anchor to
        // bind.
        const size_t at = sql.rfind(" LIMIT $");
        it = m_limited
                 .emplace(std::pair{&sql, rows},
                          sql.substr(0, at) + " LIMIT " + std::to_string(rows))
                 .first;
    }
    return it->second;
}

// Writes from rows[first] on and does not enlarge the vector: it must already hold first plus the
// number of result rows.
size_t PostgresqlTable::ReadRows(const PostgresqlResult& result, bool memos, std::vector<Row>& rows,
                                 size_t first) {
    const auto n = static_cast<size_t>(result.Rows());
    for (size_t i = 0; i < n; ++i) {
        m_codec.ReadRow(result, static_cast<int>(i), 0, memos, rows[first + i]);
    }
    return n;
}

// Leaves out untouched when no row was found.
bool PostgresqlTable::ReadOne(const PostgresqlResult& result, const ReadOptions& opt, Row& out) {
    if (result.Rows() == 0) {
        return false;
    }
    m_codec.ReadRow(result, 0, 0, opt.bMemos, out);
    return true;
}

// Binds the anchor and picks the statement for it. A null return means that no single statement
// can seek this key; the parameters are bound even then, and FillBatch uses them for its series of
// statements.
const std::string* PostgresqlTable::BindBatch(PostgresqlKeyPlan* plan, Direction dir,
                                              const Anchor& anchor, bool memos, size_t n) {
    const bool inclusive = anchor.eKind == Anchor::Kind::AtKey;
    int64_t ptr = anchor.nPointer;
    if (plan == nullptr) {
        const size_t v = Variant(dir, memos);
        if (anchor.eKind == Anchor::Kind::Edge) {
            m_params.Resize(0);
            return &Limited(m_sRecordEdge[v], n);
        }
        // Pointer 0 with an inclusive anchor means any pointer. Forward, ">= 0" does that by
        // itself; backward, "<= 0" would find nothing, so the largest pointer takes its place.
        if (inclusive && ptr == 0 && dir == Direction::Backward) {
            ptr = std::numeric_limits<RecordPointer>::max();
        }
        m_params.Resize(1);
        m_params.SetInteger(0, ptr);
        return &Limited(m_sRecordWalk[v][inclusive ? 1 : 0], n);
    }
    if (anchor.eKind == Anchor::Kind::Edge) {
        m_params.Resize(0);
        return &Limited(plan->EdgeSql(dir, memos), n);
    }
    if (anchor.pRecord == nullptr) {
        throw EngineError(ErrorCode::InvalidArgument, "a position in key order needs a key value");
    }
    const size_t columns = plan->ColumnCount();
    // The same substitution within one key value, needed where the plan lists pointers downwards
    // in this direction.
    if (inclusive && ptr == 0 && plan->PointerDown(dir)) {
        ptr = std::numeric_limits<RecordPointer>::max();
    }
    // Key columns first, the pointer last: with three columns they are $1 to $3 and the pointer is
    // $4.
    m_params.Resize(columns + 1);
    BindKey(*plan, columns, anchor.pRecord);
    m_params.SetInteger(columns, ptr);
    return plan->Seekable() ? &Limited(plan->SeekSql(dir, memos, inclusive), n) : nullptr;
}

// Tries three sources in turn: the batch sent ahead, one seek statement, then one statement per
// key depth. The entry flag marks an anchor that a walk has already read; without it the walk's
// row count starts again. rows must have room for n.
size_t PostgresqlTable::FillBatch(PostgresqlKeyPlan* plan, const ReadAhead::Order& order,
                                  const Anchor& anchor, bool entry, std::vector<Row>& rows,
                                  size_t n) {
    m_nWalked = entry ? m_nWalked : 0;
    const PostgresqlResult ahead = TakeAhead(order, anchor, n);
    if (ahead.Get() != nullptr) {
        return ReadBatch(ahead, plan, order, entry, rows, n);
    }
    const bool memos = order.bMemos;
    if (const std::string* sql = BindBatch(plan, order.eDir, anchor, memos, n)) {
        return ReadBatch(m_pConnection->RunForRows(*sql, m_params, m_sReading), plan, order, entry,
                         rows, n);
    }
    // From the entries closest to the anchor (same values, later pointer)
    // out to the ones beyond it in the first column. A value under any
    // pointer takes the first two steps in one: at or beyond the value in
    // the last column. After an entry of a unique key, no other entry has
    // its values.
    const size_t columns = plan->ColumnCount();
    const bool inclusive = anchor.eKind == Anchor::Kind::AtKey;
    // For columns A, B, C the walk starts at depth 3: same A, B, C and a later pointer. Depth 2
    // has the same A and B with C beyond, depth 1 the same A with B beyond, depth 0 A beyond. With
    // atValue it starts at depth 2 and takes C at or beyond its value, which covers depth 3 as
    // well.
    size_t start = columns;
    bool atValue = false;
    if (columns > 0 && inclusive && anchor.nPointer == 0) {
        start = columns - 1;
        atValue = true;
    } else if (columns > 0 && entry && plan->Def().IsUnique()) {
        start = columns - 1;
    }
    size_t got = 0;
    // Counts from start down to 0 inclusive, which an unsigned index can only do by testing before
    // it decrements. It stops as soon as the batch is full.
    for (size_t depth = start + 1; depth-- > 0 && got < n;) {
        const std::string& sql = plan->WalkSql(
            order.eDir, memos, depth, inclusive && depth == columns, atValue && depth == start);
        // Each step asks just for what is missing: if n is 10 and the first step gave 4 rows, the
        // next is limited to 6 and writes from rows[4] on.
        got += ReadRows(m_pConnection->RunForRows(Limited(sql, n - got), m_params, m_sReading),
                        memos, rows, got);
    }
    m_nWalked += got;
    return got;
}

// Takes apart a result however it was obtained, and may start the next read before doing so. The
// server then works while the rows are being decoded.
size_t PostgresqlTable::ReadBatch(const PostgresqlResult& result, PostgresqlKeyPlan* plan,
                                  const ReadAhead::Order& order, bool entry, std::vector<Row>& rows,
                                  size_t n) {
    const auto got = static_cast<size_t>(result.Rows());
    m_nWalked += got;
    size_t decode = got;
    // A walk this long goes on: the next batch is read while this one is
    // decoded and handed out. Its anchor, the last row, is decoded first.
    const bool goesOn = entry ? m_nWalked >= kWalkReadAhead : m_readAhead.AfterLongWalk();
    // A batch shorter than asked for has reached the end, and nothing is left to read ahead.
    if (got == n && goesOn) {
        m_codec.ReadRow(result, static_cast<int>(got - 1), 0, order.bMemos, rows[got - 1]);
        // The size must be the one the walk will ask for next, since TakeAhead accepts only an
        // equal row count.
        SendAhead(plan, order, rows[got - 1], m_readAhead.FollowingSize(n));
        --decode;
    }
    for (size_t i = 0; i < decode; ++i) {
        m_codec.ReadRow(result, static_cast<int>(i), 0, order.bMemos, rows[i]);
    }
    return got;
}

// Empties m_ahead whatever the outcome, so a batch is offered once. It fits only if the walk goes
// on in the same order, right after the row it was sent for, with the same size and stamp. A batch
// sent after pointer 500 is of no use to a fetch after 480; the empty result makes FillBatch read
// by itself.
PostgresqlResult PostgresqlTable::TakeAhead(const ReadAhead::Order& order, const Anchor& anchor,
                                            size_t n) {
    const Ahead ahead = std::exchange(m_ahead, {});
    if (ahead.nTicket == 0 || !(ahead.order == order) || anchor.eKind != Anchor::Kind::After ||
        anchor.nPointer != ahead.nAfter || n != ahead.nRows || Stamp() != ahead.nStamp) {
        return {};
    }
    return m_pConnection->TakeAhead(ahead.nTicket, m_sReading);
}

// Overwrites m_params, so it may run only once the statement they served has its result. Keys that
// need several statements are not read ahead.
void PostgresqlTable::SendAhead(PostgresqlKeyPlan* plan, const ReadAhead::Order& order,
                                const Row& last, size_t n) {
    // A read the program may never want must not be able to spoil a
    // transaction by failing in it.
    if (m_pConnection->InTransaction()) {
        return;
    }
    // The record buffer is needed only while its key is bound. Afterwards the pointer alone
    // identifies the anchor.
    const Anchor anchor = Anchor::After(last.aRecord.data(), last.nPointer);
    const std::string* sql = BindBatch(plan, order.eDir, anchor, order.bMemos, n);
    if (sql == nullptr) {
        return;
    }
    const uint64_t ticket = m_pConnection->SendAhead(*sql, m_params, m_sReading);
    // Ticket 0 means nothing was sent; m_ahead then stays empty and the next batch is read the
    // ordinary way.
    if (ticket != 0) {
        m_ahead = {ticket, order, last.nPointer, n, Stamp()};
    }
}

// Without a key the walk is in record pointer order. The callback runs while the mutex is held,
// and the order and anchor it refers to live only for this call.
bool PostgresqlTable::Fetch(const KeyDef* key, Direction dir, const Anchor& anchor,
                            const ReadOptions& opt, Row& out) {
    Lock lock = Enter();
    PostgresqlKeyPlan* plan = key ? &PlanFor(*key) : nullptr;
    const ReadAhead::Order order{plan, dir, opt.bMemos};
    return m_readAhead.Fetch(order, anchor, Stamp(), out,
                             [&](bool entry, size_t n, std::vector<Row>& rows) {
                                 return FillBatch(plan, order, anchor, entry, rows, n);
                             });
}

// Needs a value for every column of the key. It goes straight to the server and does not touch the
// walk's rows.
bool PostgresqlTable::GetByKey(const KeyDef& key, const uint8_t* record, const ReadOptions& opt,
                               Row& out) {
    Lock lock = Enter();
    PostgresqlKeyPlan& plan = PlanFor(key);
    m_params.Resize(plan.ColumnCount());
    BindKey(plan, plan.ColumnCount(), record);
    return ReadOne(m_pConnection->RunForRows(plan.GetSql(opt.bMemos), m_params, m_sReading), opt,
                   out);
}

// Reads the stored row on each call, also when a walk has it buffered.
bool PostgresqlTable::GetByPointer(RecordPointer ptr, const ReadOptions& opt, Row& out) {
    Lock lock = Enter();
    m_params.Resize(1);
    m_params.SetInteger(0, ptr);
    return ReadOne(
        m_pConnection->RunForRows(m_sByPointer[opt.bMemos ? 1 : 0], m_params, m_sReading), opt,
        out);
}

// Asks the server on each call; with a key, the plan's own count statement is used.
int64_t PostgresqlTable::Count(const KeyDef* key) {
    Lock lock = Enter();
    m_params.Resize(0);
    const std::string& sql = key ? PlanFor(*key).CountSql() : m_sCount;
    return m_pConnection->Run(sql, m_params, What("counting")).Integer(0, 0);
}

// Without a key it tests each unique key that has components, one statement per key, and stops at
// the first match. With a key it tests only that number, and only if the catalog calls it unique.
// nSelf is bound behind the key columns.
bool PostgresqlTable::WouldDuplicate(const Row& row, const KeyDef* key, RecordPointer nSelf) {
    Lock lock = Enter();
    for (const KeyDef& k : m_catalog.Keys()) {
        if ((key != nullptr && key->nNumber != k.nNumber) || !k.IsUnique() || k.aComps.empty()) {
            continue;
        }
        PostgresqlKeyPlan& plan = PlanFor(key ? *key : k);
        m_params.Resize(plan.ColumnCount() + 1);
        BindKeyOfRow(plan, row);
        m_params.SetInteger(plan.ColumnCount(), nSelf);
        if (m_pConnection->Run(plan.DuplicateSql(), m_params, What("checking keys of")).Rows() >
            0) {
            return true;
        }
    }
    return false;
}

// ---- writing ------------------------------------------------------------------

void PostgresqlTable::WriteRefused(RecordPointer ptr, uint64_t nExpectedVersion) {
    // Always throws, so callers may read the result's first row after it. The statement that was
    // refused gave no reason, so this asks for the version and for both locks in shared mode; they
    // last no longer than the transaction.
    m_params.Resize(3);
    m_params.SetInteger(0, ptr);
    m_params.SetInteger(1, PostgresqlLocks::Key(m_name.nOid, PostgresqlLocks::kFileLock));
    m_params.SetInteger(2, PostgresqlLocks::Key(m_name.nOid, ptr));
    const PostgresqlResult r = m_pConnection->Run(
        "SELECT (SELECT " + VersionColumn() + " FROM " + m_sTable + " WHERE " + PointerColumn() +
            "=$1::integer), pg_try_advisory_xact_lock_shared($2::bigint),"
            " pg_try_advisory_xact_lock_shared($3::bigint)",
        m_params, What("writing"));
    // Locks are judged before the version, since a held lock refuses the write whatever the
    // record's state.
    if (r.Text(0, 1) != "t") {
        throw EngineError(ErrorCode::FileLocked, "another program holds the file lock");
    }
    if (r.Text(0, 2) != "t") {
        throw EngineError(ErrorCode::RecordHeld, "record " + std::to_string(ptr));
    }
    // A missing record is reported as such only to a caller that expected no version. One that had
    // read version 4 gets RecordChanged, also if the record has been deleted since.
    if (r.IsNull(0, 0) && nExpectedVersion == 0) {
        throw EngineError(ErrorCode::RecordNotFound, "record " + std::to_string(ptr));
    }
    throw EngineError(ErrorCode::RecordChanged, "record " + std::to_string(ptr));
}

// Sets the pointer and version in row only on success. During a batch the row is queued instead,
// and a refusal shows up when the stream is settled.
void PostgresqlTable::Insert(Row& row) {
    Lock lock = Enter();
    CheckWritable(0);
    if (m_bInBatch) {
        InsertQueued(row);
        return;
    }
    // The file's write lock, once taken in a transaction, is held until it
    // ends: no other program can lock the file before then, so the later
    // Adds of the transaction need not ask for it again.
    const uint64_t transaction = m_pConnection->Transaction();
    // In transaction 12 the first insert finds another number stored and asks for the lock; once
    // it succeeds 12 is stored, and the next insert uses the shorter statement. Outside a
    // transaction the number is 0 and the check is made every time.
    const bool checked = transaction == 0 || transaction != m_nWriteLockedIn;
    const size_t n = m_schema.InsertCount();
    m_params.Resize(checked ? n + 1 : n);
    m_codec.BindRow(m_params, 0, row, true);
    if (checked) {
        m_params.SetInteger(n, PostgresqlLocks::Key(m_name.nOid, PostgresqlLocks::kFileLock));
    }
    const PostgresqlResult r = m_pConnection->Run(m_sInsert[checked ? 0 : 1], m_params, m_sAdding);
    if (r.Rows() == 0) {
        InsertRefused("the record's key values exist in " + m_name.Display());
    }
    // Stored only after a successful insert: a refused one has not proved that the lock is held.
    m_nWriteLockedIn = transaction;
    row.nPointer = static_cast<RecordPointer>(r.Integer(0, 0));
    row.nVersion = static_cast<uint64_t>(r.Integer(0, 1));
    m_share.Changed();
}

// Always throws. If the file's lock can be shared now, the lock was not the obstacle and a key
// value was.
void PostgresqlTable::InsertRefused(const std::string& duplicate) {
    m_params.Resize(1);
    m_params.SetInteger(0, PostgresqlLocks::Key(m_name.nOid, PostgresqlLocks::kFileLock));
    const bool free =
        m_pConnection
            ->Run("SELECT pg_try_advisory_xact_lock_shared($1::bigint)", m_params, m_sAdding)
            .Text(0, 0) == "t";
    if (!free) {
        throw EngineError(ErrorCode::FileLocked, "another program holds the file lock");
    }
    throw EngineError(ErrorCode::DuplicateKey, duplicate);
}

// Drawing from the sequence is not undone by a rollback, so pointers may have gaps. A stream of
// 300 rows takes two blocks of 256, and SettleStream drops the remaining 212.
RecordPointer PostgresqlTable::ReservePointer() {
    if (m_nNextReserved == m_aReserved.size()) {
        m_params.Resize(1);
        m_params.SetText(0, m_sTable);
        const PostgresqlResult r =
            m_pConnection->Run(m_sReserve, m_params, What("taking record pointers of"));
        m_aReserved.resize(static_cast<size_t>(r.Rows()));
        for (size_t i = 0; i < m_aReserved.size(); ++i) {
            m_aReserved[i] = static_cast<RecordPointer>(r.Integer(static_cast<int>(i), 0));
        }
        m_nNextReserved = 0;
    }
    return m_aReserved[m_nNextReserved++];
}

// Fills in pointer and version before the server has answered. They hold only if the stream
// settles without a refusal; otherwise the whole batch is rolled back. kFirstVersion must equal
// the column's default, as nothing is read back.
void PostgresqlTable::InsertQueued(Row& row) {
    const RecordPointer ptr = ReservePointer();
    const size_t n = m_schema.InsertCount();
    m_params.Resize(n + 2);
    m_params.SetInteger(0, ptr);
    m_codec.BindRow(m_params, 1, row, true);
    m_params.SetInteger(n + 1, PostgresqlLocks::Key(m_name.nOid, PostgresqlLocks::kFileLock));
    m_pConnection->Queue(m_sStreamInsert, m_params, m_queued, m_sAdding);
    row.nPointer = ptr;
    row.nVersion = kFirstVersion;
    m_share.Changed();
}

// Waits for the queued inserts and returns only if all were stored. Otherwise it rolls the
// transaction back and throws, so a caller has nothing left to discharge.
void PostgresqlTable::SettleStream() {
    m_aReserved.clear();
    m_nNextReserved = 0;
    m_pConnection->Settle();
    if (m_queued.Clean()) {
        return;
    }
    // No stored failure means that the server reported no error but a row was not inserted.
    // InsertRefused then supplies the error, for a lock or a duplicate.
    std::exception_ptr error = m_queued.failure;
    const bool refused = !error;
    m_queued = {};
    if (refused) {
        try {
            InsertRefused("a record of the stream has key values that exist in " +
                          m_name.Display() + "; nothing of the stream was stored");
        } catch (const EngineError&) {
            error = std::current_exception();
        }
    }
    // Readers may have buffered rows of the stream that the rollback is about to remove.
    m_share.Changed();
    try {
        m_pConnection->Discharge(false, What("rolling back the batch of"));
    } catch (const EngineError&) {
        // The stream's own error says more; what did not commit is gone either way.
    }
    std::rethrow_exception(error);
}

// With bKeepMemos the shorter statement leaves the stored memos as they are. The parameter count n
// must follow the constructor's layout: columns, memos if any, null map, then four values for
// pointer, version and locks.
void PostgresqlTable::Update(Row& row, uint64_t nExpectedVersion, bool bKeepMemos,
                             const Row* /*pBefore*/) {
    Lock lock = Enter();
    CheckWritable(row.nPointer);
    const bool memos = !bKeepMemos;
    const size_t n = m_schema.ColumnCount() + (memos ? m_schema.MemoCount() : 0) + 1;
    m_params.Resize(n + 4);
    m_codec.BindRow(m_params, 0, row, memos);
    m_params.SetInteger(n, row.nPointer);
    m_params.SetInteger(n + 1, static_cast<int64_t>(nExpectedVersion));
    m_params.SetInteger(n + 2, PostgresqlLocks::Key(m_name.nOid, PostgresqlLocks::kFileLock));
    m_params.SetInteger(n + 3, PostgresqlLocks::Key(m_name.nOid, row.nPointer));
    const PostgresqlResult r =
        m_pConnection->RunGuarded(m_sUpdate[memos ? 1 : 0], m_params, m_sChanging);
    // Done before a refusal is reported as well, because a version that does not match shows that
    // buffered rows may be old.
    m_share.Changed();
    if (r.Rows() == 0) {
        WriteRefused(row.nPointer, nExpectedVersion);
    }
    row.nVersion = static_cast<uint64_t>(r.Integer(0, 0));
}

// Deletes under the same version and lock rules as Update; the holds are dropped only once the row
// is gone.
void PostgresqlTable::Erase(RecordPointer ptr, uint64_t nExpectedVersion) {
    Lock lock = Enter();
    CheckWritable(ptr);
    m_params.Resize(4);
    m_params.SetInteger(0, ptr);
    m_params.SetInteger(1, static_cast<int64_t>(nExpectedVersion));
    m_params.SetInteger(2, PostgresqlLocks::Key(m_name.nOid, PostgresqlLocks::kFileLock));
    m_params.SetInteger(3, PostgresqlLocks::Key(m_name.nOid, ptr));
    const PostgresqlResult r = m_pConnection->Run(m_sDelete, m_params, m_sDeleting);
    m_share.Changed();
    if (r.Rows() == 0) {
        WriteRefused(ptr, nExpectedVersion);
    }
    // A deleted record is held by nobody, also when a rollback brings it back.
    DropHold(ptr);
    m_share.Forget(ptr);
}

void PostgresqlTable::EraseAll() {
    Lock lock = Enter();
    CheckWritable(0);
    // Another opener, here or in another program, may stand on a record.
    if (m_share.OpenerCount() > 1 || !PostgresqlLocks::Unused(*m_pConnection, m_name.nOid)) {
        throw EngineError(ErrorCode::AccessDenied, "emptying needs the file to itself");
    }
    m_pConnection->Exec("DELETE FROM " + m_sTable, What("emptying"));
    // DropHold removes the element from m_held, so the loop takes the first one afresh instead of
    // iterating. The pointer is passed by value and outlives its element.
    while (!m_held.empty()) {
        DropHold(*m_held.begin());
    }
    m_share.ForgetAll();
    m_share.Changed();
}

void PostgresqlTable::Pack() {
    Lock lock = Enter();
    // VACUUM cannot run inside a transaction; the space comes back later then.
    if (!m_pConnection->InTransaction()) {
        m_pConnection->Exec("VACUUM " + m_sTable, What("packing"));
    }
}

// ---- locks --------------------------------------------------------------------

bool PostgresqlTable::LockRecord(RecordPointer ptr, Wait wait) {
    Lock lock = Enter();
    // Holds are not counted: however often a record is locked, one UnlockRecord frees it.
    if (m_held.count(ptr) != 0) {
        return true;
    }
    const bool granted = Retry(lock, wait, [&] {
        // Tables on this connection must be asked here, because the server grants an advisory lock
        // again to the session that already has it.
        if (m_share.HeldByOther(ptr, this) || m_share.LockedByOther(this, Transaction())) {
            return false;
        }
        return PostgresqlLocks::TryHold(*m_pConnection, m_name.nOid, ptr) ==
               PostgresqlLocks::Hold::Granted;
    });
    if (granted) {
        m_held.insert(ptr);
        // Retry returns with the mutex held since the successful attempt, so no other table can
        // have taken the record in between.
        m_share.TryHold(ptr, this);
    }
    return granted;
}

void PostgresqlTable::UnlockRecord(RecordPointer ptr) {
    Lock lock = Enter();
    DropHold(ptr);
}

// Needs the mutex held by the caller. A record this table does not hold costs no statement and
// cannot release another table's hold.
void PostgresqlTable::DropHold(RecordPointer ptr) {
    if (m_held.erase(ptr) == 0) {
        return;
    }
    m_share.Release(ptr, this);
    PostgresqlLocks::Release(*m_pConnection, m_name.nOid, ptr);
}

void PostgresqlTable::UnlockRecords() {
    Lock lock = Enter();
    for (RecordPointer ptr : m_held) {
        PostgresqlLocks::Release(*m_pConnection, m_name.nOid, ptr);
    }
    m_held.clear();
    m_share.ReleaseAll(this);
}

// Unlike LockForTransaction it accepts no partner: a lock of another table on the connection
// refuses it. Locking twice succeeds and needs one UnlockTable.
bool PostgresqlTable::LockTable(Wait wait) {
    Lock lock = Enter();
    if (m_bLocked) {
        return true;
    }
    m_bLocked = Retry(lock, wait, [&] {
        return !m_share.LockedByOther(this) &&
               PostgresqlLocks::TryLockFile(*m_pConnection, m_name.nOid);
    });
    if (m_bLocked) {
        m_share.TryLock(this);
    }
    return m_bLocked;
}

// Shares the file lock between tables whose transactions run on the same thread. Only the table
// that really took the lock sets the flags, so only that one gives it back at the end.
bool PostgresqlTable::LockForTransaction(Wait wait) {
    const auto self = std::this_thread::get_id();
    Lock lock = Enter();
    bool owned = false;
    const bool granted = Retry(lock, wait, [&] {
        if (m_share.LockedByOther(this, self)) {
            return false;
        }
        // A partner of the transaction holds it already: this table shares it.
        owned = !m_share.LockedByOther(this);
        return !owned || (PostgresqlLocks::TryLockFile(*m_pConnection, m_name.nOid) &&
                          m_share.TryLock(this, self));
    });
    if (granted && owned) {
        m_bLocked = true;
        m_bLockedByTransaction = true;
    }
    return granted;
}

// Clears both flags, so the end of a transaction does not release the file lock a second time.
void PostgresqlTable::UnlockTable() {
    Lock lock = Enter();
    if (!m_bLocked) {
        return;
    }
    m_bLocked = false;
    m_bLockedByTransaction = false;
    m_share.Unlock(this);
    PostgresqlLocks::UnlockFile(*m_pConnection, m_name.nOid);
}

// ---- transactions and batches -------------------------------------------------

void PostgresqlTable::BeginTransaction(Wait wait) {
    if (m_bInTransaction) {
        throw EngineError(ErrorCode::TransactionActive);
    }
    // A transaction works on its files alone, as Lock would.
    if (!m_bLocked && !LockForTransaction(wait)) {
        throw EngineError(ErrorCode::FileLocked, "another file object holds the file lock");
    }
    try {
        Lock lock = Enter();
        if (m_bInBatch) {
            // The batch's transaction becomes this one, unless a write of
            // the batch was refused: then the batch is rolled back and the
            // Logout fails with its error.
            m_bInBatch = false;
            // The batch is already enlisted with the connection, so a second Enlist would be one
            // more than EndTransaction discharges.
            SettleStream();
        } else {
            m_pConnection->Enlist(What("starting a transaction on"));
        }
    } catch (...) {
        // The lock on the mutex ended with the try block, so UnlockTable can take it again.
        if (m_bLockedByTransaction) {
            UnlockTable();
        }
        throw;
    }
    // Set last: after a failure above there is no transaction to end.
    m_bInTransaction = true;
}

void PostgresqlTable::EndTransaction(bool commit) {
    if (!m_bInTransaction) {
        throw EngineError(ErrorCode::TransactionNotActive);
    }
    // Cleared before the commit is tried, so a failed commit ends the transaction too and a new
    // one can begin.
    m_bInTransaction = false;
    try {
        // Not Enter: the end must reach the connection even when no other
        // statement can run in the transaction any more.
        Lock lock(m_pConnection->Mutex());
        m_readAhead.Clear();
        if (!commit) {
            // The rollback restores old rows, so what other tables have buffered no longer holds.
            m_share.Changed();
        }
        m_pConnection->Discharge(commit, What(commit ? "committing" : "rolling back"));
    } catch (...) {
        if (m_bLockedByTransaction) {
            UnlockTable();
        }
        throw;
    }
    // The file lock is given up only after the discharge, so others get the file when the outcome
    // is settled.
    if (m_bLockedByTransaction) {
        UnlockTable();
    }
}

void PostgresqlTable::CommitTransaction() { EndTransaction(true); }

void PostgresqlTable::RollbackTransaction() { EndTransaction(false); }

// Does nothing inside a transaction; m_bInBatch stays false, the inserts run singly, and the
// matching EndBatch has no effect either.
void PostgresqlTable::BeginBatch() {
    Lock lock = Enter();
    if (m_bInBatch || m_bInTransaction) {
        return;
    }
    m_pConnection->Enlist(What("starting a batch on"));
    m_bInBatch = true;
}

void PostgresqlTable::EndBatch() {
    Lock lock = Enter();
    if (!m_bInBatch) {
        return;
    }
    // Cleared first: if SettleStream throws, it has rolled back already, and the destructor must
    // not discharge the batch again.
    m_bInBatch = false;
    SettleStream();
    m_pConnection->Discharge(true, What("writing the batch to"));
}

void PostgresqlTable::SetReadAhead(int32_t nRows) {
    Lock lock = Enter();
    // Tests the sign before the cast, which would turn a negative count into a huge one. 5000
    // becomes 1024, while 0 and -1 both pass 0.
    m_readAhead.SetFixed(nRows > 0 ? std::min(static_cast<size_t>(nRows), kMaxFixedBatch) : 0);
}

// Takes the mutex without setting the lock wait. Enter compares the wait with the options each
// time, so a changed value reaches the session with the next call that uses it.
std::string PostgresqlTable::Send(std::string_view command) {
    Lock lock(m_pConnection->Mutex());
    return m_options.Send(command);
}

std::shared_ptr<IViewRows> PostgresqlTable::PrepareView(const ViewQuery& query) {
    Lock lock = Enter();
    return PostgresqlViewRows::Prepare(*this, query);
}

}  // namespace TavorenDrv
