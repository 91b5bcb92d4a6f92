#include "engine/views/ViewRegistry.h"

namespace TavorenDrv {

ViewRegistry& ViewRegistry::Instance() {
    static ViewRegistry registry;
    return registry;
}

void ViewRegistry::Enter(TavView& v, std::unique_ptr<OpenView> view) {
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
    m_aSlots[i] = {std::move(view), &v, m_nNextCookie};
    v.hDrvView = static_cast<int32_t>(i + 1);
    v.nDrvReserved1 = m_nNextCookie;
}

OpenView* ViewRegistry::Find(const TavView& v) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t h = v.hDrvView;
    if (h < 1 || static_cast<size_t>(h) > m_aSlots.size()) {
        return nullptr;
    }
    const Slot& s = m_aSlots[static_cast<size_t>(h) - 1];
    return s.pView && s.pOwner == &v && s.nCookie == v.nDrvReserved1 ? s.pView.get() : nullptr;
}

void ViewRegistry::Close(TavView& v) {
    std::unique_ptr<OpenView> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int32_t h = v.hDrvView;
        if (h >= 1 && static_cast<size_t>(h) <= m_aSlots.size()) {
            Slot& s = m_aSlots[static_cast<size_t>(h) - 1];
            if (s.pView && s.pOwner == &v && s.nCookie == v.nDrvReserved1) {
                gone = std::move(s.pView);
                s = {};
                m_aFree.push_back(static_cast<size_t>(h) - 1);
            }
        }
    }
    v.hDrvView = 0;
    v.nDrvReserved1 = 0;
}

}  // namespace TavorenDrv
