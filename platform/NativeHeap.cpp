/*
 * Wraps the C allocator so that each successful allocation and each non-null free raises a
 * process-wide total; their difference is the number of blocks still held.
 */
#include "platform/NativeHeap.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace Tavoren::NativeHeap {

namespace {

std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_frees{0};

// malloc(0) may answer null, which callers would take for exhaustion.
std::size_t AtLeastOne(std::size_t size) { return size == 0 ? 1 : size; }

// Throws before counting, so a failed request leaves the totals unchanged.
void* Counted(void* p) {
    if (p == nullptr) throw std::bad_alloc();
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return p;
}

}  // namespace

void* Alloc(std::size_t size) { return Counted(std::malloc(AtLeastOne(size))); }

void* AllocZeroed(std::size_t size) { return Counted(std::calloc(AtLeastOne(size), 1)); }

void Free(void* p) {
    if (p == nullptr) return;
    std::free(p);
    g_frees.fetch_add(1, std::memory_order_relaxed);
}

// Two separate loads: while other threads allocate, the pair need not match one moment.
Counters Read() {
    return Counters{g_allocations.load(std::memory_order_relaxed),
                    g_frees.load(std::memory_order_relaxed)};
}

}  // namespace Tavoren::NativeHeap
