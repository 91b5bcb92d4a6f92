// One row of a file's memo table (MEMOs and BLOBs together): a memo number,
// the native memo record the file owns, and the memo or blob object once it
// has registered.
#pragma once

#include <cstdint>

#include "bridge/TavWire.h"

namespace Tavoren {

class CBlob;

struct TavMemoEntry {
    std::int32_t m_MemoNum = 0;
    TavMemo* m_pTavMemo = nullptr;
    CBlob* m_pMemo = nullptr;
};

}  // namespace Tavoren
