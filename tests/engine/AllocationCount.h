// Counts the heap allocations the current thread makes while an
// AllocationCount is alive: the engine tests replace the global operator new
// for that (AllocationCount.cpp), forwarding every form to malloc and free.
#pragma once

#include <cstddef>

namespace EngineTest {

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Allocations since construction.
    size_t Count() const;

private:
    size_t m_nStart;
    bool m_bOuter;
};

}  // namespace EngineTest
