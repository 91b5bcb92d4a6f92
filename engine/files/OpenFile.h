// Everything the engine keeps for one open file object: the driver's table,
// the record layout, the current order and position, the current record with
// its memo and blob copies and its null map, armed Hold and Watch, and the
// saved states. The TavFile is passed into each operation: the engine reads
// and writes the descriptor (record buffer, memo buffers) only during a
// request that carries it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/driver/Driver.h"
#include "engine/expr/Expression.h"

namespace TavorenDrv {

class Request;

class OpenFile {
public:
    OpenFile(IDriver& driver, std::unique_ptr<ITable> table, std::shared_ptr<Catalog> catalog,
             std::string name, std::string driverString, OpenMode mode);

    const Catalog& Layout() const { return *m_pCatalog; }
    std::shared_ptr<const Catalog> SharedLayout() const { return m_pCatalog; }
    const std::string& Name() const { return m_sName; }
    const std::string& DriverString() const { return m_sDriverString; }
    IDriver& Driver() const { return m_driver; }
    ITable& Table() const { return *m_pTable; }
    const std::vector<uint8_t>& Mirror() const { return m_aMirror; }
    const std::vector<uint8_t>& Nulls() const { return m_aNulls; }
    // Evaluate reads a bound file's record between its requests, when the
    // engine may not touch the descriptor: from Bind on, every request on
    // the file leaves a mirror of the record buffer.
    void Mirror(const TavFile& f) {
        m_bMirrored = true;
        Observe(f);
    }
    void Observe(const TavFile& f);

    // ---- order and position ------------------------------------------------
    void SetOrder(const KeyDef* key);
    const KeyDef* Order() const { return m_pOrder; }
    void SetBefore(const KeyDef* key);  // Set(), Set(key)
    void SetAtKey(const KeyDef* key, const uint8_t* record, RecordPointer ptr);
    void SetAtPointer(const KeyDef* key, RecordPointer ptr);  // Set(ptr), Set(key, ptr)
    void Step(TavFile& f, Direction dir, Request& r);         // Next, Previous
    void Skip(int32_t n);
    bool AtEnd(Direction dir);  // Eof, Bof
    std::string Position(const KeyDef* key) const;
    void Reset(const std::string& position, const KeyDef* key);
    void Reget(TavFile& f, const std::string& position, const KeyDef* key, Request& r);

    // ---- reads ---------------------------------------------------------------
    void GetByKey(TavFile& f, const KeyDef& key, Request& r);
    void GetByPointer(TavFile& f, RecordPointer ptr, int32_t length, Request& r);
    int64_t Records(const KeyDef* key);
    RecordPointer Pointer() const { return m_bCurrent ? m_current.nPointer : 0; }
    int32_t Bytes() const { return m_nBytes; }

    // A view row: fills the projected fields (every field when the projection
    // is empty) from `row`, or clears them when there is none (an outer join
    // without a match), and makes the row the current record.
    void DeliverView(TavFile& f, const Row* row, const std::vector<int32_t>& projection,
                     Request& r);

    // ---- writes --------------------------------------------------------------
    void Add(const TavFile& f, int32_t length);
    void Put(const TavFile& f, RecordPointer ptr);
    // Put of a view row: the fields outside the projection keep their stored
    // values.
    void PutView(TavFile& f, const std::vector<int32_t>& projection);
    void Delete();
    bool Duplicate(const TavFile& f, const KeyDef* key);
    void Empty();
    void ClearRecord(TavFile& f, Request& r);
    void Build(const KeyDef* key);
    // Gives dynamic index `number` its components (and filter).
    void Build(int32_t number, const std::string& components, const std::string& filter);

    // ---- locks and options -----------------------------------------------------
    void ArmHold(int32_t seconds) {
        m_nHoldSeconds = seconds;
        m_bHoldArmed = true;
    }
    void Release();
    void ArmWatch() { m_bWatchArmed = true; }
    void NoMemo() { m_bNoMemo = true; }
    void Lock(int32_t seconds);
    void Unlock();

    // ---- nulls ---------------------------------------------------------------
    bool IsNull(int32_t field) const;
    void SetNull(int32_t field, bool null);
    std::string NullMap() const;
    void SetNullMap(const std::string& map);

    // ---- states ---------------------------------------------------------------
    int32_t SaveState(const TavFile& f, bool blobs);
    void RestoreState(TavFile& f, int32_t handle, bool restoreRecord, Request& r);
    void FreeState(int32_t handle);

    // ---- blobs (the engine's copy of the current record's blobs) ---------------
    std::vector<uint8_t>& Blob(int32_t number);

private:
    enum class Place : uint8_t { Edge, AtKey, On };

    struct SavedState {
        int32_t nOrderKey;
        Place ePlace;
        std::vector<uint8_t> aAnchor;
        RecordPointer nAnchorPtr;
        bool bCurrent;
        Row current;
        std::vector<uint8_t> aRecord;
        std::vector<uint8_t> aNulls;
        bool bBlobs;
    };

    // Fills `row` (every member) from the record and memo buffers.
    void RowFromBuffer(const TavFile& f, int32_t length, Row& row) const;
    // Fills the record buffer, the memo buffers and the engine's copies from
    // `row` and makes it the current record; answers kind 2. `row` is used
    // up: it holds the previous current record afterwards.
    void Deliver(TavFile& f, Row& row, Request& r, int32_t length);
    // Where a walk goes on from: the current record's image after a read or
    // write, else the image SetAtKey, Skip or Reset left.
    const std::vector<uint8_t>& AnchorRecord() const {
        return m_bAnchorOnCurrent ? m_current.aRecord : m_aAnchor;
    }
    // Throws NotSupported when the table keeps no keys.
    void CheckKeyed() const;
    // A record read under an armed Hold locks it first. True when the lock
    // is new: the record was read before it was granted, and another program
    // may have changed it in between, so the caller reads it again.
    bool TakeHold(RecordPointer ptr);
    // Reads record ptr into `row` again after a new hold.
    void ReadUnderHold(RecordPointer ptr, Row& row);
    Anchor AnchorNow() const;
    // Most files have no Build filter: their walks skip the lookup.
    bool PassesFilter(const Row& row) { return m_filters.empty() || PassesBuildFilter(row); }
    bool PassesBuildFilter(const Row& row);
    // Key number 0 is record order.
    void UseOrder(int32_t number);
    ReadOptions Options();
    uint64_t ExpectedVersion();

    IDriver& m_driver;
    std::unique_ptr<ITable> m_pTable;
    std::shared_ptr<Catalog> m_pCatalog;
    std::string m_sName;
    std::string m_sDriverString;
    OpenMode m_mode;

    int32_t m_nOrderKey = 0;  // 0: record order
    // m_nOrderKey's definition, found once per change of order.
    const KeyDef* m_pOrder = nullptr;
    Place m_ePlace = Place::Edge;
    std::vector<uint8_t> m_aAnchor;
    bool m_bAnchorOnCurrent = false;  // the anchor is m_current's image, not m_aAnchor
    RecordPointer m_nAnchorPtr = 0;

    bool m_bCurrent = false;
    Row m_current;
    // m_current is the record as stored at its version: what this object
    // read or wrote last, untouched since (no cleared memos, no blob handed
    // out, no restored state, no view row).
    bool m_bCurrentAsStored = false;
    Row m_scratch;
    std::vector<uint8_t> m_aNulls;
    std::vector<uint8_t> m_aMirror;
    bool m_bMirrored = false;
    int32_t m_nBytes = 0;

    bool m_bHoldArmed = false;
    int32_t m_nHoldSeconds = 0;
    RecordPointer m_nHeld = 0;
    bool m_bWatchArmed = false;
    uint64_t m_nWatchVersion = 0;
    bool m_bNoMemo = false;
    bool m_bLocked = false;

    std::map<int32_t, Expression> m_filters;  // key number -> Build filter
    std::map<int32_t, SavedState> m_states;
};

}  // namespace TavorenDrv
