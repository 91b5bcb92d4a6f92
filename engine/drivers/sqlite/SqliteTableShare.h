// What the open tables of one stored table in this process share: who has it
// open and how, record holds, the file lock, and a change counter that read-
// ahead batches are checked against. SQLite has no record locks, so holds
// and the file lock are guarded here, for this process only; other processes
// meet SQLite's own database locks. Every member is guarded by the mutex of
// the table's connection; callers hold it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/driver/Driver.h"

namespace TavorenDrv {

class SqliteTableShare {
public:
    // Throws EngineError(FileInUse) when the access or sharing of `mode` and
    // of an open table deny each other.
    void Admit(const void* owner, OpenMode mode);
    // Drops the opener with its holds and lock.
    void Leave(const void* owner);
    bool InUse() const { return !m_aOpeners.empty(); }
    size_t OpenerCount() const { return m_aOpeners.size(); }

    bool HeldByOther(RecordPointer ptr, const void* owner) const;
    void Hold(RecordPointer ptr, const void* owner) { m_holds[ptr] = owner; }
    void Release(RecordPointer ptr, const void* owner);
    void ReleaseAll(const void* owner);
    // A deleted record is held by nobody.
    void Forget(RecordPointer ptr) { m_holds.erase(ptr); }
    void ForgetAll() { m_holds.clear(); }

    // The lock a transaction takes is shared by every file object of that
    // transaction, and they all run on the thread that opened it: a table
    // that passes that thread is not kept out by its partners.
    bool LockedByOther(const void* owner, std::thread::id transaction = {}) const {
        return m_pLocker != nullptr && m_pLocker != owner &&
               (transaction == std::thread::id() || transaction != m_lockTransaction);
    }
    void Lock(const void* owner, std::thread::id transaction = {}) {
        m_pLocker = owner;
        m_lockTransaction = transaction;
    }
    void Unlock(const void* owner);

    // SQLite gives the rowid of a record added in a rolled-back transaction
    // to the next record added, while a file object may still stand on the
    // rolled-back one; the highest pointer given out in this process lets
    // the table give the new record a pointer never seen before.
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

    std::vector<Opener> m_aOpeners;
    std::unordered_map<RecordPointer, const void*> m_holds;
    const void* m_pLocker = nullptr;
    std::thread::id m_lockTransaction;
    RecordPointer m_nHighestPointer = 0;  // thread of the transaction that took the lock
    std::atomic<uint64_t> m_nGeneration{1};
};

}  // namespace TavorenDrv
