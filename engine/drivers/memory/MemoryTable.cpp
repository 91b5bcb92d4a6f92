/*
 * Reads, writes and locks the records of a shared MemoryStore on behalf of one file object. The
 * public methods that touch the store take its mutex first, and the private helpers rely on that,
 * so a helper must not be called without it. Fetches go through record pointers or through an
 * ordered index, where the place of the last fetch is kept to save the next search. Writes pass
 * the access checks, leave an undo entry while a transaction runs, and only then count as done.
 * Waiters for record holds and the file lock sleep on the store's condition variable, so a release
 * has to notify it.
 */
#include "engine/drivers/memory/MemoryTable.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/catalog/KeyEncoder.h"
#include "engine/core/EngineError.h"
#include "engine/core/Text.h"

namespace TavorenDrv {

namespace {

// How many entries ahead of a key-order walk the records are asked for:
// enough to cover a memory round trip with the requests in between.
constexpr size_t kReadAhead = 8;

// The undo log's room when a transaction first writes; it doubles from
// there, so that a transaction of n changes moves its log O(log n) times.
constexpr size_t kFirstUndoRoom = 64;

}  // namespace

// The store is shared with the other file objects of the table, while the mode is this object's
// own: CheckWritable consults it before any write.
MemoryTable::MemoryTable(std::shared_ptr<MemoryStore> store, OpenMode mode)
    : m_pStore(std::move(store)), m_mode(mode) {}

// The lock is a local of the body, so the mutex is released before the member m_pStore gives up
// its share of the store that contains it.
MemoryTable::~MemoryTable() {
    Lock lock(m_pStore->m_mutex);
    auto& openers = m_pStore->m_aOpeners;
    openers.erase(std::remove_if(openers.begin(), openers.end(),
                                 [this](const MemoryStore::Opener& o) { return o.pOwner == this; }),
                  openers.end());
    // A hold is dropped only if the store still names this object as its holder, so another
    // object's hold on the same record survives.
    for (RecordPointer ptr : m_held) {
        auto it = m_pStore->m_holds.find(ptr);
        if (it != m_pStore->m_holds.end() && it->second == this) {
            m_pStore->m_holds.erase(it);
        }
    }
    ReleaseFileLock();
    m_pStore->m_changed.notify_all();
}

// Keys are told apart by address, and the revision tells whether the components are still those
// the index was found for. A key cached at revision 3 and now at 4 is looked up in the store
// again, and its cache entry is overwritten rather than doubled.
MemoryStore::Index& MemoryTable::IndexOf(const KeyDef& key) {
    for (IndexUse& use : m_indexCache) {
        if (use.pKey == &key) {
            if (use.nRevision != key.nRevision) {
                use.pIndex = &m_pStore->IndexFor(key);
                use.nRevision = key.nRevision;
            }
            return *use.pIndex;
        }
    }
    MemoryStore::Index& index = m_pStore->IndexFor(key);
    m_indexCache.push_back({&key, key.nRevision, &index});
    return index;
}

bool MemoryTable::Fetch(const KeyDef* key, Direction dir, const Anchor& anchor,
                        const ReadOptions& opt, Row& out) {
    Lock lock(m_pStore->m_mutex);
    return key ? FetchKeyOrder(*key, dir, anchor, opt, out)
               : FetchRecordOrder(dir, anchor, opt, out);
}

// Walks the pointers from 1 to MaxPointer and skips the numbers that hold no record. With records
// 1, 2 and 5, a forward walk after 2 starts at 3, passes 3 and 4, and reads 5.
bool MemoryTable::FetchRecordOrder(Direction dir, const Anchor& anchor, const ReadOptions& opt,
                                   Row& out) {
    const MemoryStore& s = *m_pStore;
    const RecordPointer max = s.MaxPointer();
    RecordPointer p = 0;
    const bool fwd = dir == Direction::Forward;
    switch (anchor.eKind) {
        case Anchor::Kind::Edge:
            p = fwd ? 1 : max;
            break;
        // AtKey includes the anchor's own record. Pointer 0 stands for no particular record, so a
        // forward walk starts at 1 and a backward one at the highest pointer.
        case Anchor::Kind::AtKey:
            p = fwd ? std::max<RecordPointer>(anchor.nPointer, 1)
                    : (anchor.nPointer == 0 ? max : std::min(anchor.nPointer, max));
            break;
        // After leaves the anchor's record out. Going backward from record 1 gives p = 0, which
        // the loop condition refuses at once, so the walk ends there.
        case Anchor::Kind::After:
            p = fwd ? anchor.nPointer + 1 : std::min(anchor.nPointer - 1, max);
            break;
    }
    for (; p >= 1 && p <= max; p += fwd ? 1 : -1) {
        if (s.Has(p)) {
            s.Read(p, opt.bMemos, out);
            return true;
        }
    }
    return false;
}

// Index entries sort by key bytes and then by record pointer. The probe is built in the same form,
// and the choice between lower and upper bound decides whether an entry equal to the probe is part
// of the walk.
OrderedIndex::Place MemoryTable::Seek(const MemoryStore::Index& index, Direction dir,
                                      const Anchor& anchor) {
    const OrderedIndex& entries = index.entries;
    const bool fwd = dir == Direction::Forward;
    if (anchor.eKind == Anchor::Kind::Edge) {
        return fwd ? entries.First() : entries.Last();
    }
    m_sScratch.clear();
    KeyEncoder::Append(m_pStore->Layout(), index.def, anchor.pRecord, m_sScratch);
    // Padding to the full key width puts the pointer where the entries have theirs: a key encoded
    // in 6 bytes for a width of 8 gets two zero bytes, and its pointer starts at byte 8.
    m_sScratch.resize(index.nKeyWidth, '\0');
    const bool atKey = anchor.eKind == Anchor::Kind::AtKey;
    // Without a pointer the walk must cover all the records of that key. Forward, the bare key
    // sorts before its entries, so the lower bound is the first of them; backward, four FF bytes
    // stand in for the highest pointer, so that the search passes the last.
    if (atKey && anchor.nPointer == 0) {
        if (!fwd) {
            m_sScratch.append(4, '\xFF');
        }
    } else {
        KeyEncoder::AppendPointer(anchor.nPointer, m_sScratch);
    }
    const auto* probe = reinterpret_cast<const uint8_t*>(m_sScratch.data());
    const size_t length = m_sScratch.size();
    if (fwd) {
        return atKey ? entries.LowerBound(probe, length) : entries.UpperBound(probe, length);
    }
    // Both bounds give an entry just beyond the wanted one, hence the step back below. For entries
    // 10, 20 and 30, a backward walk after 20 finds 20 by lower bound and steps to 10.
    OrderedIndex::Place place =
        atKey ? entries.UpperBound(probe, length) : entries.LowerBound(probe, length);
    // No entry lies beyond the probe, so the last one is already the answer, and stepping back
    // from it would skip it.
    if (place.AtEnd()) {
        return entries.Last();
    }
    entries.Step(place, Direction::Backward);
    return place;
}

// Finds the entry by one step or by a search, reads its record, and notes where it ended for the
// next call.
bool MemoryTable::FetchKeyOrder(const KeyDef& key, Direction dir, const Anchor& anchor,
                                const ReadOptions& opt, Row& out) {
    const MemoryStore& s = *m_pStore;
    const MemoryStore::Index& index = IndexOf(key);
    const OrderedIndex& entries = index.entries;
    // A walk asks for the entry after the one it read last: while nothing
    // changed, that is one step from where the last fetch ended.
    const bool cached = anchor.eKind == Anchor::Kind::After && m_pCacheIndex == &index &&
                        m_nCacheGeneration == s.Generation() &&
                        m_nCachePointer == anchor.nPointer && m_pCacheRecord == anchor.pRecord &&
                        !m_cachePlace.AtEnd();
    OrderedIndex::Place place;
    if (cached) {
        place = m_cachePlace;
        entries.Step(place, dir);
    } else {
        place = Seek(index, dir, anchor);
    }
    if (place.AtEnd()) {
        return false;
    }
    const RecordPointer ptr = entries.PointerAt(place);
    if (!s.Has(ptr)) {
        return false;
    }
    s.Read(ptr, opt.bMemos, out);
    // The records the next fetches will read are asked for now, so that
    // they are on their way while the engine and the program do the rest.
    if (cached) {
        // The nearer entries were asked for by the fetches before this one, so a single new
        // request keeps the distance. A search at entry 0 asks for 1 to 8, and the step to entry 1
        // then asks for 9 alone.
        const OrderedIndex::Place ahead = entries.Ahead(place, dir, kReadAhead);
        if (!ahead.AtEnd()) {
            s.Prefetch(entries.PointerAt(ahead));
        }
    } else {
        for (size_t d = 1; d <= kReadAhead; ++d) {
            const OrderedIndex::Place ahead = entries.Ahead(place, dir, d);
            if (ahead.AtEnd()) {
                break;
            }
            s.Prefetch(entries.PointerAt(ahead));
        }
    }
    // Noted only after a successful read; the early returns leave the former place as it was. The
    // buffer address is taken after Read, which may have moved the buffer while filling it.
    m_pCacheIndex = &index;
    m_cachePlace = place;
    m_nCacheGeneration = s.Generation();
    m_nCachePointer = ptr;
    m_pCacheRecord = out.aRecord.data();
    return true;
}

// Looks up the key alone, without a pointer, through the index's exact table if it has one and
// otherwise by search. It shares m_sScratch with Seek, which is sound because both run under the
// store's mutex.
bool MemoryTable::GetByKey(const KeyDef& key, const uint8_t* record, const ReadOptions& opt,
                           Row& out) {
    Lock lock(m_pStore->m_mutex);
    const MemoryStore& s = *m_pStore;
    const MemoryStore::Index& index = IndexOf(key);
    m_sScratch.resize(index.nKeyWidth);
    auto* probe = reinterpret_cast<uint8_t*>(m_sScratch.data());
    KeyEncoder::Write(s.Layout(), index.def, record, probe);
    RecordPointer ptr = 0;
    if (index.exact) {
        ptr = index.exact->Find(probe);
    } else {
        const OrderedIndex::Place place = index.entries.LowerBound(probe, index.nKeyWidth);
        // The lower bound may be the next greater key when the wanted one is absent, so the key
        // bytes are compared before the entry is taken as a match.
        if (!place.AtEnd() &&
            std::memcmp(index.entries.Entry(place), probe, index.nKeyWidth) == 0) {
            ptr = index.entries.PointerAt(place);
        }
    }
    if (ptr == 0 || !s.Has(ptr)) {
        return false;
    }
    s.Read(ptr, opt.bMemos, out);
    return true;
}

bool MemoryTable::GetByPointer(RecordPointer ptr, const ReadOptions& opt, Row& out) {
    Lock lock(m_pStore->m_mutex);
    if (!m_pStore->Has(ptr)) {
        return false;
    }
    m_pStore->Read(ptr, opt.bMemos, out);
    return true;
}

int64_t MemoryTable::Count(const KeyDef* key) {
    Lock lock(m_pStore->m_mutex);
    if (key == nullptr) {
        return m_pStore->LiveCount();
    }
    return static_cast<int64_t>(IndexOf(*key).entries.Size());
}

// With a key only its index is asked; without one, the indexes the store has at this moment are
// asked in turn until one reports a duplicate.
bool MemoryTable::WouldDuplicate(const Row& row, const KeyDef* key, RecordPointer nSelf) {
    Lock lock(m_pStore->m_mutex);
    if (key != nullptr) {
        return m_pStore->Duplicates(row, IndexOf(*key), nSelf);
    }
    for (const auto& [sig, index] : m_pStore->Indexes()) {
        if (m_pStore->Duplicates(row, index, nSelf)) {
            return true;
        }
    }
    return false;
}

// Writers call this first, so that a refused change leaves neither the store nor the undo log
// altered. Pointer 0 means that no existing record is concerned and skips the test for holds.
void MemoryTable::CheckWritable(RecordPointer ptr) const {
    if (!m_mode.CanWrite()) {
        throw EngineError(ErrorCode::AccessDenied, "the file is open for reading only");
    }
    if (LockedByOther()) {
        throw EngineError(ErrorCode::FileLocked, "another file object holds the file lock");
    }
    if (ptr != 0) {
        auto it = m_pStore->m_holds.find(ptr);
        if (it != m_pStore->m_holds.end() && it->second != this) {
            throw EngineError(ErrorCode::RecordHeld, "record " + std::to_string(ptr));
        }
    }
}

// The thread alone is not enough to share the lock: this object must have begun its own
// transaction too, or its changes would bypass the undo log.
bool MemoryTable::LockedByOther() const {
    const void* locker = m_pStore->m_pLocker;
    return locker != nullptr && locker != this &&
           !(m_bInTransaction && m_pStore->m_lockTransaction == std::this_thread::get_id());
}

void MemoryTable::ReleaseFileLock() {
    if (m_pStore->m_pLocker == this) {
        m_pStore->m_pLocker = nullptr;
        m_pStore->m_lockTransaction = std::thread::id();
    }
    m_bLockedByTransaction = false;
}

// Version 0 from the store means that the record is gone. A caller that expected version 7 then
// gets RecordChanged, since it had seen the record; one that passed 0, expecting none in
// particular, gets RecordNotFound.
void MemoryTable::Target(RecordPointer ptr, uint64_t nExpectedVersion) const {
    const uint64_t version = m_pStore->VersionOf(ptr);
    if (version == 0) {
        throw EngineError(nExpectedVersion ? ErrorCode::RecordChanged : ErrorCode::RecordNotFound,
                          "record " + std::to_string(ptr) + " was deleted");
    }
    if (nExpectedVersion != 0 && version != nExpectedVersion) {
        throw EngineError(ErrorCode::RecordChanged, "record " + std::to_string(ptr));
    }
}

// For an existing record this must run before the change, as it copies the row, memos included. A
// null copy marks an added record, which a rollback removes.
void MemoryTable::Remember(RecordPointer ptr, bool existed) {
    if (!m_bInTransaction) {
        return;
    }
    std::unique_ptr<Row> before;
    if (existed) {
        before = std::make_unique<Row>();
        m_pStore->Read(ptr, true, *before);
    }
    m_pStore->m_undo.push_back({std::this_thread::get_id(), ptr, std::move(before)});
}

void MemoryTable::Insert(Row& row) {
    Lock lock(m_pStore->m_mutex);
    CheckWritable(0);
    m_pStore->CheckUnique(row, 0);
    // The pointer is known only once the record is in, so the undo log
    // makes room for it first: an added record it missed would outlive a
    // rollback.
    if (auto& undo = m_pStore->m_undo; m_bInTransaction && undo.size() == undo.capacity()) {
        // Capacity goes from nothing to 64, then 128 and 256. With the room there, the push_back
        // in Remember does not have to reallocate after the record is stored.
        undo.reserve(std::max<size_t>(kFirstUndoRoom, 2 * undo.capacity()));
    }
    row.nPointer = 0;
    m_pStore->Put(row);
    Remember(row.nPointer, false);
}

void MemoryTable::Update(Row& row, uint64_t nExpectedVersion, bool bKeepMemos,
                         const Row* /*pBefore*/) {
    Lock lock(m_pStore->m_mutex);
    CheckWritable(row.nPointer);
    Target(row.nPointer, nExpectedVersion);
    // The row's own pointer goes along, because its present entries are already in the indexes and
    // should not count against it.
    m_pStore->CheckUnique(row, row.nPointer);
    Remember(row.nPointer, true);
    m_pStore->Put(row, bKeepMemos);
}

void MemoryTable::Erase(RecordPointer ptr, uint64_t nExpectedVersion) {
    Lock lock(m_pStore->m_mutex);
    CheckWritable(ptr);
    Target(ptr, nExpectedVersion);
    Remember(ptr, true);
    // CheckWritable has ruled out a hold by another object, so the hold dropped after this can
    // only be this object's own.
    m_pStore->Remove(ptr);
    m_pStore->m_holds.erase(ptr);
    m_held.erase(ptr);
}

void MemoryTable::EraseAll() {
    Lock lock(m_pStore->m_mutex);
    CheckWritable(0);
    if (m_pStore->m_aOpeners.size() > 1) {
        throw EngineError(ErrorCode::AccessDenied, "emptying needs the file to itself");
    }
    // Each live record is logged before Clear, so a rollback can bring them back one by one; this
    // costs a full copy of the table.
    if (m_bInTransaction) {
        for (RecordPointer p = 1; p <= m_pStore->MaxPointer(); ++p) {
            if (m_pStore->Has(p)) {
                Remember(p, true);
            }
        }
    }
    m_pStore->Clear();
    m_pStore->m_holds.clear();
    m_held.clear();
}

void MemoryTable::Pack() {
    Lock lock(m_pStore->m_mutex);
    CheckWritable(0);
}

void MemoryTable::BuildIndex(const KeyDef& key) {
    Lock lock(m_pStore->m_mutex);
    IndexOf(key);
}

// Gives up the mutex while it sleeps and holds it again when it returns, so what was read from the
// store before the call may be out of date. The condition is tested before sleeping, so a zero
// wait is a single try.
bool MemoryTable::WaitFor(Lock& lock, Wait wait, const std::function<bool()>& free) {
    return m_pStore->m_changed.wait_for(lock, wait, free);
}

// Taking a record this object already holds succeeds at once and changes nothing, so holds are not
// counted: one UnlockRecord frees it.
bool MemoryTable::LockRecord(RecordPointer ptr, Wait wait) {
    Lock lock(m_pStore->m_mutex);
    auto& holds = m_pStore->m_holds;
    bool ok = WaitFor(lock, wait, [&] {
        auto it = holds.find(ptr);
        return it == holds.end() || it->second == this;
    });
    if (ok) {
        holds[ptr] = this;
        m_held.insert(ptr);
    }
    return ok;
}

void MemoryTable::UnlockRecord(RecordPointer ptr) {
    Lock lock(m_pStore->m_mutex);
    auto it = m_pStore->m_holds.find(ptr);
    if (it != m_pStore->m_holds.end() && it->second == this) {
        m_pStore->m_holds.erase(it);
    }
    m_held.erase(ptr);
    m_pStore->m_changed.notify_all();
}

void MemoryTable::UnlockRecords() {
    Lock lock(m_pStore->m_mutex);
    for (RecordPointer ptr : m_held) {
        auto it = m_pStore->m_holds.find(ptr);
        if (it != m_pStore->m_holds.end() && it->second == this) {
            m_pStore->m_holds.erase(it);
        }
    }
    m_held.clear();
    m_pStore->m_changed.notify_all();
}

bool MemoryTable::LockTable(Wait wait) {
    Lock lock(m_pStore->m_mutex);
    bool ok = WaitFor(
        lock, wait, [&] { return m_pStore->m_pLocker == nullptr || m_pStore->m_pLocker == this; });
    if (ok) {
        // Here the lock was free, so no thread may share it as a transaction partner. If this
        // object's transaction had already taken it, the thread stays noted and its partners can
        // go on writing.
        if (m_pStore->m_pLocker != this) {
            m_pStore->m_lockTransaction = std::thread::id();
        }
        m_pStore->m_pLocker = this;
        m_bLockedByTransaction = false;  // a Lock outlives the transaction
    }
    return ok;
}

void MemoryTable::UnlockTable() {
    Lock lock(m_pStore->m_mutex);
    ReleaseFileLock();
    m_pStore->m_changed.notify_all();
}

// A transaction takes the file lock, which the other file objects of the
// same transaction (the same thread) share: no other object and no other
// thread writes the table until it ends, so a rollback never undoes over
// someone else's change. Its changes go to the store's undo log.
void MemoryTable::BeginTransaction(Wait wait) {
    if (m_bInTransaction) {
        throw EngineError(ErrorCode::TransactionActive);
    }
    const auto self = std::this_thread::get_id();
    Lock lock(m_pStore->m_mutex);
    if (!WaitFor(lock, wait, [&] {
            const void* locker = m_pStore->m_pLocker;
            return locker == nullptr || locker == this || m_pStore->m_lockTransaction == self;
        })) {
        throw EngineError(ErrorCode::FileLocked, "another file object holds the file lock");
    }
    // Only the object that finds the lock free takes it and will release it at the end. One that
    // already had it through LockTable keeps it afterwards, and a partner on the same thread
    // merely joins.
    if (m_pStore->m_pLocker == nullptr) {
        m_pStore->m_pLocker = this;
        m_pStore->m_lockTransaction = self;
        m_bLockedByTransaction = true;
    }
    m_bInTransaction = true;
}

void MemoryTable::EndTransaction(bool undo) {
    // The first table of the transaction to end handles the entries of all.
    const auto self = std::this_thread::get_id();
    auto& log = m_pStore->m_undo;
    if (undo) {
        // Newest first matters when a record changed more than once. For a record that was added
        // and then updated, the log holds a null copy and then the added row: the row is restored
        // first, then removed.
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (it->transaction != self) continue;
            if (it->pBefore) {
                m_pStore->Restore(*it->pBefore);
            } else {
                m_pStore->Remove(it->nPointer);
            }
        }
    }
    log.erase(std::remove_if(log.begin(), log.end(),
                             [&](const MemoryStore::Undo& u) { return u.transaction == self; }),
              log.end());
    m_bInTransaction = false;
    if (m_bLockedByTransaction) {
        ReleaseFileLock();
        m_pStore->m_changed.notify_all();
    }
}

void MemoryTable::CommitTransaction() {
    Lock lock(m_pStore->m_mutex);
    EndTransaction(false);
}

void MemoryTable::RollbackTransaction() {
    Lock lock(m_pStore->m_mutex);
    EndTransaction(true);
}

// A bare option name asks for the value, and a name with '=' sets it and returns the new one.
// "busytimeout=250" gives "250"; a negative or unreadable number throws and keeps the old value.
std::string MemoryTable::Send(std::string_view command) {
    std::string_view c = Text::Trim(command);
    size_t eq = c.find('=');
    std::string option = Text::Upper(Text::Trim(c.substr(0, eq)));
    if (option == "BUSYTIMEOUT") {
        if (eq != std::string_view::npos) {
            auto v = Text::ParseInteger(c.substr(eq + 1));
            if (!v || *v < 0) {
                throw EngineError(ErrorCode::InvalidOption, "BUSYTIMEOUT takes milliseconds");
            }
            m_sBusyTimeout = std::to_string(*v);
        }
        return m_sBusyTimeout;
    }
    throw EngineError(ErrorCode::InvalidOption, option);
}

}  // namespace TavorenDrv
