/*
 * Runs SQL for the driver over one libpq connection, which it reopens when it is lost outside a
 * transaction. Statements are prepared once per session and then executed by name, with their
 * parameters held in arrays laid out as libpq wants them. Writes can be queued in a pipeline and
 * one query can be sent ahead, so Ensure calls Settle to collect such pending results before
 * another statement uses the connection. Several tables can enlist in one transaction: the first
 * sends BEGIN and the last to discharge sends COMMIT or ROLLBACK, depending on the flags that
 * failures left behind.
 */
#include "engine/drivers/postgresql/PostgresqlConnection.h"

#include <libpq-fe.h>

#include <array>
#include <charconv>

#include "engine/core/EngineError.h"
#include "engine/drivers/postgresql/PostgresqlError.h"
#include "engine/drivers/postgresql/PostgresqlOptions.h"

namespace TavorenDrv {

// ---- PostgresqlResult ---------------------------------------------------------

PostgresqlResult::PostgresqlResult(PostgresqlResult&& other) noexcept
    : m_pResult(std::exchange(other.m_pResult, nullptr)) {}

// Assigning a result to itself must not clear it, or the object would keep a pointer to freed
// memory. PQclear accepts the null of an empty or moved-from result.
PostgresqlResult& PostgresqlResult::operator=(PostgresqlResult&& other) noexcept {
    if (this != &other) {
        PQclear(m_pResult);
        m_pResult = std::exchange(other.m_pResult, nullptr);
    }
    return *this;
}

PostgresqlResult::~PostgresqlResult() { PQclear(m_pResult); }

// An empty result counts as no rows, so a loop over the rows never reaches the accessors below
// with a null pointer.
int PostgresqlResult::Rows() const { return m_pResult ? PQntuples(m_pResult) : 0; }

bool PostgresqlResult::IsNull(int row, int column) const {
    return PQgetisnull(m_pResult, row, column) != 0;
}

// The view points into the result and is valid only while that lives. The length is taken from
// libpq because binary values may contain zero bytes; a NULL reads as empty text, so only IsNull
// tells the two apart.
std::string_view PostgresqlResult::Text(int row, int column) const {
    return {PQgetvalue(m_pResult, row, column),
            static_cast<size_t>(PQgetlength(m_pResult, row, column))};
}

// Reads decimal digits, so it suits results in text format, not the binary ones of RunForRows.
// NULL, empty text and numbers out of range give 0.
int64_t PostgresqlResult::Integer(int row, int column) const {
    const std::string_view s = Text(row, column);
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// ---- PostgresqlParams ---------------------------------------------------------

void PostgresqlParams::Resize(size_t n) {
    // Slots that existed before keep their former values, so each parameter has to be set anew for
    // a statement. Resize comes before the setters: growing the storage can move the texts that
    // m_aValues points to.
    m_aValues.resize(n, nullptr);
    m_aLengths.resize(n, 0);
    m_aFormats.resize(n, 0);
    // The texts keep their room when a statement of fewer parameters comes
    // between: a parameter grows once, not at every statement.
    if (m_aStorage.size() < n) {
        m_aStorage.resize(n);
    }
}

void PostgresqlParams::SetText(size_t i, std::string_view text) {
    m_aStorage[i].assign(text);
    SetStored(i);
}

// The longest value, the lowest 64-bit integer, takes 20 characters, so the conversion cannot run
// out of room.
void PostgresqlParams::SetInteger(size_t i, int64_t v) {
    std::array<char, 24> digits{};
    const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), v);
    SetText(i, std::string_view(digits.data(), static_cast<size_t>(r.ptr - digits.data())));
}

void PostgresqlParams::SetNull(size_t i) {
    m_aValues[i] = nullptr;
    m_aLengths[i] = 0;
    m_aFormats[i] = 0;
}

// The bytes are borrowed, not copied as in SetText: they must stay in place until the statement
// has been sent.
void PostgresqlParams::SetBinary(size_t i, const uint8_t* bytes, size_t n) {
    // libpq reads a null pointer as NULL, also for an empty value.
    static constexpr char kEmpty = 0;
    m_aValues[i] = n == 0 ? &kEmpty : reinterpret_cast<const char*>(bytes);
    m_aLengths[i] = static_cast<int>(n);
    m_aFormats[i] = 1;
}

// The pointer is taken again after each assignment, since a longer text may have moved the
// string's buffer.
void PostgresqlParams::SetStored(size_t i) {
    m_aValues[i] = m_aStorage[i].c_str();
    m_aLengths[i] = static_cast<int>(m_aStorage[i].size());
    m_aFormats[i] = 0;
}

// ---- PostgresqlConnection -----------------------------------------------------

PostgresqlConnection::PostgresqlConnection(std::string owner) : m_sOwner(std::move(owner)) {
    Connect();
}

PostgresqlConnection::~PostgresqlConnection() { PQfinish(m_pConn); }

// Prepared statements belong to the session, so their names are forgotten with the old connection.
// When connecting fails, m_pConn stays null, Healthy reports false, and the next Ensure tries
// again.
void PostgresqlConnection::Connect() {
    PQfinish(m_pConn);
    m_pConn = nullptr;
    m_prepared.clear();
    // The OWNER is expanded as a connection string or URI; the settings
    // after it are the driver's own and win.
    const std::array<const char*, 4> keywords{"dbname", "client_encoding", "application_name",
                                              nullptr};
    const std::array<const char*, 4> values{m_sOwner.c_str(), "UTF8", "tavoren", nullptr};
    m_pConn = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (m_pConn == nullptr || PQstatus(m_pConn) != CONNECTION_OK) {
        const std::string message =
            m_pConn ? PQerrorMessage(m_pConn) : std::string("out of memory");
        PQfinish(m_pConn);
        m_pConn = nullptr;
        throw EngineError(ErrorCode::DriverFailure, "cannot connect to the server: " +
                                                        PostgresqlError::Scrub(message, m_sOwner));
    }
    // The server's notices (a lock that was not held, ...) are no business of
    // the program's standard error.
    PQsetNoticeProcessor(
        m_pConn, [](void*, const char*) {}, nullptr);
    // The number changes with each connection made, so a session number noted earlier no longer
    // matches after a reconnect.
    ++m_nSession;
    m_bLost = false;
    m_nLockTimeoutMs = -1;
    const std::string setup =
        "SET DateStyle TO ISO; SET extra_float_digits TO 1; SET client_min_messages TO warning;"
        " SET lock_timeout TO " +
        std::to_string(PostgresqlOptions::kDefaultBusyMs);
    // Sent by PQexec because that accepts several statements in one string, which prepared
    // execution does not. The timeout is recorded only after this succeeds and stays -1 until
    // then.
    Exec(setup, "setting up the session");
    m_nLockTimeoutMs = PostgresqlOptions::kDefaultBusyMs;
}

void PostgresqlConnection::SetLockTimeout(int32_t ms, std::string_view what) {
    // Where no statement can run (a transaction the server abandoned, a
    // session that is gone), the request's own statement says why; ending
    // the transaction must not be kept from the connection by this.
    if (m_bFailed || m_bLost || !Healthy()) {
        return;
    }
    // To the server a lock_timeout of 0 means waiting without limit, so 0 or less is sent as 1
    // millisecond. The member keeps the value that was asked for.
    Exec("SET lock_timeout TO " + std::to_string(ms > 0 ? ms : 1), what);
    m_nLockTimeoutMs = ms;
}

// PQstatus reports what libpq already knows and sends nothing, so a connection the server has
// dropped can look healthy until a statement fails on it.
bool PostgresqlConnection::Healthy() const {
    return m_pConn != nullptr && PQstatus(m_pConn) == CONNECTION_OK;
}

// Pending results are settled first, because the connection cannot take an ordinary statement
// before they are read. A silent reconnect is allowed only outside a transaction, since a new
// session would lack the transaction's earlier changes.
void PostgresqlConnection::Ensure(std::string_view what) {
    Settle();
    if (Healthy()) {
        return;
    }
    if (InTransaction()) {
        m_bLost = true;
        throw EngineError(ErrorCode::DriverFailure,
                          std::string(what) +
                              ": the connection to the server was lost; the transaction was "
                              "rolled back");
    }
    Connect();
}

// After an error the server refuses further statements until a rollback, so the transaction is
// marked for Discharge before the error is thrown.
void PostgresqlConnection::Fail(const pg_result* result, std::string_view what) {
    if (InTransaction()) {
        m_bFailed = true;
        if (PQstatus(m_pConn) != CONNECTION_OK) {
            m_bLost = true;
        }
    }
    PostgresqlError::Throw(m_pConn, result, what, m_sOwner);
}

PostgresqlResult PostgresqlConnection::Check(pg_result* raw, std::string_view what) {
    // Takes ownership before the status is examined, so the result is freed even when Fail throws.
    // A null result counts as a fatal error.
    PostgresqlResult result(raw);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        Fail(raw, what);
    }
    return result;
}

PostgresqlResult PostgresqlConnection::Exec(const std::string& sql, std::string_view what) {
    Ensure(what);
    return Check(PQexec(m_pConn, sql.c_str()), what);
}

// Call it after Ensure, since a reconnect would make the returned name useless, and outside a
// pipeline, where the blocking PQprepare is not allowed.
const std::string& PostgresqlConnection::Prepared(const std::string& sql, int nParams,
                                                  std::string_view what) {
    auto it = m_prepared.find(sql);
    if (it != m_prepared.end()) {
        return it->second;
    }
    // Numbering by the map's size gives each statement of a session its own name: two known
    // statements make the next one tavoren_3. A failed prepare adds no entry, so its number is
    // used again.
    std::string name = "tavoren_" + std::to_string(m_prepared.size() + 1);
    Check(PQprepare(m_pConn, name.c_str(), sql.c_str(), nParams, nullptr), what);
    return m_prepared.emplace(sql, std::move(name)).first->second;
}

PostgresqlResult PostgresqlConnection::Execute(const std::string& sql,
                                               const PostgresqlParams& params,
                                               std::string_view what, int resultFormat) {
    Ensure(what);
    const auto n = static_cast<int>(params.Size());
    const std::string& name = Prepared(sql, n, what);
    return Check(PQexecPrepared(m_pConn, name.c_str(), n, params.Values(), params.Lengths(),
                                params.Formats(), resultFormat),
                 what);
}

PostgresqlResult PostgresqlConnection::Run(const std::string& sql, const PostgresqlParams& params,
                                           std::string_view what) {
    return Execute(sql, params, what, 0);
}

PostgresqlResult PostgresqlConnection::RunForRows(const std::string& sql,
                                                  const PostgresqlParams& params,
                                                  std::string_view what) {
    return Execute(sql, params, what, 1);
}

// The callback must not use this connection: results are still arriving on it while the callback
// runs.
void PostgresqlConnection::RunForEachRow(
    const std::string& sql, const PostgresqlParams& params, std::string_view what,
    const std::function<void(const PostgresqlResult&, int)>& row) {
    Ensure(what);
    const auto n = static_cast<int>(params.Size());
    const std::string& name = Prepared(sql, n, what);
    if (PQsendQueryPrepared(m_pConn, name.c_str(), n, params.Values(), params.Lengths(),
                            params.Formats(), 1) != 1) {
        Fail(nullptr, what);
    }
    // Where libpq refuses one row at a time, the rows come in one result,
    // which the loop below reads just as well.
    PQsetSingleRowMode(m_pConn);
    // An exception from the callback or a failed result is kept until the rest has been read, as
    // leaving earlier would block the connection for the next statement. Later rows are then read
    // but not handed out.
    std::exception_ptr failure;
    while (PGresult* raw = PQgetResult(m_pConn)) {
        const PostgresqlResult result(raw);
        if (failure) {
            continue;
        }
        try {
            const ExecStatusType status = PQresultStatus(raw);
            // In single-row mode three rows come as three results of one row each, followed by an
            // empty PGRES_TUPLES_OK, for which the loop over the rows does nothing.
            if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
                Fail(raw, what);
            }
            for (int r = 0; r < result.Rows(); ++r) {
                row(result, r);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

PostgresqlResult PostgresqlConnection::NextPipelined() {
    PostgresqlResult result(PQgetResult(m_pConn));
    // Each statement's results end with a null one.
    while (PGresult* extra = PQgetResult(m_pConn)) {
        PQclear(extra);
    }
    return result;
}

// Lets a write fail without costing the transaction its earlier changes, by setting a savepoint
// before it. Outside a transaction a failed statement undoes itself, so a plain Run is enough.
PostgresqlResult PostgresqlConnection::RunGuarded(const std::string& sql,
                                                  const PostgresqlParams& params,
                                                  std::string_view what) {
    if (!InTransaction()) {
        return Run(sql, params, what);
    }
    Ensure(what);
    const auto n = static_cast<int>(params.Size());
    const std::string& name = Prepared(sql, n, what);
    // The three statements travel together and cost one round trip. Prepared has to come before
    // this, while the connection is still out of pipeline mode.
    const bool sent = PQenterPipelineMode(m_pConn) == 1 &&
                      PQsendQueryParams(m_pConn, "SAVEPOINT tavoren_write", 0, nullptr, nullptr,
                                        nullptr, nullptr, 0) == 1 &&
                      PQsendQueryPrepared(m_pConn, name.c_str(), n, params.Values(),
                                          params.Lengths(), params.Formats(), 0) == 1 &&
                      PQsendQueryParams(m_pConn, "RELEASE SAVEPOINT tavoren_write", 0, nullptr,
                                        nullptr, nullptr, nullptr, 0) == 1 &&
                      PQpipelineSync(m_pConn) == 1;
    if (!sent) {
        PQexitPipelineMode(m_pConn);
        Fail(nullptr, what);
    }
    // Results come in the order sent. Once one statement fails, the server skips the rest up to
    // the sync, so after a failed write the savepoint has not been released and can still be
    // rolled back to.
    PostgresqlResult savepoint = NextPipelined();
    PostgresqlResult result = NextPipelined();
    PostgresqlResult release = NextPipelined();
    PQclear(PQgetResult(m_pConn));  // the sync
    PQexitPipelineMode(m_pConn);
    const auto ok = [](const PostgresqlResult& r) {
        const ExecStatusType status = r.Get() ? PQresultStatus(r.Get()) : PGRES_FATAL_ERROR;
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    };
    if (ok(savepoint) && ok(result) && ok(release)) {
        return result;
    }
    // With the connection gone or no savepoint set there is nothing to go back to, so Fail marks
    // the whole transaction as failed.
    if (!Healthy() || !ok(savepoint)) {
        Fail(ok(savepoint) ? result.Get() : savepoint.Get(), what);
    }
    // The statement failed: take back what it did, and only that.
    Exec("ROLLBACK TO SAVEPOINT tavoren_write", what);
    // Throws directly instead of through Fail: the transaction is usable again, and setting
    // m_bFailed would turn its later commit into a rollback.
    PostgresqlError::Throw(m_pConn, result.Get(), what, m_sOwner);
}

// Sends a write without waiting for its result. The outcome is kept by address and filled by
// Settle, so it must outlive the queue; it may serve several writes.
void PostgresqlConnection::Queue(const std::string& sql, const PostgresqlParams& params,
                                 PostgresqlQueued& outcome, std::string_view what) {
    if (m_queued.empty()) {
        Ensure(what);
    }
    const auto n = static_cast<int>(params.Size());
    if (m_queued.empty()) {
        // Prepared before the pipeline starts, so that it holds writes alone.
        Prepared(sql, n, what);
    }
    const auto it = m_prepared.find(sql);
    // A statement new to the session cannot be prepared inside the pipeline. The queue is settled
    // first, and the second call finds it empty and prepares the statement, so this goes only one
    // level deep.
    if (it == m_prepared.end()) {
        Settle();
        Queue(sql, params, outcome, what);
        return;
    }
    const bool sent = (!m_queued.empty() || PQenterPipelineMode(m_pConn) == 1) &&
                      PQsendQueryPrepared(m_pConn, it->second.c_str(), n, params.Values(),
                                          params.Lengths(), params.Formats(), 0) == 1;
    if (!sent) {
        Settle();
        Fail(nullptr, what);
    }
    m_queued.push_back(&outcome);
    // Limits how many results can be outstanding at a time.
    if (m_queued.size() >= kQueueDepth) {
        Settle();
    }
}

// Sends a query whose rows TakeAhead collects later. Ensure discards an earlier one that is still
// pending, so at most one is under way.
uint64_t PostgresqlConnection::SendAhead(const std::string& sql, const PostgresqlParams& params,
                                         std::string_view what) {
    Ensure(what);
    const auto n = static_cast<int>(params.Size());
    const std::string& name = Prepared(sql, n, what);
    if (PQsendQueryPrepared(m_pConn, name.c_str(), n, params.Values(), params.Lengths(),
                            params.Formats(), 1) != 1) {
        // What broke shows at the next statement, which meets it anyway.
        DrainAhead();
        return 0;
    }
    // Tickets are not reused, so the ticket of a discarded query cannot match a newer one.
    m_nAhead = ++m_nLastAhead;
    return m_nAhead;
}

// A stale ticket or 0 gives an empty result without an error; the caller must then run the query
// itself.
PostgresqlResult PostgresqlConnection::TakeAhead(uint64_t ticket, std::string_view what) {
    if (ticket == 0 || ticket != m_nAhead) {
        return {};
    }
    pg_result* raw = PQgetResult(m_pConn);
    // The connection is freed before the status is checked, because Check may throw.
    DrainAhead();
    return Check(raw, what);
}

void PostgresqlConnection::DrainAhead() {
    m_nAhead = 0;
    while (PGresult* extra = PQgetResult(m_pConn)) {
        PQclear(extra);
    }
}

// Failures of queued writes are stored in their outcomes rather than thrown from here, so callers
// have to look there after settling.
void PostgresqlConnection::Settle() {
    if (m_nAhead != 0) {
        DrainAhead();
    }
    if (m_queued.empty()) {
        return;
    }
    // Without the sync no results can be awaited, so each queued write is given an empty result
    // and counts as failed.
    const bool synced = PQpipelineSync(m_pConn) == 1;
    for (PostgresqlQueued* outcome : m_queued) {
        PostgresqlResult result = synced ? NextPipelined() : PostgresqlResult();
        const ExecStatusType status =
            result.Get() ? PQresultStatus(result.Get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK) {
            // A write that succeeded but touched no row is counted as refused. Only the first
            // failure of an outcome is kept, as the writes behind it are merely skipped by the
            // server.
            outcome->nRefused += std::string_view(PQcmdTuples(result.Get())) == "0" ? 1 : 0;
        } else if (!outcome->failure) {
            try {
                Fail(result.Get(), "writing a batch");
            } catch (const EngineError&) {
                outcome->failure = std::current_exception();
            }
        }
    }
    m_queued.clear();
    if (synced) {
        PQclear(PQgetResult(m_pConn));  // the sync
    }
    PQexitPipelineMode(m_pConn);
}

// The count rises only after BEGIN has succeeded, so a failed BEGIN leaves no transaction open,
// and Ensure may still reconnect before sending it.
void PostgresqlConnection::Enlist(std::string_view what) {
    if (m_nEnlisted == 0) {
        Exec("BEGIN", what);
        ++m_nTransaction;
        m_bRollback = false;
        m_bFailed = false;
        m_nLockTimeoutAtBegin = m_nLockTimeoutMs;
    }
    ++m_nEnlisted;
}

// One member asking for a rollback decides for all. If the first of two passes false and the
// second true, the second sends ROLLBACK and gets an exception, because its commit did not happen.
void PostgresqlConnection::Discharge(bool commit, std::string_view what) {
    if (m_nEnlisted == 0) {
        return;
    }
    // Comes before the flags are read, as a queued write that failed sets m_bFailed only here.
    Settle();
    m_bRollback = m_bRollback || !commit;
    if (--m_nEnlisted > 0) {
        return;
    }
    const bool failed = m_bFailed;
    const bool lost = m_bLost || !Healthy();
    m_bFailed = false;
    m_bLost = false;
    // The server has already dropped the transaction along with the session, so a requested
    // rollback is done and only a commit has to report failure.
    if (lost) {
        if (commit) {
            throw EngineError(ErrorCode::DriverFailure,
                              std::string(what) +
                                  ": the connection to the server was lost; nothing was committed");
        }
        return;
    }
    if (m_bRollback || failed) {
        Exec("ROLLBACK", what);
        // SET takes part in the transaction, so ROLLBACK also brings back the lock timeout in
        // force at BEGIN, and the recorded value must follow. After COMMIT the latest one stays
        // valid.
        m_nLockTimeoutMs = m_nLockTimeoutAtBegin;
        if (commit) {
            throw EngineError(
                ErrorCode::DriverFailure,
                std::string(what) + ": a statement of the transaction failed; it was rolled back");
        }
        return;
    }
    Exec("COMMIT", what);
}

// Creates the share at the first request for an oid and returns the same one afterwards. It lives
// behind a pointer, so the reference stays good when more tables are added to the map.
TableShare& PostgresqlConnection::Share(uint32_t oid) {
    std::unique_ptr<TableShare>& share = m_shares[oid];
    if (!share) {
        // Other sessions meet the advisory locks (PostgresqlLocks), not a
        // lock file.
        share = std::make_unique<TableShare>(nullptr, std::to_string(oid));
    }
    return *share;
}

}  // namespace TavorenDrv
