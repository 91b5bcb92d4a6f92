// A process-wide table of open objects (files, views) reached through the
// two engine words of their wire descriptor: the entry number (0 while
// closed) and a cookie that changes with every Enter, so a stale or copied
// descriptor finds no entry.
//
// Every request looks its object up, from any number of threads: entries
// live in blocks that never move once made, and a lookup reads them without
// the lock, which only Enter and Close take. An entry's cookie is written
// last on Enter and cleared first on Close, so a lookup that sees the cookie
// it expects sees the object that goes with it.
//
// `Words` names the descriptor's engine words:
//   static int32_t Entry(const Descriptor&);
//   static int32_t Cookie(const Descriptor&);
//   static void Set(Descriptor&, int32_t entry, int32_t cookie);
//   static constexpr const char* kFull;  // the failure text when no entry is left
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/EngineError.h"

namespace TavorenDrv {

template <class Object, class Descriptor, class Words>
class HandleTable {
public:
    HandleTable() = default;
    ~HandleTable() { CloseAll(); }
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    void Enter(Descriptor& d, std::unique_ptr<Object> object) {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t i;
        if (!m_aFree.empty()) {
            i = m_aFree.back();
            m_aFree.pop_back();
        } else {
            if (m_nSlots == kBlocks * kBlockSlots) {
                throw EngineError(ErrorCode::DriverFailure, Words::kFull);
            }
            i = m_nSlots++;
            if (i / kBlockSlots == m_aOwned.size()) {
                m_aOwned.push_back(std::make_unique<Slot[]>(kBlockSlots));
                m_aBlocks[i / kBlockSlots].store(m_aOwned.back().get(), std::memory_order_release);
            }
        }
        m_nNextCookie = m_nNextCookie == INT32_MAX ? 1 : m_nNextCookie + 1;
        Slot& s = m_aOwned[i / kBlockSlots][i % kBlockSlots];
        s.pObject.store(object.release(), std::memory_order_relaxed);
        s.pOwner.store(&d, std::memory_order_relaxed);
        s.nCookie.store(m_nNextCookie, std::memory_order_release);
        Words::Set(d, static_cast<int32_t>(i + 1), m_nNextCookie);
    }

    // Null when the descriptor has no live entry.
    Object* Find(const Descriptor& d) const {
        const int32_t cookie = Words::Cookie(d);
        const Slot* s = SlotOf(Words::Entry(d));
        if (s == nullptr || cookie == 0 || s->nCookie.load(std::memory_order_acquire) != cookie ||
            s->pOwner.load(std::memory_order_relaxed) != &d) {
            return nullptr;
        }
        return s->pObject.load(std::memory_order_relaxed);
    }

    // By the words alone, for a holder that outlives the descriptor.
    Object* Find(int32_t entry, int32_t cookie) const {
        const Slot* s = SlotOf(entry);
        if (s == nullptr || cookie == 0 || s->nCookie.load(std::memory_order_acquire) != cookie) {
            return nullptr;
        }
        return s->pObject.load(std::memory_order_relaxed);
    }

    // Destroys the descriptor's object, if it has a live entry; the words
    // are zeroed either way.
    void Close(Descriptor& d) {
        std::unique_ptr<Object> gone;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const int32_t h = Words::Entry(d);
            if (h >= 1 && static_cast<size_t>(h) <= m_nSlots) {
                const auto i = static_cast<size_t>(h) - 1;
                Slot& s = m_aOwned[i / kBlockSlots][i % kBlockSlots];
                if (s.pObject.load(std::memory_order_relaxed) != nullptr &&
                    s.pOwner.load(std::memory_order_relaxed) == &d &&
                    s.nCookie.load(std::memory_order_relaxed) == Words::Cookie(d)) {
                    gone = Empty(s);
                    m_aFree.push_back(i);
                }
            }
        }
        Words::Set(d, 0, 0);
    }

    void CloseAll() {
        std::vector<std::unique_ptr<Object>> gone;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (size_t i = 0; i < m_nSlots; ++i) {
                Slot& s = m_aOwned[i / kBlockSlots][i % kBlockSlots];
                if (s.pObject.load(std::memory_order_relaxed) != nullptr) {
                    gone.push_back(Empty(s));
                    m_aFree.push_back(i);
                }
            }
        }
    }

private:
    struct Slot {
        std::atomic<Object*> pObject{nullptr};
        std::atomic<const Descriptor*> pOwner{nullptr};
        std::atomic<int32_t> nCookie{0};
    };
    static constexpr size_t kBlockSlots = 256;
    static constexpr size_t kBlocks = 16384;  // room for four million entries

    const Slot* SlotOf(int32_t entry) const {
        if (entry < 1) {
            return nullptr;
        }
        const auto i = static_cast<size_t>(entry) - 1;
        if (i / kBlockSlots >= kBlocks) {
            return nullptr;
        }
        const Slot* block = m_aBlocks[i / kBlockSlots].load(std::memory_order_acquire);
        return block == nullptr ? nullptr : &block[i % kBlockSlots];
    }

    // Takes the slot's object out of it (the caller holds the lock); the
    // caller destroys it after letting go of the lock, since destroying an
    // object may take locks of its own.
    static std::unique_ptr<Object> Empty(Slot& s) {
        s.nCookie.store(0, std::memory_order_release);
        s.pOwner.store(nullptr, std::memory_order_relaxed);
        return std::unique_ptr<Object>(s.pObject.exchange(nullptr, std::memory_order_relaxed));
    }

    std::mutex m_mutex;
    std::array<std::atomic<Slot*>, kBlocks> m_aBlocks{};
    std::vector<std::unique_ptr<Slot[]>> m_aOwned;  // the blocks, in order
    size_t m_nSlots = 0;                            // slots handed out so far
    std::vector<size_t> m_aFree;
    int32_t m_nNextCookie = 0;
};

}  // namespace TavorenDrv
