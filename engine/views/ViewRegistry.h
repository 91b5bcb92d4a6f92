// The process-wide table of open views; a TavView's engine word hDrvView
// holds its entry number and nDrvReserved1 a cookie, as for files.
#pragma once

#include <cstdint>

#include "bridge/TavWire.h"
#include "engine/core/HandleTable.h"
#include "engine/views/OpenView.h"

namespace TavorenDrv {

struct ViewHandleWords {
    static int32_t Entry(const TavView& v) { return v.hDrvView; }
    static int32_t Cookie(const TavView& v) { return v.nDrvReserved1; }
    static void Set(TavView& v, int32_t entry, int32_t cookie) {
        v.hDrvView = entry;
        v.nDrvReserved1 = cookie;
    }
    static constexpr const char* kFull = "too many open views";
};

class ViewRegistry : public HandleTable<OpenView, TavView, ViewHandleWords> {
public:
    static ViewRegistry& Instance();
};

}  // namespace TavorenDrv
