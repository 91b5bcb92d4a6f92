/*
 * Keeps the openers, record holds and single file lock of one table, each tagged with an owner
 * pointer that is only compared. Admit adds an opener, and Leave undoes all that this owner has.
 */
#include "engine/drivers/sqlite/SqliteTableShare.h"

#include <algorithm>

#include "engine/core/EngineError.h"

namespace TavorenDrv {

void SqliteTableShare::Admit(const void* owner, OpenMode mode) {
    // Every opener is checked before the new one is added, so a throw leaves the list as it was.
    for (const Opener& o : m_aOpeners) {
        if (mode.ConflictsWith(o.mode)) {
            throw EngineError(ErrorCode::FileInUse, "another file object has the table open");
        }
    }
    m_aOpeners.push_back({owner, mode});
}

void SqliteTableShare::Leave(const void* owner) {
    m_aOpeners.erase(std::remove_if(m_aOpeners.begin(), m_aOpeners.end(),
                                    [owner](const Opener& o) { return o.pOwner == owner; }),
                     m_aOpeners.end());
    ReleaseAll(owner);
    Unlock(owner);
}

bool SqliteTableShare::HeldByOther(RecordPointer ptr, const void* owner) const {
    auto it = m_holds.find(ptr);
    return it != m_holds.end() && it->second != owner;
}

void SqliteTableShare::Release(RecordPointer ptr, const void* owner) {
    auto it = m_holds.find(ptr);
    if (it != m_holds.end() && it->second == owner) {
        m_holds.erase(it);
    }
}

void SqliteTableShare::ReleaseAll(const void* owner) {
    for (auto it = m_holds.begin(); it != m_holds.end();) {
        // erase returns the next iterator, since the erased one is no longer valid.
        it = it->second == owner ? m_holds.erase(it) : std::next(it);
    }
}

void SqliteTableShare::Unlock(const void* owner) {
    // A call from an owner without the lock changes nothing.
    if (m_pLocker == owner) {
        m_pLocker = nullptr;
        m_lockTransaction = std::thread::id();
    }
}

}  // namespace TavorenDrv
