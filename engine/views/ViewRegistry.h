// The process-wide table of open views; a TavView's engine word hDrvView
// holds its entry number and nDrvReserved1 a cookie, as for files.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "bridge/TavWire.h"
#include "engine/views/OpenView.h"

namespace TavorenDrv {

class ViewRegistry {
public:
    static ViewRegistry& Instance();

    void Enter(TavView& v, std::unique_ptr<OpenView> view);
    OpenView* Find(const TavView& v);
    void Close(TavView& v);

private:
    struct Slot {
        std::unique_ptr<OpenView> pView;
        const TavView* pOwner = nullptr;
        int32_t nCookie = 0;
    };

    std::mutex m_mutex;
    std::vector<Slot> m_aSlots;
    std::vector<size_t> m_aFree;
    int32_t m_nNextCookie = 0;
};

}  // namespace TavorenDrv
