/*
 * Forwards to malloc and free, asking for one byte at size 0 so that null can only mean
 * exhaustion.
 */
#include "platform/TaskAllocator.h"

#include <cstdlib>
#include <new>

namespace Tavoren::TaskAllocator {

void* Alloc(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void Free(void* p) { std::free(p); }

}  // namespace Tavoren::TaskAllocator
