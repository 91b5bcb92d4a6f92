// The abstract driver interface. A driver stores the tables of one storage
// kind (process memory, an SQLite database, a PostgreSQL server, a text file);
// the engine above it keeps everything that belongs to one file object: the
// current record and order, positions, Bof/Eof, armed Hold and Watch, null map
// edits, saved states and the blob copies. A driver therefore offers storage
// primitives only:
//
//   IDriver    one per storage kind, process-wide, thread-safe: create, open,
//              copy, rename and remove tables.
//   ITable     one per open file object (made by IDriver::Open). Used by one
//              thread at a time, but several ITables of one stored table may
//              work at once on different threads: whatever they share (rows,
//              indexes, locks, connections) the driver guards.
//
// Every failure is thrown as EngineError (engine/core/EngineError.h) with the
// code that fits (DuplicateKey, RecordChanged, RecordHeld, FileLocked,
// FileNotFound, DeclarationMismatch ...); anything the storage itself reports
// is ErrorCode::DriverFailure with the storage's own message as the detail.
// Never put the OWNER text into a detail: it may carry a password.
//
// Orders. Every read that walks the table is in an order: a key (a KeyDef of
// the catalog) or, when the key is null, record order (by record pointer). A
// key's order is by each component in turn, descending where the component
// says so, STRING values blank-padded, NOCASE case-insensitively, and then by
// record pointer, so the order is total and stable. An OPT key leaves out
// records whose key fields are all blank or zero (KeyEncoder::IsExcluded).
// engine/catalog/KeyEncoder.h gives an order-preserving byte form of key
// values that a driver may use for its indexes.
//
// Record pointers are positive, unique within a table and stable for the
// record's life (an update never changes them); 0 means "none".
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/catalog/Catalog.h"

namespace TavorenDrv {

using RecordPointer = int32_t;

// One stored record: the record image and what travels with it.
struct Row {
    RecordPointer nPointer = 0;
    // Changes whenever the stored record changes; Watch compares it. A driver
    // without a better source may count updates.
    uint64_t nVersion = 0;
    std::vector<uint8_t> aRecord;              // Catalog::RecordLength() bytes
    std::vector<std::vector<uint8_t>> aMemos;  // one per memo (MEMO and BLOB), memo number - 1;
                                               // MEMO texts without trailing blanks
    std::vector<uint8_t> aNulls;               // one per field, field number - 1: 1 null, 0 not;
                                               // empty when no field is null
    bool bMemosLoaded = true;                  // false when read with ReadOptions::bMemos off

    // Exchanges the buffers, so that a row can change hands without a copy.
    friend void swap(Row& a, Row& b) noexcept {
        std::swap(a.nPointer, b.nPointer);
        std::swap(a.nVersion, b.nVersion);
        a.aRecord.swap(b.aRecord);
        a.aMemos.swap(b.aMemos);
        a.aNulls.swap(b.aNulls);
        std::swap(a.bMemosLoaded, b.bMemosLoaded);
    }
};

// What names a stored table, from the TavFile and the property requests that
// came before the open.
struct TableIdentity {
    std::string sName;          // NAME (the file's label when it has none)
    std::string sOwner;         // OWNER: may carry a password. Never log it or put it in a text.
    std::string sDriverString;  // the declaration's driver options
    uint8_t nAttr = 0;          // the declaration's TAV_FILE_ATTR_* bits (ENCRYPT, CREATE ...)
};

enum class Access : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };
enum class Sharing : uint8_t { Exclusive, DenyWrite, DenyRead, DenyNone };

struct OpenMode {
    Access eAccess = Access::ReadWrite;
    Sharing eSharing = Sharing::Exclusive;

    bool CanRead() const { return eAccess != Access::Write; }
    bool CanWrite() const { return eAccess != Access::Read; }
    // The wire form: low nibble access (0 read, 1 write, 2 read/write), high
    // nibble sharing (0 or 1 exclusive, 2 deny write, 3 deny read, 4 deny
    // none). Throws EngineError(InvalidArgument) for other values.
    static OpenMode FromWire(int32_t mode);
    // True when either opener's sharing keeps out the other's access.
    bool ConflictsWith(const OpenMode& other) const;
};

enum class Direction : uint8_t { Forward, Backward };

// Where a walk starts. pRecord is a record image of the table's layout whose
// key fields give the key value (only the current order's key fields are
// read); nPointer completes the value to one entry of the order.
struct Anchor {
    enum class Kind : uint8_t {
        Edge,   // Forward: the first entry; Backward: the last
        AtKey,  // Forward: the first entry at or after (value, nPointer);
                // Backward: the last entry at or before it. nPointer 0 stands
                // for "before every pointer" forward and "after every pointer"
                // backward, so every entry with that value is included.
        After   // Forward: the first entry strictly after (value, nPointer);
                // Backward: the last entry strictly before it
    };
    Kind eKind = Kind::Edge;
    const uint8_t* pRecord = nullptr;  // AtKey and After in key order
    RecordPointer nPointer = 0;

    static Anchor Edge() { return {}; }
    static Anchor AtKey(const uint8_t* record, RecordPointer ptr = 0) {
        return {Kind::AtKey, record, ptr};
    }
    static Anchor After(const uint8_t* record, RecordPointer ptr) {
        return {Kind::After, record, ptr};
    }
};

struct ReadOptions {
    bool bMemos = true;  // NoMemo clears it: memos and blobs are not loaded
};

using Wait = std::chrono::milliseconds;

struct ViewQuery;  // engine/driver/ViewQuery.h
class IViewRows;

class ITable {
public:
    virtual ~ITable() = default;

    // False for storage that keeps its records in record order only (text
    // files): the engine then builds no index and refuses every request in
    // a key's order with NotSupported before it reaches the table.
    virtual bool SupportsKeys() const { return true; }

    // ---- reading --------------------------------------------------------
    // Every read below sets each member of `out`: the engine passes the same
    // Row again and again, holding whatever record it held before.
    //
    // The neighbour of `anchor` in the order of `key` (null: record order) in
    // `dir`. False at the end of the order: `out` is then unchanged. The
    // driver may cache its place between calls (a walk asks After the row it
    // returned last), but must answer correctly whatever happened to the
    // table in between.
    virtual bool Fetch(const KeyDef* key, Direction dir, const Anchor& anchor,
                       const ReadOptions& opt, Row& out) = 0;
    // The first record in key order whose key value equals the key fields of
    // `record`. False when there is none.
    virtual bool GetByKey(const KeyDef& key, const uint8_t* record, const ReadOptions& opt,
                          Row& out) = 0;
    virtual bool GetByPointer(RecordPointer ptr, const ReadOptions& opt, Row& out) = 0;
    // Records in the table, or in the key (without the records an OPT key
    // leaves out).
    virtual int64_t Count(const KeyDef* key) = 0;
    // True when storing `row` (as a new record when nSelf is 0, else as the
    // record nSelf) would break the uniqueness of `key`, or of any unique key
    // when key is null.
    virtual bool WouldDuplicate(const Row& row, const KeyDef* key, RecordPointer nSelf) = 0;

    // ---- writing --------------------------------------------------------
    // Stores a new record; sets row.nPointer and row.nVersion. Throws
    // DuplicateKey (nothing stored), AccessDenied (opened read-only),
    // FileLocked (another ITable holds the file lock).
    virtual void Insert(Row& row) = 0;
    // Replaces record row.nPointer. nExpectedVersion 0: no check; otherwise
    // RecordChanged when the stored version differs or the record is gone.
    // RecordNotFound when it is gone and no check was asked; RecordHeld when
    // another ITable holds it; DuplicateKey (nothing changed). bKeepMemos:
    // the stored memos and blobs stay as they are (the row was read without
    // them). pBefore: the record as this file object last read or wrote it
    // (image, memos when loaded, null map, version), or null when that is not
    // known; a driver may write only what differs from it, but the stored
    // record must come out as `row` either way. Sets row.nVersion.
    virtual void Update(Row& row, uint64_t nExpectedVersion, bool bKeepMemos,
                        const Row* pBefore) = 0;
    // Deletes record ptr; the checks and errors of Update.
    virtual void Erase(RecordPointer ptr, uint64_t nExpectedVersion) = 0;
    // Deletes every record (Empty).
    virtual void EraseAll() = 0;
    // Reclaims space; nothing visible changes.
    virtual void Pack() = 0;
    // Makes `key` usable for the orders above: called at open for every
    // declared key with components and by Build for a dynamic index. A driver
    // may share one index between every ITable whose key has the same
    // KeyDef::Signature().
    virtual void BuildIndex(const KeyDef& key) = 0;

    // ---- locks ----------------------------------------------------------
    // Record locks (Hold) belong to this ITable; false when another ITable
    // still holds the record after waiting up to `wait`.
    virtual bool LockRecord(RecordPointer ptr, Wait wait) = 0;
    virtual void UnlockRecord(RecordPointer ptr) = 0;
    virtual void UnlockRecords() = 0;
    // The exclusive file lock (Lock): false when another ITable still holds
    // it (or holds records) after waiting up to `wait`.
    virtual bool LockTable(Wait wait) = 0;
    virtual void UnlockTable() = 0;

    // ---- transactions and batches ----------------------------------------
    // Logout: this table takes part in a transaction, waiting up to `wait`
    // for what the driver must lock (FileLocked when it could not). Rollback
    // restores every record added, changed or deleted through this ITable
    // since Begin; both end the transaction and release its locks.
    virtual void BeginTransaction(Wait wait) = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;
    // Stream / Flush: writes until EndBatch may be gathered (SQL drivers:
    // one transaction). A driver without a use for it does nothing.
    virtual void BeginBatch() = 0;
    virtual void EndBatch() = 0;
    // Buffer: a read-ahead hint (rows per fetch).
    virtual void SetReadAhead(int32_t nRows) = 0;

    // A driver option command such as "BUSYTIMEOUT=5000"; answers text.
    // Never a way to run raw SQL. InvalidOption for what the driver does not
    // know.
    virtual std::string Send(std::string_view command) = 0;

    // ---- views -----------------------------------------------------------
    // Asked of the primary file's table: a driver that can run the whole
    // view itself (engine/driver/ViewQuery.h) answers its rows; null leaves
    // the engine to walk the joins through Fetch. (A shared_ptr: it needs no
    // complete IViewRows here.)
    virtual std::shared_ptr<IViewRows> PrepareView(const ViewQuery& /*query*/) { return nullptr; }
};

// One column of a stored table, as the storage records it: what `tavoren
// check` compares column by column.
struct StoredColumn {
    std::string sName;
    std::string sType;  // the storage's own spelling ("TEXT", "numeric(11,2)" ...)
};

// The columns a catalog stores and the ones the stored table has, each in
// table order.
struct StoredColumns {
    std::vector<StoredColumn> aDeclared;
    std::vector<StoredColumn> aStored;
};

class IDriver {
public:
    virtual ~IDriver() = default;

    // The upper-case driver name, one of the seventeen of docs/drivers.md.
    virtual std::string_view Name() const = 0;
    // Makes the storage for the table, replacing any existing one.
    virtual void Create(const TableIdentity& id, const Catalog& catalog) = 0;
    // Opens the table. bCreate: a missing table is created first. Throws
    // FileNotFound, InvalidName, FileInUse (sharing conflict with another
    // open ITable), AccessDenied, DeclarationMismatch (the stored table has
    // another layout).
    virtual std::unique_ptr<ITable> Open(const TableIdentity& id, const Catalog& catalog,
                                         OpenMode mode, bool bCreate) = 0;
    // The stored table's columns beside the ones `catalog` would store,
    // whether they match or not, so that every difference can be listed
    // (an Open stops at the first). FileNotFound when there is no table. A
    // driver that keeps no columns answers NotSupported.
    virtual StoredColumns DescribeColumns(const TableIdentity& id, const Catalog& catalog);
    // Of the stored table itself, while it is closed.
    virtual void Copy(const TableIdentity& id, std::string_view sNewName) = 0;
    virtual void Rename(const TableIdentity& id, std::string_view sNewName) = 0;
    virtual void Remove(const TableIdentity& id) = 0;
    // Drops every table and connection the driver keeps (engine stop).
    virtual void Shutdown() = 0;
};

}  // namespace TavorenDrv

// Adding a driver: a folder engine/drivers/<name>/ (lower case) with the same
// set of files as every other driver folder: <Name>Driver.h/.cpp (the IDriver,
// with `static IDriver& Instance();`) and <Name>Table.h/.cpp (the ITable).
// DriverRegistry picks a folder's driver up by its header
// (engine/drivers/sqlite/SqliteDriver.h declares SqliteDriver::Instance(),
// engine/drivers/postgresql/PostgresqlDriver.h PostgresqlDriver::Instance(),
// and so on for AsciiDriver and BasicDriver).
