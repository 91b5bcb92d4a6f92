// One row of a file's key table: a key number, the native key record the
// file owns, and the key object once it has registered.
#pragma once

#include <cstdint>

#include "bridge/TavWire.h"

namespace Tavoren {

class CKey;

struct TavKeyEntry {
    std::int32_t m_KeyNum = 0;
    TavKey* m_pTavKey = nullptr;
    CKey* m_pKey = nullptr;
};

}  // namespace Tavoren
