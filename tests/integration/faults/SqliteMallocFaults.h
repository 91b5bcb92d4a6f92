// SQLite's allocator, failing on request: once armed, the Nth allocation
// SQLite makes (a malloc or a growing realloc) answers no memory. It must be
// installed before SQLite starts (before the first connection or VFS call),
// which the fault tests' main does.
#pragma once

#include <cstdint>

namespace TavorenFaults {

class SqliteMallocFaults {
public:
    static void Install();

    // From now on the nth allocation (from 1) fails; the count restarts.
    static void Arm(std::int64_t nth);
    static void Disarm();
    static bool Fired();
    // Allocations since the last Arm or Disarm.
    static std::int64_t Calls();
};

}  // namespace TavorenFaults
