/*
 * Each replaced operator new goes through one of two helpers, which bump a per-thread counter only
 * while that thread's counting flag is set. An AllocationCount raises the flag, and its Count is
 * the counter's growth since construction, so releases never lower it.
 */
#include "AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool t_counting = false;
thread_local size_t t_allocations = 0;

void* Allocate(std::size_t n) {
    if (t_counting) {
        ++t_allocations;
    }
    // A zero-byte request asks malloc for one byte, because malloc(0) may return null and that
    // would be taken for exhaustion here.
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t n) noexcept {
    if (t_counting) {
        ++t_allocations;
    }
    return std::malloc(n == 0 ? 1 : n);
}

}  // namespace

// Every non-aligned form, so that each allocation and its release meet the
// same allocator (a sanitizer's runtime checks that they pair up).
void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return AllocateNoThrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return AllocateNoThrow(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace EngineTest {

// The counter is never reset, so scopes nest: with 3 allocations before an inner scope and 2
// inside it, the inner counts 2 and the outer 5. Only the scope that found counting off turns it
// off again.
AllocationCount::AllocationCount() : m_nStart(t_allocations), m_bOuter(!t_counting) {
    t_counting = true;
}

AllocationCount::~AllocationCount() {
    if (m_bOuter) {
        t_counting = false;
    }
}

size_t AllocationCount::Count() const { return t_allocations - m_nStart; }

}  // namespace EngineTest
