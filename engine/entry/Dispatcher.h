// Serves one request: routes it by operation number and turns every failure
// into the result convention. Nothing throws out of it.
#pragma once

#include "bridge/TavWire.h"

namespace TavorenDrv {

class Dispatcher {
public:
    static int32_t Call(TavData* p, TavCB cb) noexcept;
};

}  // namespace TavorenDrv
