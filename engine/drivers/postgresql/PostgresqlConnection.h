// One libpq session to the server an OWNER names, shared by every table that
// one thread opens with that OWNER, so that a Logout over several of them is
// one server transaction. Every member is used under Mutex().
//
// A lost session is noticed by the statement that meets it (which fails,
// naming what it was doing, never the OWNER); the next request opens a new
// one, unless a transaction was under way: its tables first learn that it
// was rolled back, and the session comes back once they have ended it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/driver/TableShare.h"

struct pg_conn;
struct pg_result;

namespace TavorenDrv {

// A statement's result, freed with the object.
class PostgresqlResult {
public:
    PostgresqlResult() = default;
    explicit PostgresqlResult(pg_result* result) : m_pResult(result) {}
    PostgresqlResult(PostgresqlResult&& other) noexcept;
    PostgresqlResult& operator=(PostgresqlResult&& other) noexcept;
    PostgresqlResult(const PostgresqlResult&) = delete;
    PostgresqlResult& operator=(const PostgresqlResult&) = delete;
    ~PostgresqlResult();

    pg_result* Get() const { return m_pResult; }
    int Rows() const;
    bool IsNull(int row, int column) const;
    std::string_view Text(int row, int column) const;
    int64_t Integer(int row, int column) const;

private:
    pg_result* m_pResult = nullptr;
};

// The parameters of one statement, all in text form but for binary values
// (bytea). Their storage is kept between statements, so binding a warm set
// allocates nothing.
class PostgresqlParams {
public:
    void Resize(size_t n);
    size_t Size() const { return m_aValues.size(); }
    // The text is copied into the set's own storage.
    void SetText(size_t i, std::string_view text);
    void SetInteger(size_t i, int64_t v);
    void SetNull(size_t i);
    // Bound in place: the bytes must outlive the statement.
    void SetBinary(size_t i, const uint8_t* bytes, size_t n);
    // Storage for building a parameter in place; SetStored binds it.
    std::string& Storage(size_t i) { return m_aStorage[i]; }
    void SetStored(size_t i);

    const char* const* Values() const { return m_aValues.data(); }
    const int* Lengths() const { return m_aLengths.data(); }
    const int* Formats() const { return m_aFormats.data(); }

private:
    std::vector<const char*> m_aValues;
    std::vector<int> m_aLengths;
    std::vector<int> m_aFormats;
    std::vector<std::string> m_aStorage;
};

// What became of the writes one table queued (PostgresqlConnection::Queue),
// once their answers have been read.
struct PostgresqlQueued {
    size_t nRefused = 0;         // writes that changed no row
    std::exception_ptr failure;  // the first statement the server refused
    bool Clean() const { return nRefused == 0 && !failure; }
};

class PostgresqlConnection {
public:
    using Lock = std::unique_lock<std::mutex>;

    // Connects; throws EngineError (scrubbed of the OWNER) when it cannot.
    explicit PostgresqlConnection(std::string owner);
    ~PostgresqlConnection();
    PostgresqlConnection(const PostgresqlConnection&) = delete;
    PostgresqlConnection& operator=(const PostgresqlConnection&) = delete;

    std::mutex& Mutex() { return m_mutex; }
    // Only for scrubbing messages: never shown.
    const std::string& Owner() const { return m_sOwner; }
    pg_conn* Handle() const { return m_pConn; }

    // Opens a new session when the last one was lost (and no transaction is
    // waiting to be ended); `what` names the request in the error. Each
    // session has its own number.
    void Ensure(std::string_view what);
    uint64_t Session() const { return m_nSession; }
    // The session is up (as far as libpq knows without asking the server).
    bool Healthy() const;

    // A statement without parameters (several, separated by semicolons).
    PostgresqlResult Exec(const std::string& sql, std::string_view what);
    // A statement with parameters, prepared once per session and text.
    PostgresqlResult Run(const std::string& sql, const PostgresqlParams& params,
                         std::string_view what);
    // Run, with the result columns in binary form: what reads records uses
    // it, so that neither side turns numbers and dates into text.
    PostgresqlResult RunForRows(const std::string& sql, const PostgresqlParams& params,
                                std::string_view what);
    // RunForRows, handing each row to `row` (its result and the row's index
    // in it) as it arrives instead of when the last one has: the caller works
    // on the first rows while the server still sends the others. A failure
    // (the server's, or one `row` throws) comes after the statement's
    // remaining rows were read and dropped, so the session is free again.
    void RunForEachRow(const std::string& sql, const PostgresqlParams& params,
                       std::string_view what,
                       const std::function<void(const PostgresqlResult&, int)>& row);
    // Run, in a savepoint when a transaction is open, so that its failure
    // takes back only what it did: the savepoint, the statement and its
    // release go to the server in one round trip (a pipeline).
    PostgresqlResult RunGuarded(const std::string& sql, const PostgresqlParams& params,
                                std::string_view what);
    // Runs `write` in a savepoint when a transaction is open, so that its
    // failure takes back only what it did.
    template <typename Write>
    auto Guarded(Write&& write) -> decltype(write());

    // Sends a write without waiting for its answer (a pipeline); the
    // answers are read, into `outcome`, when kQueueDepth writes wait or
    // before any other statement goes out (Settle). `outcome` must outlive
    // the wait: its table settles before it goes.
    void Queue(const std::string& sql, const PostgresqlParams& params, PostgresqlQueued& outcome,
               std::string_view what);
    // Reads every queued write's answer and leaves pipeline mode; drops a
    // read sent ahead.
    void Settle();

    // Sends a read (RunForRows) whose rows are not needed yet, so that the
    // server works on it while the caller goes on: its answer waits on the
    // session until TakeAhead collects it, and any other statement first
    // reads it and throws it away. Answers the read's ticket, 0 when it could
    // not be sent (the statement then runs the ordinary way).
    uint64_t SendAhead(const std::string& sql, const PostgresqlParams& params,
                       std::string_view what);
    // The rows of the read sent ahead as `ticket`; an empty result when they
    // were thrown away. A read the server refused fails as RunForRows would.
    PostgresqlResult TakeAhead(uint64_t ticket, std::string_view what);
    static constexpr size_t kQueueDepth = 256;

    // Tables take part in the session's transaction: the first one in
    // begins it, the last one out commits it (or rolls it back when any of
    // them asked to, or when a statement failed in it). Throws DriverFailure
    // when the transaction did not commit.
    void Enlist(std::string_view what);
    void Discharge(bool commit, std::string_view what);
    bool InTransaction() const { return m_nEnlisted > 0; }
    // Which server transaction is open (0: none); each has its own number.
    uint64_t Transaction() const { return InTransaction() ? m_nTransaction : 0; }

    // The session's lock_timeout as last set, in milliseconds (-1: not
    // known); tables set their own before their statements run.
    int32_t LockTimeout() const { return m_nLockTimeoutMs; }
    // 0 waits as little as the server can (it reads 0 as "for ever").
    void SetLockTimeout(int32_t ms, std::string_view what);

    // What the tables of one stored table opened on this session share.
    TableShare& Share(uint32_t oid);

private:
    void Connect();
    [[noreturn]] void Fail(const pg_result* result, std::string_view what);
    PostgresqlResult Check(pg_result* result, std::string_view what);
    const std::string& Prepared(const std::string& sql, int nParams, std::string_view what);
    // resultFormat: 0 text, 1 binary.
    PostgresqlResult Execute(const std::string& sql, const PostgresqlParams& params,
                             std::string_view what, int resultFormat);
    // The result of the pipeline's next statement.
    PostgresqlResult NextPipelined();
    // Reads and frees whatever the read sent ahead still has coming.
    void DrainAhead();

    std::mutex m_mutex;
    std::string m_sOwner;
    pg_conn* m_pConn = nullptr;
    uint64_t m_nSession = 0;
    std::unordered_map<std::string, std::string> m_prepared;  // SQL -> statement name
    size_t m_nEnlisted = 0;
    uint64_t m_nTransaction = 0;
    bool m_bRollback = false;  // a table of the transaction asked for it
    bool m_bFailed = false;    // a statement failed in the transaction
    bool m_bLost = false;      // the session broke under the transaction
    int32_t m_nLockTimeoutMs = -1;
    int32_t m_nLockTimeoutAtBegin = -1;  // a rollback takes a SET back with it
    std::map<uint32_t, std::unique_ptr<TableShare>> m_shares;
    std::vector<PostgresqlQueued*> m_queued;  // the outcome of each write sent but not settled
    uint64_t m_nAhead = 0;                    // the ticket of the read sent ahead and not collected
    uint64_t m_nLastAhead = 0;                // tickets are never reused
};

template <typename Write>
auto PostgresqlConnection::Guarded(Write&& write) -> decltype(write()) {
    if (!InTransaction()) {
        return write();
    }
    Exec("SAVEPOINT tavoren_write", "starting a write");
    try {
        if constexpr (std::is_void_v<decltype(write())>) {
            write();
            Exec("RELEASE SAVEPOINT tavoren_write", "ending a write");
        } else {
            auto result = write();
            Exec("RELEASE SAVEPOINT tavoren_write", "ending a write");
            return result;
        }
    } catch (...) {
        if (!m_bLost) {
            m_bFailed = false;
            Exec("ROLLBACK TO SAVEPOINT tavoren_write", "taking back a failed write");
        }
        throw;
    }
}

}  // namespace TavorenDrv
