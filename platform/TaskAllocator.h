// The task memory allocator: blocks that native callers receive from the
// string marshaler and give back through it. Kept apart from the native heap
// so that neither can free the other's blocks by mistake.
#pragma once

#include <cstddef>

namespace Tavoren::TaskAllocator {

// A block of `size` bytes (at least one for size 0). Throws std::bad_alloc.
void* Alloc(std::size_t size);
// Returns a block from Alloc; null is ignored.
void Free(void* p);

}  // namespace Tavoren::TaskAllocator
