#include "engine/files/PendingTexts.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace TavorenDrv {

namespace {

// The texts of every thread, counted so that the requests that drop theirs
// can skip the per-thread lookup while none does. A thread always sees its
// own texts counted.
std::atomic<int64_t> g_nPending{0};

class ThreadTexts {
public:
    ThreadTexts() = default;
    ~ThreadTexts() {
        g_nPending.fetch_sub(static_cast<int64_t>(m_texts.size()), std::memory_order_relaxed);
    }
    ThreadTexts(const ThreadTexts&) = delete;
    ThreadTexts& operator=(const ThreadTexts&) = delete;

    static ThreadTexts& Current() {
        static thread_local ThreadTexts texts;
        return texts;
    }

    PendingTexts& For(const TavFile* f) {
        auto [it, added] = m_texts.try_emplace(f);
        if (added) {
            g_nPending.fetch_add(1, std::memory_order_relaxed);
        }
        return it->second;
    }
    const PendingTexts* Find(const TavFile* f) const {
        auto it = m_texts.find(f);
        return it == m_texts.end() ? nullptr : &it->second;
    }
    void Drop(const TavFile* f) {
        if (m_texts.erase(f) != 0) {
            g_nPending.fetch_sub(1, std::memory_order_relaxed);
        }
    }

private:
    std::unordered_map<const TavFile*, PendingTexts> m_texts;
};

}  // namespace

PendingTexts& PendingTexts::For(const TavFile* f) { return ThreadTexts::Current().For(f); }

const PendingTexts* PendingTexts::Find(const TavFile* f) { return ThreadTexts::Current().Find(f); }

PendingTexts::Use::~Use() {
    if (g_nPending.load(std::memory_order_relaxed) != 0) {
        ThreadTexts::Current().Drop(m_pFile);
    }
}

}  // namespace TavorenDrv
