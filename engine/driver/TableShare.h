// What the open file objects of one stored table in this process share: who
// has it open and how, record holds, the file lock, and a change counter that
// read-ahead batches are checked against. Callers serialise the use of one
// share (the driver's mutex for that table).
//
// Storage without record locks of its own (an SQLite database, a text file)
// keeps holds, the file lock and the sharing modes twice: here, between the
// file objects of this process, and as byte-range locks of a companion lock
// file (when there is one), between processes. Each table owns a region of
// the lock file picked by a hash of its folded name: a byte per sharing state
// (open for reading, open for writing, denying reads, denying writes), the
// file-lock byte, a guard byte that makes an admission atomic across
// processes, and a byte per record pointer for holds. Two tables whose names
// hash alike share a region: they may then keep each other out needlessly,
// never let a conflict through.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/core/LockFile.h"
#include "engine/driver/Driver.h"

namespace TavorenDrv {

class TableShare {
public:
    // `locks` (may be null: no other process can share the database) outlives
    // the share.
    TableShare(LockFile* locks, std::string_view foldedName);

    // Throws EngineError(FileInUse) when the access or sharing of `mode` and
    // of a table open here or in another process deny each other.
    void Admit(const void* owner, OpenMode mode);
    // Drops the opener with its holds and lock.
    void Leave(const void* owner);
    // Open by a file object here or in another process.
    bool InUse() const;
    size_t OpenerCount() const { return m_aOpeners.size(); }

    bool HeldByOther(RecordPointer ptr, const void* owner) const;
    // False when another file object or process holds the record.
    bool TryHold(RecordPointer ptr, const void* owner);
    void Release(RecordPointer ptr, const void* owner);
    void ReleaseAll(const void* owner);
    // A deleted record is held by nobody.
    void Forget(RecordPointer ptr);
    void ForgetAll();

    // The lock a transaction takes is shared by every file object of that
    // transaction, and they all run on the thread that opened it: a table
    // that passes that thread is not kept out by its partners. Another
    // process's lock keeps out everyone here.
    bool LockedByOther(const void* owner, std::thread::id transaction = {}) const;
    // False when another file object or process holds the file lock.
    bool TryLock(const void* owner, std::thread::id transaction = {});
    void Unlock(const void* owner);

    // Storage may give the pointer of a record added in a rolled-back
    // transaction to the next record added (SQLite does), while a file
    // object may still stand on the rolled-back one; the highest pointer
    // given out in this process lets the table give the new record a pointer
    // never seen before.
    RecordPointer HighestPointer() const { return m_nHighestPointer; }
    void GaveOut(RecordPointer ptr) { m_nHighestPointer = std::max(m_nHighestPointer, ptr); }

    // Atomic, so that a view can ask whether its rows still stand without
    // taking the connection's mutex.
    uint64_t Generation() const { return m_nGeneration.load(std::memory_order_acquire); }
    void Changed() { m_nGeneration.fetch_add(1, std::memory_order_acq_rel); }

private:
    struct Opener {
        const void* pOwner = nullptr;
        OpenMode mode;
    };
    enum Byte : off_t { kOpenRead, kOpenWrite, kDenyRead, kDenyWrite, kFileLock, kGuard };
    static constexpr size_t kSharingBytes = 4;
    using SharingSet = std::array<bool, kSharingBytes>;

    off_t At(off_t byte) const { return m_nBase + byte; }
    off_t RecordAt(RecordPointer ptr) const;
    static SharingSet SharingBytes(OpenMode mode);
    void AdmitAcross(OpenMode mode);
    // Holds the sharing bytes that the openers here need, and no others.
    void SyncSharing();

    LockFile* m_pLocks;
    off_t m_nBase = 0;
    std::vector<Opener> m_aOpeners;
    SharingSet m_aSharingHeld{};
    std::unordered_map<RecordPointer, const void*> m_holds;
    const void* m_pLocker = nullptr;
    std::thread::id m_lockTransaction;
    RecordPointer m_nHighestPointer = 0;  // thread of the transaction that took the lock
    std::atomic<uint64_t> m_nGeneration{1};
};

}  // namespace TavorenDrv
