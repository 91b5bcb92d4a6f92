#include "engine/files/FileRegistry.h"

namespace TavorenDrv {

FileRegistry& FileRegistry::Instance() {
    static FileRegistry registry;
    return registry;
}

void FileRegistry::Enter(TavFile& f, std::unique_ptr<OpenFile> file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t i;
    if (!m_aFree.empty()) {
        i = m_aFree.back();
        m_aFree.pop_back();
    } else {
        i = m_aSlots.size();
        m_aSlots.emplace_back();
    }
    m_nNextCookie = m_nNextCookie == INT32_MAX ? 1 : m_nNextCookie + 1;
    m_aSlots[i] = {std::move(file), &f, m_nNextCookie};
    f.hDrvFile = static_cast<int32_t>(i + 1);
    f.nDrvReserved1 = m_nNextCookie;
}

OpenFile* FileRegistry::Find(const TavFile& f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t h = f.hDrvFile;
    if (h < 1 || static_cast<size_t>(h) > m_aSlots.size()) {
        return nullptr;
    }
    const Slot& s = m_aSlots[static_cast<size_t>(h) - 1];
    return s.pFile && s.pOwner == &f && s.nCookie == f.nDrvReserved1 ? s.pFile.get() : nullptr;
}

OpenFile* FileRegistry::Find(int32_t entry, int32_t cookie) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (entry < 1 || static_cast<size_t>(entry) > m_aSlots.size()) {
        return nullptr;
    }
    const Slot& s = m_aSlots[static_cast<size_t>(entry) - 1];
    return s.pFile && s.nCookie == cookie ? s.pFile.get() : nullptr;
}

void FileRegistry::Close(TavFile& f) {
    std::unique_ptr<OpenFile> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int32_t h = f.hDrvFile;
        if (h >= 1 && static_cast<size_t>(h) <= m_aSlots.size()) {
            Slot& s = m_aSlots[static_cast<size_t>(h) - 1];
            if (s.pFile && s.pOwner == &f && s.nCookie == f.nDrvReserved1) {
                gone = std::move(s.pFile);
                s = {};
                m_aFree.push_back(static_cast<size_t>(h) - 1);
            }
        }
    }
    f.hDrvFile = 0;
    f.nDrvReserved1 = 0;
}

void FileRegistry::CloseAll() {
    std::vector<Slot> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        gone.swap(m_aSlots);
        m_aFree.clear();
    }
}

}  // namespace TavorenDrv
