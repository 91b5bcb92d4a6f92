// The one native heap. Every block that crosses to the engine or lives in a
// native descriptor (records, texts, slot buffers, callback answers,
// expression nodes) is taken and returned here, so benchmarks can count the
// allocations an operation makes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tavoren::NativeHeap {

// A block of `size` bytes (at least one byte is taken for size 0). Contents
// are not defined. Throws std::bad_alloc when memory is exhausted.
void* Alloc(std::size_t size);
// A block of `size` zero bytes.
void* AllocZeroed(std::size_t size);
// Returns a block; null is ignored.
void Free(void* p);

template <typename T>
T* AllocRecord() {
    return static_cast<T*>(AllocZeroed(sizeof(T)));
}

struct Counters {
    std::uint64_t allocations = 0;
    std::uint64_t frees = 0;
};
// Process-wide totals since start (relaxed atomics: cheap on the hot path).
Counters Read();

}  // namespace Tavoren::NativeHeap
