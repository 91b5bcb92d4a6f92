/*
 * Runs one open file over a driver's table: it reads and writes records, keeps the position and
 * the current record, and handles holds, locks, null flags and saved states. Reads fetch a row
 * into m_scratch and pass it to Deliver, which fills the caller's buffer and makes the row
 * m_current; rows of views come through DeliverView. Writes go the other way: RowFromBuffer builds
 * a row from the caller's buffer, m_aNulls and the memos, and Add or Put hands it to the table.
 * The position is m_ePlace with an anchor record and pointer, which AnchorNow turns into the start
 * of the next fetch. Hold and watch are armed before a read, and delivering a row uses them up.
 */
#include "engine/files/OpenFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/catalog/FieldAccess.h"
#include "engine/core/EngineError.h"
#include "engine/core/Request.h"
#include "engine/core/Text.h"
#include "engine/expr/RecordScope.h"

namespace TavorenDrv {

namespace {

// Copies into the buffers that `to` already has. The two must be different rows, because a vector
// cannot be assigned from a range of itself.
void CopyRow(const Row& from, Row& to) {
    to.nPointer = from.nPointer;
    to.nVersion = from.nVersion;
    to.bMemosLoaded = from.bMemosLoaded;
    to.aRecord.assign(from.aRecord.begin(), from.aRecord.end());
    to.aNulls.assign(from.aNulls.begin(), from.aNulls.end());
    to.aMemos.resize(from.aMemos.size());
    for (size_t i = 0; i < from.aMemos.size(); ++i) {
        to.aMemos[i].assign(from.aMemos[i].begin(), from.aMemos[i].end());
    }
}

// Returns null when the caller passed no memo array or fewer entries than the layout has memos;
// callers take that as a memo without a buffer.
const TavMemo* MemoRecord(const TavFile& f, size_t i) {
    if (f.ppMemos == nullptr || i >= f.nMemos) {
        return nullptr;
    }
    return f.ppMemos[i];
}

// A negative time counts as 0. The value is widened before the multiplication: 3,000,000 seconds
// give 3,000,000,000, which no longer fits 32 bits.
Wait Seconds(int32_t s) { return Wait(static_cast<int64_t>(std::max(s, 0)) * 1000); }

}  // namespace

// The table is owned here and the catalog is shared, but the driver is held by reference and must
// outlive this object. The null flags get one entry per field and the current record one slot per
// memo, so later code can index them by number minus one.
OpenFile::OpenFile(IDriver& driver, std::unique_ptr<ITable> table, std::shared_ptr<Catalog> catalog,
                   std::string name, std::string driverString, OpenMode mode)
    : m_driver(driver),
      m_pTable(std::move(table)),
      m_pCatalog(std::move(catalog)),
      m_sName(std::move(name)),
      m_sDriverString(std::move(driverString)),
      m_mode(mode) {
    m_aNulls.assign(static_cast<size_t>(m_pCatalog->FieldCount()), 0);
    m_current.aMemos.resize(m_pCatalog->Memos().size());
}

// Takes a copy of the caller's buffer when mirroring is on. A missing buffer, or one whose length
// differs from the layout's, is passed over silently and the old mirror stays.
void OpenFile::Observe(const TavFile& f) {
    if (m_bMirrored && f.pRecord != nullptr && f.nRecLen == Layout().RecordLength()) {
        m_aMirror.assign(f.pRecord, f.pRecord + f.nRecLen);
    }
}

// ---- order and position ----------------------------------------------------

void OpenFile::SetOrder(const KeyDef* key) {
    // Record order, a null key, needs no key support from the driver; a real key does, and it must
    // have components, which a dynamic index lacks until Build gives it some.
    if (key != nullptr) {
        CheckKeyed();
    }
    if (key != nullptr && key->aComps.empty()) {
        throw EngineError(ErrorCode::InvalidKey, "the key has no components yet");
    }
    UseOrder(key ? key->nNumber : 0);
}

// Sets the order without the checks of SetOrder. Records and RestoreState use it to go back to an
// order that was in use before; number 0 is record order.
void OpenFile::UseOrder(int32_t number) {
    m_nOrderKey = number;
    m_pOrder = number ? Layout().Key(number) : nullptr;
}

void OpenFile::SetBefore(const KeyDef* key) {
    SetOrder(key);
    m_ePlace = Place::Edge;
    m_nAnchorPtr = 0;
}

// Copies the whole record, so the caller may reuse its buffer at once. The anchor then lives in
// m_aAnchor and no longer follows the current record.
void OpenFile::SetAtKey(const KeyDef* key, const uint8_t* record, RecordPointer ptr) {
    SetOrder(key);
    m_ePlace = Place::AtKey;
    m_aAnchor.assign(record, record + Layout().RecordLength());
    m_bAnchorOnCurrent = false;
    m_nAnchorPtr = ptr;
}

void OpenFile::SetAtPointer(const KeyDef* key, RecordPointer ptr) {
    // In record order the pointer alone is the position: nothing is read, and whether the record
    // exists is not checked here.
    if (key == nullptr) {
        SetOrder(nullptr);
        m_ePlace = Place::AtKey;
        m_aAnchor.clear();
        m_bAnchorOnCurrent = false;
        m_nAnchorPtr = ptr;
        return;
    }
    // A keyed position needs the key's field values, so the record is read first, without its
    // memos. This happens before SetAtKey, so a record that is not found leaves the old order and
    // position in place.
    ReadOptions opt;
    opt.bMemos = false;
    if (ptr <= 0 || !m_pTable->GetByPointer(ptr, opt, m_scratch)) {
        throw EngineError(ErrorCode::RecordNotFound, "record " + std::to_string(ptr));
    }
    SetAtKey(key, m_scratch.aRecord.data(), ptr);
}

Anchor OpenFile::AnchorNow() const {
    const std::vector<uint8_t>& anchor = AnchorRecord();
    switch (m_ePlace) {
        case Place::Edge:
            return Anchor::Edge();
        case Place::AtKey:
            // The anchor is empty after SetAtPointer in record order, so a null record goes to the
            // driver and the pointer has to do.
            return Anchor::AtKey(anchor.empty() ? nullptr : anchor.data(), m_nAnchorPtr);
        case Place::On:
            return Anchor::After(anchor.data(), m_nAnchorPtr);
    }
    return Anchor::Edge();
}

ReadOptions OpenFile::Options() {
    ReadOptions opt;
    opt.bMemos = !m_bNoMemo;
    return opt;
}

// Finds the filter through m_nOrderKey, not through a parameter, so the order must be set to the
// key in question before this is called. An order without a filter lets the row pass.
bool OpenFile::PassesBuildFilter(const Row& row) {
    auto it = m_filters.find(m_nOrderKey);
    if (it == m_filters.end()) {
        return true;
    }
    RecordScope scope;
    scope.AddSource(Layout(), row.aRecord.data(), &row.aNulls);
    // Binding is done on a copy, because the scope lives only as long as this call while the
    // expression in m_filters is used again for later rows.
    Expression e = it->second;
    e.Bind(scope);
    return e.Evaluate(scope).IsTrue();
}

// Delivers the next row in the given direction that passes the filter. The search moves a local
// anchor, so running into the end throws with the file's own position unchanged.
void OpenFile::Step(TavFile& f, Direction dir, Request& r) {
    const KeyDef* key = Order();
    const ReadOptions opt = Options();
    Anchor a = AnchorNow();
    std::vector<uint8_t> skipped;
    for (;;) {
        if (!m_pTable->Fetch(key, dir, a, opt, m_scratch)) {
            throw EngineError(ErrorCode::RecordNotAvailable,
                              dir == Direction::Forward ? "end of file" : "beginning of file");
        }
        if (PassesFilter(m_scratch)) {
            break;
        }
        // The anchor is built from a pointer to the record's bytes. Swapping them into `skipped`
        // keeps them apart from m_scratch, which the next fetch fills.
        skipped.swap(m_scratch.aRecord);
        a = Anchor::After(skipped.data(), m_scratch.nPointer);
    }
    Deliver(f, m_scratch, r, 0);
}

// Moves the position by n passing records without touching the caller's buffer or the current
// record. The sign gives the direction, so Skip(-2) steps back over two, and 0 does nothing.
void OpenFile::Skip(int32_t n) {
    const Direction dir = n >= 0 ? Direction::Forward : Direction::Backward;
    ReadOptions opt;
    opt.bMemos = false;
    // The count is 64 bits wide because the lowest int32_t, -2147483648, has no positive
    // counterpart in 32 bits.
    for (int64_t left = n >= 0 ? n : -static_cast<int64_t>(n); left > 0;) {
        // Running out of records is no error: the position stays on the last row that was fetched.
        if (!m_pTable->Fetch(Order(), dir, AnchorNow(), opt, m_scratch)) {
            return;
        }
        if (PassesFilter(m_scratch)) {
            --left;
        }
        // A row that fails the filter moves the position too but is not counted, so the next fetch
        // goes on from behind it.
        m_ePlace = Place::On;
        m_aAnchor.swap(m_scratch.aRecord);
        m_bAnchorOnCurrent = false;
        m_nAnchorPtr = m_scratch.nPointer;
    }
}

// Looks ahead without moving the position. Rows that fail the filter do not count, so a file whose
// remaining rows are all filtered out is at its end. The rows it fetches overwrite m_scratch.
bool OpenFile::AtEnd(Direction dir) {
    ReadOptions opt;
    opt.bMemos = false;
    Anchor a = AnchorNow();
    std::vector<uint8_t> skipped;
    while (m_pTable->Fetch(Order(), dir, a, opt, m_scratch)) {
        if (PassesFilter(m_scratch)) {
            return false;
        }
        skipped.swap(m_scratch.aRecord);
        a = Anchor::After(skipped.data(), m_scratch.nPointer);
    }
    return true;
}

// A position is "TP", the place, the key number, the record pointer and the
// bytes of the key's fields, so that Reset finds its way back even when the
// record itself has gone.
std::string OpenFile::Position(const KeyDef* key) const {
    // Without a key the current order is used. A key over a 4-byte and a 20-byte field gives 11
    // bytes of head and 24 of values, 35 in all; in record order the head is the whole position.
    if (key == nullptr) {
        key = Order();
    }
    std::string s = "TP";
    s.push_back(static_cast<char>(m_ePlace));
    const int32_t number = key ? key->nNumber : 0;
    s.append(reinterpret_cast<const char*>(&number), sizeof number);
    s.append(reinterpret_cast<const char*>(&m_nAnchorPtr), sizeof m_nAnchorPtr);
    const std::vector<uint8_t>& anchor = AnchorRecord();
    if (key != nullptr && !anchor.empty()) {
        for (const KeyComponent& c : key->aComps) {
            const FieldDef& fd = *Layout().Field(c.nField);
            s.append(reinterpret_cast<const char*>(anchor.data() + fd.nOffset),
                     static_cast<size_t>(fd.nSize));
        }
    }
    return s;
}

// Everything is read and checked before the order or place changes, so a position that is refused
// leaves the file where it was. A null key accepts a position of any order; a given key must be
// the one stored in it.
void OpenFile::Reset(const std::string& position, const KeyDef* key) {
    // The head is 11 bytes: "TP" at 0, the place at 2, the key number at 3 and the pointer at 7.
    // The field values start at 11.
    const size_t head = 2 + 1 + 2 * sizeof(int32_t);
    if (position.size() < head || position[0] != 'T' || position[1] != 'P' ||
        static_cast<uint8_t>(position[2]) > static_cast<uint8_t>(Place::On)) {
        throw EngineError(ErrorCode::InvalidPosition, "not a position of this engine");
    }
    int32_t number = 0;
    RecordPointer ptr = 0;
    std::memcpy(&number, position.data() + 3, sizeof number);
    std::memcpy(&ptr, position.data() + 7, sizeof ptr);
    const KeyDef* posKey = number ? Layout().Key(number) : nullptr;
    if ((number != 0 && posKey == nullptr) || (key != nullptr && key != posKey)) {
        throw EngineError(ErrorCode::InvalidPosition, "the position belongs to another key");
    }
    const auto place = static_cast<Place>(position[2]);
    // The anchor is a full record with just the key's fields filled in; clearing it first gives
    // the other fields defined values.
    std::vector<uint8_t> anchor(static_cast<size_t>(Layout().RecordLength()));
    FieldAccess::ClearRecord(Layout(), anchor.data());
    size_t at = head;
    if (posKey != nullptr && place != Place::Edge) {
        for (const KeyComponent& c : posKey->aComps) {
            const FieldDef& fd = *Layout().Field(c.nField);
            if (position.size() - at < static_cast<size_t>(fd.nSize)) {
                throw EngineError(ErrorCode::InvalidPosition, "the position is truncated");
            }
            std::memcpy(anchor.data() + fd.nOffset, position.data() + at,
                        static_cast<size_t>(fd.nSize));
            at += static_cast<size_t>(fd.nSize);
        }
    }
    // Position also appends field values at an edge when an anchor record is there, so extra bytes
    // are accepted for that place. Elsewhere the values must use up the string exactly.
    if (at != position.size() && place != Place::Edge) {
        throw EngineError(ErrorCode::InvalidPosition, "the position does not fit the key");
    }
    SetOrder(posKey);
    // A position taken on a record comes back as AtKey, so the next fetch starts at the stored key
    // and pointer and not after them.
    m_ePlace = place == Place::Edge ? Place::Edge : Place::AtKey;
    m_aAnchor = std::move(anchor);
    m_bAnchorOnCurrent = false;
    m_nAnchorPtr = ptr;
}

// Reset runs first, so when the record is gone the error leaves the file at the restored position,
// from where a following read can go on.
void OpenFile::Reget(TavFile& f, const std::string& position, const KeyDef* key, Request& r) {
    Reset(position, key);
    if (m_nAnchorPtr <= 0 || !m_pTable->GetByPointer(m_nAnchorPtr, Options(), m_scratch)) {
        throw EngineError(ErrorCode::RecordNotFound, "record " + std::to_string(m_nAnchorPtr));
    }
    Deliver(f, m_scratch, r, 0);
}

// ---- reads -------------------------------------------------------------------

bool OpenFile::TakeHold(RecordPointer ptr) {
    if (!m_bHoldArmed) {
        return false;
    }
    if (!m_pTable->LockRecord(ptr, Seconds(m_nHoldSeconds))) {
        throw EngineError(ErrorCode::RecordHeld, "record " + std::to_string(ptr));
    }
    // The earlier hold is let go only after the new lock has succeeded. A timeout therefore leaves
    // the old hold in place and the new one still armed.
    if (m_nHeld != 0 && m_nHeld != ptr) {
        m_pTable->UnlockRecord(m_nHeld);
    }
    const bool fresh = m_nHeld != ptr;
    m_nHeld = ptr;
    m_bHoldArmed = false;
    return fresh;
}

// Reads the row again under its new lock. If it was deleted in the meantime the lock is given
// back, so no hold stays on a record that no longer exists.
void OpenFile::ReadUnderHold(RecordPointer ptr, Row& row) {
    if (!m_pTable->GetByPointer(ptr, Options(), row)) {
        m_pTable->UnlockRecord(ptr);
        m_nHeld = 0;
        throw EngineError(ErrorCode::RecordNotFound, "record " + std::to_string(ptr));
    }
}

// Makes `row` the current record and fills the caller's buffers from it. A positive length limits
// the bytes copied: with a 120-byte record and length 40, 40 bytes are written, the rest of the
// buffer stays as it was, and m_nBytes becomes 40.
void OpenFile::Deliver(TavFile& f, Row& row, Request& r, int32_t length) {
    if (TakeHold(row.nPointer)) {
        ReadUnderHold(row.nPointer, row);
    }
    const size_t recLen = static_cast<size_t>(Layout().RecordLength());
    size_t n = std::min(recLen, row.aRecord.size());
    if (length > 0) {
        n = std::min(n, static_cast<size_t>(length));
    }
    std::memcpy(f.pRecord, row.aRecord.data(), n);
    const auto& memos = Layout().Memos();
    if (row.bMemosLoaded) {
        for (size_t i = 0; i < memos.size(); ++i) {
            const TavMemo* m = MemoRecord(f, i);
            // Blobs are not copied to the caller's memo buffers; they stay in m_current and are
            // reached through Blob.
            if (memos[i].IsBlob() || m == nullptr || m->pData == nullptr || m->nLength <= 0) {
                continue;
            }
            const std::vector<uint8_t> empty;
            const std::vector<uint8_t>& content = i < row.aMemos.size() ? row.aMemos[i] : empty;
            const size_t cap = static_cast<size_t>(m->nLength);
            const size_t k = std::min(cap, content.size());
            if (k > 0) {
                std::memcpy(m->pData, content.data(), k);
            }
            // Memo buffers are padded with blanks: 4 bytes of content in a buffer of 10 leave 6
            // blanks, while 14 bytes are cut to 10. RowFromBuffer strips the blanks again for
            // memos that are not binary.
            std::memset(m->pData + k, ' ', cap - k);
        }
    }
    // An empty null list means that no field is null, so the flags of the previous record must be
    // wiped.
    if (row.aNulls.empty()) {
        std::fill(m_aNulls.begin(), m_aNulls.end(), 0);
    } else {
        m_aNulls.assign(row.aNulls.begin(), row.aNulls.end());
        m_aNulls.resize(static_cast<size_t>(Layout().FieldCount()), 0);
    }
    // The row becomes the current record by exchanging buffers with it: the
    // record was copied once, into the record buffer, and `row` is left
    // holding the previous current record for its next use.
    if (&row != &m_current) {
        swap(row, m_current);
    }
    m_current.aRecord.resize(recLen, 0);
    m_current.aMemos.resize(memos.size());
    // The version is kept only when a watch was armed; Put and Delete pass it to the table.
    // Without a watch it is 0.
    m_nWatchVersion = m_bWatchArmed ? m_current.nVersion : 0;
    m_bWatchArmed = false;
    m_bNoMemo = false;
    m_ePlace = Place::On;
    // From here the anchor is the current record itself, which saves copying it into m_aAnchor.
    m_bAnchorOnCurrent = true;
    m_nAnchorPtr = m_current.nPointer;
    m_nBytes = static_cast<int32_t>(n);
    m_bCurrent = true;
    m_bCurrentAsStored = true;
    r.AnswerRecord();
}

// Delivers a row of a view, or blanks when row is null. An empty projection stands for the whole
// record; otherwise only the listed fields change in the caller's buffer and the others keep what
// they hold.
void OpenFile::DeliverView(TavFile& f, const Row* row, const std::vector<int32_t>& projection,
                           Request& r) {
    if (projection.empty()) {
        if (row != nullptr) {
            // Deliver swaps its row away, and this one is const and belongs to the caller, so a
            // copy is handed over.
            CopyRow(*row, m_scratch);
            Deliver(f, m_scratch, r, 0);
            // A view's row need not carry everything the table stores.
            m_bCurrentAsStored = false;
            return;
        }
        ClearRecord(f, r);
        m_bCurrent = false;
        return;
    }
    // After a new lock the fresh row in m_scratch takes the place of the view's row, which may be
    // out of date.
    if (row != nullptr && TakeHold(row->nPointer)) {
        ReadUnderHold(row->nPointer, m_scratch);
        row = &m_scratch;
    }
    std::vector<uint8_t> cleared;
    if (row == nullptr) {
        cleared.resize(static_cast<size_t>(Layout().RecordLength()));
        FieldAccess::ClearRecord(Layout(), cleared.data());
    }
    const uint8_t* from = row != nullptr ? row->aRecord.data() : cleared.data();
    std::vector<uint8_t> image(f.pRecord, f.pRecord + Layout().RecordLength());
    for (int32_t n : projection) {
        if (const FieldDef* fd = Layout().Field(n)) {
            std::memcpy(image.data() + fd->nOffset, from + fd->nOffset,
                        static_cast<size_t>(fd->TotalSize()));
        }
    }
    if (row == nullptr) {
        std::memcpy(f.pRecord, image.data(), image.size());
        m_bCurrent = false;
        r.AnswerRecord();
        return;
    }
    std::memcpy(f.pRecord, image.data(), image.size());
    CopyRow(*row, m_current);
    // With this flag off, Put passes no earlier row to Update, because this one may not match what
    // the table stores.
    m_bCurrentAsStored = false;
    m_aNulls.assign(row->aNulls.begin(), row->aNulls.end());
    m_aNulls.resize(static_cast<size_t>(Layout().FieldCount()), 0);
    m_nWatchVersion = m_bWatchArmed ? row->nVersion : 0;
    m_bWatchArmed = false;
    m_ePlace = Place::On;
    m_bAnchorOnCurrent = true;
    m_nAnchorPtr = row->nPointer;
    m_nBytes = Layout().RecordLength();
    m_bCurrent = true;
    r.AnswerRecord();
}

void OpenFile::GetByKey(TavFile& f, const KeyDef& key, Request& r) {
    if (key.aComps.empty()) {
        throw EngineError(ErrorCode::InvalidKey, "the key has no components yet");
    }
    if (!m_pTable->GetByKey(key, f.pRecord, Options(), m_scratch)) {
        throw EngineError(ErrorCode::RecordNotFound, key.sLabel);
    }
    Deliver(f, m_scratch, r, 0);
}

void OpenFile::GetByPointer(TavFile& f, RecordPointer ptr, int32_t length, Request& r) {
    if (ptr <= 0 || !m_pTable->GetByPointer(ptr, Options(), m_scratch)) {
        throw EngineError(ErrorCode::RecordNotFound, "record " + std::to_string(ptr));
    }
    Deliver(f, m_scratch, r, length);
}

// Without a build filter the table's own count is enough. With one, the key is walked from its
// edge and the passing rows are counted, which costs a read of each row.
int64_t OpenFile::Records(const KeyDef* key) {
    if (key == nullptr || m_filters.count(key->nNumber) == 0) {
        return m_pTable->Count(key);
    }
    const int32_t saved = m_nOrderKey;
    // The filter is looked up by the current order, so the order has to be switched to this key
    // for the walk.
    UseOrder(key->nNumber);
    ReadOptions opt;
    opt.bMemos = false;
    int64_t n = 0;
    Anchor a = Anchor::Edge();
    std::vector<uint8_t> previous;
    while (m_pTable->Fetch(key, Direction::Forward, a, opt, m_scratch)) {
        n += PassesFilter(m_scratch) ? 1 : 0;
        previous.swap(m_scratch.aRecord);
        a = Anchor::After(previous.data(), m_scratch.nPointer);
    }
    UseOrder(saved);
    return n;
}

// ---- writes ------------------------------------------------------------------

void OpenFile::RowFromBuffer(const TavFile& f, int32_t length, Row& row) const {
    const auto recLen = static_cast<size_t>(Layout().RecordLength());
    row.nPointer = 0;
    row.nVersion = 0;
    row.bMemosLoaded = true;
    row.aNulls.clear();
    row.aRecord.resize(recLen);
    if (length > 0 && static_cast<size_t>(length) < recLen) {
        FieldAccess::ClearRecord(Layout(), row.aRecord.data());
        std::memcpy(row.aRecord.data(), f.pRecord, static_cast<size_t>(length));
    } else {
        std::memcpy(row.aRecord.data(), f.pRecord, recLen);
    }
    const auto& memos = Layout().Memos();
    row.aMemos.resize(memos.size());
    for (size_t i = 0; i < memos.size(); ++i) {
        const TavMemo* m = MemoRecord(f, i);
        if (!memos[i].IsBlob() && m != nullptr && m->pData != nullptr && m->nLength > 0) {
            size_t n = static_cast<size_t>(m->nLength);
            if (!memos[i].IsBinary()) {
                // Trailing blanks are padding: a 6-byte buffer with "ABC" and three blanks stores
                // 3 bytes, and one full of blanks stores an empty memo. Binary memos keep their
                // full length.
                while (n > 0 && m->pData[n - 1] == ' ') {
                    --n;
                }
            }
            row.aMemos[i].assign(m->pData, m->pData + n);
        } else if (i < m_current.aMemos.size()) {
            row.aMemos[i] = m_current.aMemos[i];
        }
    }
    if (std::any_of(m_aNulls.begin(), m_aNulls.end(), [](uint8_t b) { return b != 0; })) {
        row.aNulls = m_aNulls;
        // A null field stores no value: what the buffer holds under it is
        // blanked, so every driver reads it back blank and orders it so.
        for (size_t k = 0; k < m_aNulls.size(); ++k) {
            const FieldDef* field = Layout().Field(static_cast<int32_t>(k + 1));
            if (m_aNulls[k] != 0 && field != nullptr) {
                FieldAccess::Clear(*field, row.aRecord.data());
            }
        }
    }
}

// The row is local until Insert returns, so an insert that throws leaves the current record and
// position untouched. Afterwards the new record is current, with no watch on it.
void OpenFile::Add(const TavFile& f, int32_t length) {
    Row row;
    RowFromBuffer(f, length, row);
    m_pTable->Insert(row);
    swap(row, m_current);
    m_ePlace = Place::On;
    m_bAnchorOnCurrent = true;
    m_nAnchorPtr = m_current.nPointer;
    m_bCurrent = true;
    m_bCurrentAsStored = true;
    m_nWatchVersion = 0;
    m_nBytes = Layout().RecordLength();
}

// Pointer 0 means the current record, as does its own pointer. Any other pointer updates that
// record without a version check and leaves the current record and position alone.
void OpenFile::Put(const TavFile& f, RecordPointer ptr) {
    const bool current = ptr == 0 || (m_bCurrent && ptr == m_current.nPointer);
    if (current && !m_bCurrent) {
        throw EngineError(ErrorCode::RecordNotAvailable, "no current record");
    }
    // The row is built in the read scratch, whose buffers an earlier read
    // left; it leaves the previous current record's there in turn.
    Row& row = m_scratch;
    RowFromBuffer(f, 0, row);
    row.nPointer = current ? m_current.nPointer : ptr;
    // If the current record was read without memos, those in m_current are not the stored ones.
    // Update is then told to keep what the table has.
    const bool keepMemos = current && !m_current.bMemosLoaded;
    // The earlier row is passed along only if m_current still equals what the table stores; after
    // Blob, ClearRecord, a view or RestoreState it is null.
    const Row* before = current && m_bCurrentAsStored ? &m_current : nullptr;
    m_pTable->Update(row, current ? m_nWatchVersion : 0, keepMemos, before);
    if (current) {
        swap(row, m_current);
        // RowFromBuffer marked the memos as loaded. That must be undone if they were kept, or the
        // next Put would overwrite them with contents that were never read.
        m_current.bMemosLoaded = !keepMemos;
        m_bCurrentAsStored = true;
        m_ePlace = Place::On;
        m_bAnchorOnCurrent = true;
        m_nAnchorPtr = m_current.nPointer;
        m_nWatchVersion = 0;
    }
}

// Rebuilds the full record in the caller's buffer before the write: projected fields from the
// buffer, the others from m_current. Without a current record the merge is skipped and Put throws.
void OpenFile::PutView(TavFile& f, const std::vector<int32_t>& projection) {
    if (!projection.empty() && m_bCurrent) {
        // Only the projected fields came from the view: the rest of the record
        // stays as stored.
        std::vector<uint8_t> image = m_current.aRecord;
        image.resize(static_cast<size_t>(Layout().RecordLength()));
        for (int32_t n : projection) {
            if (const FieldDef* fd = Layout().Field(n)) {
                std::memcpy(image.data() + fd->nOffset, f.pRecord + fd->nOffset,
                            static_cast<size_t>(fd->TotalSize()));
            }
        }
        std::memcpy(f.pRecord, image.data(), image.size());
    }
    Put(f, 0);
}

// The place and the anchor stay, so a following Step goes on from where the deleted record was.
void OpenFile::Delete() {
    if (!m_bCurrent) {
        throw EngineError(ErrorCode::RecordNotAvailable, "no current record");
    }
    m_pTable->Erase(m_current.nPointer, m_nWatchVersion);
    if (m_nHeld == m_current.nPointer) {
        m_nHeld = 0;
    }
    m_bCurrent = false;
    m_nWatchVersion = 0;
    // Emptied so that a later Add does not pick up the deleted record's blobs through
    // RowFromBuffer.
    for (auto& blob : m_current.aMemos) {
        blob.clear();
    }
}

// Tests the buffer as it would be stored. The current record's pointer goes along, so that the
// driver can tell the record itself from another one with the same key; 0 stands for no current
// record.
bool OpenFile::Duplicate(const TavFile& f, const KeyDef* key) {
    Row row;
    RowFromBuffer(f, 0, row);
    return m_pTable->WouldDuplicate(row, key, m_bCurrent ? m_current.nPointer : 0);
}

void OpenFile::Empty() {
    if (m_mode.eSharing != Sharing::Exclusive && !m_bLocked) {
        throw EngineError(ErrorCode::AccessDenied,
                          "emptying needs the file opened exclusively or locked");
    }
    m_pTable->EraseAll();
    m_bCurrent = false;
    m_ePlace = Place::Edge;
    m_nHeld = 0;
}

void OpenFile::ClearRecord(TavFile& f, Request& r) {
    FieldAccess::ClearRecord(Layout(), f.pRecord);
    for (size_t i = 0; i < Layout().Memos().size(); ++i) {
        const TavMemo* m = MemoRecord(f, i);
        if (m != nullptr && m->pData != nullptr && m->nLength > 0) {
            std::memset(m->pData, ' ', static_cast<size_t>(m->nLength));
        }
        if (i < m_current.aMemos.size()) {
            m_current.aMemos[i].clear();
        }
    }
    // The memos of m_current were just emptied, so it no longer matches the stored record.
    m_bCurrentAsStored = false;
    std::fill(m_aNulls.begin(), m_aNulls.end(), 0);
    r.AnswerRecord();
}

void OpenFile::CheckKeyed() const {
    if (!m_pTable->SupportsKeys()) {
        throw EngineError(ErrorCode::NotSupported, "the driver keeps no keys: use record order");
    }
}

void OpenFile::Build(const KeyDef* key) {
    CheckKeyed();
    if (key != nullptr) {
        if (key->aComps.empty()) {
            throw EngineError(ErrorCode::InvalidKey, "the key has no components yet");
        }
        m_pTable->BuildIndex(*key);
        return;
    }
    // A null key builds the indexes of the whole file. Dynamic indexes that have no components yet
    // are passed over, while asking for one by name is an error.
    for (const KeyDef& k : Layout().Keys()) {
        if (!k.aComps.empty()) {
            m_pTable->BuildIndex(k);
        }
    }
}

// Components are "+PRE:NAME,-PRE:ID": a sign (ascending when absent) and a
// field label or number each.
void OpenFile::Build(int32_t number, const std::string& components, const std::string& filter) {
    CheckKeyed();
    KeyDef* found = m_pCatalog->MutableKey(number);
    if (found == nullptr) {
        throw EngineError(ErrorCode::InvalidKey);
    }
    KeyDef& key = *found;
    if (!key.bDynamic) {
        throw EngineError(ErrorCode::InvalidKey, "only a dynamic index takes components");
    }
    std::vector<KeyComponent> comps;
    std::string_view rest = components;
    // "+PRE:NAME,-3" gives two rounds: the first finds the label PRE:NAME, ascending; the second
    // finds no label "3" and takes field number 3, descending. A comma at the end adds nothing.
    while (!Text::Trim(rest).empty()) {
        size_t comma = rest.find(',');
        std::string_view item = Text::Trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        bool descending = false;
        if (!item.empty() && (item.front() == '+' || item.front() == '-')) {
            descending = item.front() == '-';
            item = Text::Trim(item.substr(1));
        }
        const FieldDef* fd = Layout().FindLabel(item);
        if (fd == nullptr) {
            if (auto n = Text::ParseInteger(item)) {
                fd = Layout().Field(static_cast<int32_t>(*n));
            }
        }
        if (fd == nullptr) {
            throw EngineError(ErrorCode::InvalidField, "no field " + std::string(item));
        }
        comps.push_back({fd->nNumber, descending});
    }
    if (comps.empty() || comps.size() > 255) {
        throw EngineError(ErrorCode::InvalidKey, "an index needs 1 to 255 components");
    }
    std::optional<Expression> parsed;
    if (!Text::Trim(filter).empty()) {
        parsed = Expression::Parse(filter);
        RecordScope check;
        // Binding to the layout without a record finds errors in the filter now instead of at the
        // first row read.
        check.AddSource(Layout(), nullptr, nullptr);
        parsed->Bind(check);
    }
    key.aComps = std::move(comps);
    ++key.nRevision;
    key.sFilter = parsed ? filter : std::string();
    // The old filter has to go first: emplace does not replace an existing entry, and a build
    // without a filter must leave none behind.
    m_filters.erase(key.nNumber);
    if (parsed) {
        m_filters.emplace(key.nNumber, std::move(*parsed));
    }
    m_pTable->BuildIndex(key);
}

// ---- locks ---------------------------------------------------------------------

void OpenFile::Release() {
    m_pTable->UnlockRecords();
    m_nHeld = 0;
    m_bHoldArmed = false;
}

void OpenFile::Lock(int32_t seconds) {
    if (!m_pTable->LockTable(Seconds(seconds))) {
        throw EngineError(ErrorCode::FileLocked, "another file object holds the file lock");
    }
    // Remembered because Empty accepts this lock in place of exclusive opening.
    m_bLocked = true;
}

void OpenFile::Unlock() {
    m_pTable->UnlockTable();
    m_bLocked = false;
}

// ---- nulls ---------------------------------------------------------------------

bool OpenFile::IsNull(int32_t field) const {
    if (Layout().Field(field) == nullptr) {
        throw EngineError(ErrorCode::InvalidField, "field " + std::to_string(field));
    }
    return m_aNulls[static_cast<size_t>(field) - 1] != 0;
}

void OpenFile::SetNull(int32_t field, bool null) {
    if (Layout().Field(field) == nullptr) {
        throw EngineError(ErrorCode::InvalidField, "field " + std::to_string(field));
    }
    m_aNulls[static_cast<size_t>(field) - 1] = null ? 1 : 0;
}

std::string OpenFile::NullMap() const {
    std::string s;
    s.reserve(m_aNulls.size());
    for (uint8_t b : m_aNulls) {
        s.push_back(b ? '1' : '0');
    }
    return s;
}

// The map is checked before any flag changes. It may be shorter than the field list: "01" in a
// file of three fields makes field 2 null and leaves 1 and 3 not null.
void OpenFile::SetNullMap(const std::string& map) {
    if (map.size() > m_aNulls.size() || map.find_first_not_of("01") != std::string::npos) {
        throw EngineError(ErrorCode::InvalidArgument, "a null map has one 0 or 1 per field");
    }
    std::fill(m_aNulls.begin(), m_aNulls.end(), 0);
    for (size_t i = 0; i < map.size(); ++i) {
        m_aNulls[i] = map[i] == '1' ? 1 : 0;
    }
}

// ---- states ----------------------------------------------------------------------

int32_t OpenFile::SaveState(const TavFile& f, bool blobs) {
    // The counter is shared by all open files, so a handle from one file is not found in another.
    // Handles start at 1.
    static std::atomic<int32_t> next{0};
    const int32_t handle = ++next;
    // AnchorRecord is copied here, so the state does not depend on the current record, which later
    // reads replace.
    SavedState s{m_nOrderKey, m_ePlace, AnchorRecord(), m_nAnchorPtr, m_bCurrent,
                 {},          {},       m_aNulls,       blobs};
    CopyRow(m_current, s.current);
    if (!blobs) {
        const auto& memos = Layout().Memos();
        for (size_t i = 0; i < memos.size() && i < s.current.aMemos.size(); ++i) {
            if (memos[i].IsBlob()) {
                s.current.aMemos[i].clear();
            }
        }
    }
    s.aRecord.assign(f.pRecord, f.pRecord + Layout().RecordLength());
    m_states.emplace(handle, std::move(s));
    return handle;
}

// The state is kept after use and can be restored again until FreeState drops it.
void OpenFile::RestoreState(TavFile& f, int32_t handle, bool restoreRecord, Request& r) {
    auto it = m_states.find(handle);
    if (it == m_states.end()) {
        throw EngineError(ErrorCode::InvalidState, "state " + std::to_string(handle));
    }
    const SavedState& s = it->second;
    UseOrder(s.nOrderKey);
    m_ePlace = s.ePlace;
    m_aAnchor = s.aAnchor;
    m_bAnchorOnCurrent = false;
    m_nAnchorPtr = s.nAnchorPtr;
    m_bCurrent = s.bCurrent;
    // The record may have changed in the table since the state was saved, so it must not serve as
    // the earlier row for an update.
    m_bCurrentAsStored = false;
    // Set aside because CopyRow overwrites them. A state saved without blobs holds empty ones, and
    // the blobs of the present record are put back in their place.
    std::vector<std::vector<uint8_t>> blobs = m_current.aMemos;
    CopyRow(s.current, m_current);
    if (!s.bBlobs) {
        const auto& memos = Layout().Memos();
        for (size_t i = 0; i < memos.size() && i < blobs.size() && i < m_current.aMemos.size();
             ++i) {
            if (memos[i].IsBlob()) {
                m_current.aMemos[i] = std::move(blobs[i]);
            }
        }
    }
    // The null flags belong to the buffer's contents, so they are restored together with it or not
    // at all.
    if (restoreRecord) {
        std::memcpy(f.pRecord, s.aRecord.data(), s.aRecord.size());
        m_aNulls = s.aNulls;
        r.AnswerRecord();
    }
}

void OpenFile::FreeState(int32_t handle) {
    if (m_states.erase(handle) == 0) {
        throw EngineError(ErrorCode::InvalidState, "state " + std::to_string(handle));
    }
}

// Returns the blob of the current record itself, not a copy. Delivering another record swaps or
// overwrites these buffers, so the reference should not be kept across a read.
std::vector<uint8_t>& OpenFile::Blob(int32_t number) {
    const MemoDef* m = Layout().Memo(number);
    if (m == nullptr || !m->IsBlob()) {
        throw EngineError(ErrorCode::InvalidArgument, "no blob " + std::to_string(number));
    }
    // The caller may change the blob in place.
    m_bCurrentAsStored = false;
    m_current.aMemos.resize(Layout().Memos().size());
    return m_current.aMemos[static_cast<size_t>(number) - 1];
}

}  // namespace TavorenDrv
