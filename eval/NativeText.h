// A zero-terminated byte string on the native heap, owned until it is handed
// to the engine (a callback answer belongs to the request's expression list
// once it is linked there).
#pragma once

#include <memory>

#include "platform/NativeHeap.h"

namespace Tavoren {

struct NativeHeapFree {
    void operator()(void* p) const noexcept { NativeHeap::Free(p); }
};

using NativeText = std::unique_ptr<char[], NativeHeapFree>;

}  // namespace Tavoren
