#include "engine/files/FileRegistry.h"

#include "engine/core/EngineError.h"

namespace TavorenDrv {

FileRegistry& FileRegistry::Instance() {
    static FileRegistry registry;
    return registry;
}

FileRegistry::~FileRegistry() { CloseAll(); }

void FileRegistry::Enter(TavFile& f, std::unique_ptr<OpenFile> file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t i;
    if (!m_aFree.empty()) {
        i = m_aFree.back();
        m_aFree.pop_back();
    } else {
        if (m_nSlots == kBlocks * kBlockSlots) {
            throw EngineError(ErrorCode::DriverFailure, "too many open files");
        }
        i = m_nSlots++;
        if (i / kBlockSlots == m_aOwned.size()) {
            m_aOwned.push_back(std::make_unique<Slot[]>(kBlockSlots));
            m_aBlocks[i / kBlockSlots].store(m_aOwned.back().get(), std::memory_order_release);
        }
    }
    m_nNextCookie = m_nNextCookie == INT32_MAX ? 1 : m_nNextCookie + 1;
    Slot& s = m_aOwned[i / kBlockSlots][i % kBlockSlots];
    s.pFile.store(file.release(), std::memory_order_relaxed);
    s.pOwner.store(&f, std::memory_order_relaxed);
    s.nCookie.store(m_nNextCookie, std::memory_order_release);
    f.hDrvFile = static_cast<int32_t>(i + 1);
    f.nDrvReserved1 = m_nNextCookie;
}

const FileRegistry::Slot* FileRegistry::SlotOf(int32_t entry) const {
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

OpenFile* FileRegistry::Find(const TavFile& f) const {
    const Slot* s = SlotOf(f.hDrvFile);
    if (s == nullptr || f.nDrvReserved1 == 0 ||
        s->nCookie.load(std::memory_order_acquire) != f.nDrvReserved1 ||
        s->pOwner.load(std::memory_order_relaxed) != &f) {
        return nullptr;
    }
    return s->pFile.load(std::memory_order_relaxed);
}

OpenFile* FileRegistry::Find(int32_t entry, int32_t cookie) const {
    const Slot* s = SlotOf(entry);
    if (s == nullptr || cookie == 0 || s->nCookie.load(std::memory_order_acquire) != cookie) {
        return nullptr;
    }
    return s->pFile.load(std::memory_order_relaxed);
}

std::unique_ptr<OpenFile> FileRegistry::Empty(Slot& s) {
    s.nCookie.store(0, std::memory_order_release);
    s.pOwner.store(nullptr, std::memory_order_relaxed);
    return std::unique_ptr<OpenFile>(s.pFile.exchange(nullptr, std::memory_order_relaxed));
}

void FileRegistry::Close(TavFile& f) {
    std::unique_ptr<OpenFile> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int32_t h = f.hDrvFile;
        if (h >= 1 && static_cast<size_t>(h) <= m_nSlots) {
            const auto i = static_cast<size_t>(h) - 1;
            Slot& s = m_aOwned[i / kBlockSlots][i % kBlockSlots];
            if (s.pFile.load(std::memory_order_relaxed) != nullptr &&
                s.pOwner.load(std::memory_order_relaxed) == &f &&
                s.nCookie.load(std::memory_order_relaxed) == f.nDrvReserved1) {
                gone = Empty(s);
                m_aFree.push_back(i);
            }
        }
    }
    f.hDrvFile = 0;
    f.nDrvReserved1 = 0;
}

void FileRegistry::CloseAll() {
    std::vector<std::unique_ptr<OpenFile>> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < m_nSlots; ++i) {
            Slot& s = m_aOwned[i / kBlockSlots][i % kBlockSlots];
            if (s.pFile.load(std::memory_order_relaxed) != nullptr) {
                gone.push_back(Empty(s));
                m_aFree.push_back(i);
            }
        }
    }
}

}  // namespace TavorenDrv
