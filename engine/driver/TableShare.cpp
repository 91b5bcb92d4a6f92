/*
 * Arbitrates access to one table, first among the openers of this process and then, when there is
 * a lock file, among processes. Admit checks the local list, takes the sharing bytes under a guard
 * and records the opener; Leave undoes all of it. Record holds and the file lock follow the same
 * pattern: a local entry decides if there is one, otherwise the lock file is asked. Local state
 * thus mirrors the byte locks this process owns, and each change has to keep both in step.
 */
#include "engine/driver/TableShare.h"

#include <algorithm>
#include <chrono>

#include "engine/core/EngineError.h"

namespace TavorenDrv {

namespace {

// A table's region: 2^32 bytes, the sharing bytes at its start and the
// record bytes in its upper half (record pointers stay below 2^31).
constexpr int kRegionBits = 32;
// 2^30 regions of 2^32 bytes end at 2^62, which still fits a signed 64-bit offset.
constexpr uint64_t kRegions = uint64_t{1} << 30;
constexpr off_t kRecordBytes = off_t{1} << 31;
// Admissions hold the guard for a few system calls only.
constexpr std::chrono::milliseconds kGuardWait(10000);

// The 64-bit FNV-1a hash. Processes must agree on a table's region, so the function has to give
// the same result in each of them; std::hash does not promise that.
uint64_t Fnv1a(std::string_view text) {
    uint64_t h = 14695981039346656037ULL;
    for (const char c : text) {
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return h;
}

}  // namespace

TableShare::TableShare(LockFile* locks, std::string_view foldedName)
    : m_pLocks(locks), m_nBase(static_cast<off_t>((Fnv1a(foldedName) % kRegions) << kRegionBits)) {}

off_t TableShare::RecordAt(RecordPointer ptr) const {
    return m_nBase + kRecordBytes + static_cast<off_t>(static_cast<uint32_t>(ptr) & 0x7FFFFFFFU);
}

// Exclusive sets both deny bytes, while a sharing mode that denies nothing sets neither.
TableShare::SharingSet TableShare::SharingBytes(OpenMode mode) {
    SharingSet bytes{};
    bytes[kOpenRead] = mode.CanRead();
    bytes[kOpenWrite] = mode.CanWrite();
    bytes[kDenyRead] = mode.eSharing == Sharing::Exclusive || mode.eSharing == Sharing::DenyRead;
    bytes[kDenyWrite] = mode.eSharing == Sharing::Exclusive || mode.eSharing == Sharing::DenyWrite;
    return bytes;
}

void TableShare::Admit(const void* owner, OpenMode mode) {
    for (const Opener& o : m_aOpeners) {
        if (mode.ConflictsWith(o.mode)) {
            throw EngineError(ErrorCode::FileInUse, "another file object has the table open");
        }
    }
    if (m_pLocks != nullptr) {
        AdmitAcross(mode);
    }
    m_aOpeners.push_back({owner, mode});
    try {
        // The new opener must already be listed here, or the bytes just taken for it would count
        // as unneeded and be let go.
        SyncSharing();
    } catch (...) {
        m_aOpeners.pop_back();
        throw;
    }
}

void TableShare::AdmitAcross(OpenMode mode) {
    // The guard keeps two processes from each finding the other absent and
    // both coming in; the openers here are left to the lists above.
    if (!m_pLocks->Lock(At(kGuard), LockFile::Mode::Exclusive, kGuardWait)) {
        throw EngineError(ErrorCode::FileLocked, "another program keeps the table's lock busy");
    }
    // Sharing bytes are locked Shared so that several processes can hold the same one, and the
    // probe asks in Exclusive mode. Each access is tested against its denial and each denial
    // against its access: opening for reading fails if another process denies reading, and denying
    // writes fails if one has the table open for writing.
    const SharingSet mine = SharingBytes(mode);
    const auto taken = [this](off_t byte) {
        return m_pLocks->HeldElsewhere(At(byte), LockFile::Mode::Exclusive);
    };
    const bool conflict =
        (mine[kOpenRead] && taken(kDenyRead)) || (mine[kOpenWrite] && taken(kDenyWrite)) ||
        (mine[kDenyRead] && taken(kOpenRead)) || (mine[kDenyWrite] && taken(kOpenWrite));
    bool held = !conflict;
    // A byte already held for an earlier opener is not locked again; the loop stops at the first
    // byte refused.
    for (size_t b = 0; held && b < kSharingBytes; ++b) {
        held = !mine[b] || m_aSharingHeld[b] ||
               m_pLocks->TryLock(At(static_cast<off_t>(b)), LockFile::Mode::Shared);
        m_aSharingHeld[b] = m_aSharingHeld[b] || (held && mine[b]);
    }
    m_pLocks->Unlock(At(kGuard));
    if (!held) {
        // The refused opener is not in the list yet, so this gives back the bytes taken for it
        // before the refusal and keeps those of earlier openers.
        SyncSharing();
        throw EngineError(ErrorCode::FileInUse, "another program has the table open");
    }
}

// Only lets bytes go; taking them is left to AdmitAcross. A byte stays locked while at least one
// opener still needs it, so one of two readers leaving changes nothing.
void TableShare::SyncSharing() {
    if (m_pLocks == nullptr) {
        return;
    }
    SharingSet needed{};
    for (const Opener& o : m_aOpeners) {
        const SharingSet bytes = SharingBytes(o.mode);
        for (size_t b = 0; b < bytes.size(); ++b) {
            needed[b] = needed[b] || bytes[b];
        }
    }
    for (size_t b = 0; b < needed.size(); ++b) {
        if (m_aSharingHeld[b] && !needed[b]) {
            m_pLocks->Unlock(At(static_cast<off_t>(b)));
            m_aSharingHeld[b] = false;
        }
    }
}

// The opener goes first, so that the final SyncSharing no longer counts its mode.
void TableShare::Leave(const void* owner) {
    m_aOpeners.erase(std::remove_if(m_aOpeners.begin(), m_aOpeners.end(),
                                    [owner](const Opener& o) { return o.pOwner == owner; }),
                     m_aOpeners.end());
    ReleaseAll(owner);
    Unlock(owner);
    SyncSharing();
}

bool TableShare::InUse() const {
    if (!m_aOpeners.empty()) {
        return true;
    }
    return m_pLocks != nullptr &&
           (m_pLocks->HeldElsewhere(At(kOpenRead), LockFile::Mode::Exclusive) ||
            m_pLocks->HeldElsewhere(At(kOpenWrite), LockFile::Mode::Exclusive));
}

bool TableShare::HeldByOther(RecordPointer ptr, const void* owner) const {
    auto it = m_holds.find(ptr);
    if (it != m_holds.end()) {
        return it->second != owner;
    }
    return m_pLocks != nullptr && m_pLocks->HeldElsewhere(RecordAt(ptr), LockFile::Mode::Exclusive);
}

// Holding a record again succeeds without a second lock. Holds are not counted, so a single
// Release ends them.
bool TableShare::TryHold(RecordPointer ptr, const void* owner) {
    auto it = m_holds.find(ptr);
    if (it != m_holds.end()) {
        return it->second == owner;
    }
    if (m_pLocks != nullptr && !m_pLocks->TryLock(RecordAt(ptr), LockFile::Mode::Exclusive)) {
        return false;
    }
    m_holds.emplace(ptr, owner);
    return true;
}

void TableShare::Release(RecordPointer ptr, const void* owner) {
    auto it = m_holds.find(ptr);
    if (it != m_holds.end() && it->second == owner) {
        Forget(ptr);
    }
}

void TableShare::ReleaseAll(const void* owner) {
    for (auto it = m_holds.begin(); it != m_holds.end();) {
        if (it->second != owner) {
            ++it;
            continue;
        }
        // Unlocks in place instead of calling Forget, which would erase the entry this loop's
        // iterator stands on.
        if (m_pLocks != nullptr) {
            m_pLocks->Unlock(RecordAt(it->first));
        }
        it = m_holds.erase(it);
    }
}

// Ignores who the owner is, unlike Release.
void TableShare::Forget(RecordPointer ptr) {
    if (m_holds.erase(ptr) != 0 && m_pLocks != nullptr) {
        m_pLocks->Unlock(RecordAt(ptr));
    }
}

void TableShare::ForgetAll() {
    while (!m_holds.empty()) {
        Forget(m_holds.begin()->first);
    }
}

bool TableShare::LockedByOther(const void* owner, std::thread::id transaction) const {
    if (m_pLocker != nullptr) {
        // A default thread id means no transaction. Without the first test, an asker outside a
        // transaction would match a lock also taken outside one and pass as its partner.
        return m_pLocker != owner &&
               (transaction == std::thread::id() || transaction != m_lockTransaction);
    }
    return m_pLocks != nullptr && m_pLocks->HeldElsewhere(At(kFileLock), LockFile::Mode::Exclusive);
}

// Stricter than LockedByOther: a partner in the same transaction is refused too. Locking again by
// the same owner succeeds and keeps the transaction recorded first.
bool TableShare::TryLock(const void* owner, std::thread::id transaction) {
    if (m_pLocker != nullptr) {
        return m_pLocker == owner;
    }
    if (m_pLocks != nullptr && !m_pLocks->TryLock(At(kFileLock), LockFile::Mode::Exclusive)) {
        return false;
    }
    m_pLocker = owner;
    m_lockTransaction = transaction;
    return true;
}

void TableShare::Unlock(const void* owner) {
    // With no lock taken m_pLocker is null, so a null owner would match it without the second
    // test.
    if (m_pLocker == owner && owner != nullptr) {
        m_pLocker = nullptr;
        m_lockTransaction = std::thread::id();
        if (m_pLocks != nullptr) {
            m_pLocks->Unlock(At(kFileLock));
        }
    }
}

}  // namespace TavorenDrv
