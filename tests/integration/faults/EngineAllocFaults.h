// The engine module's own heap, failing on request: this program replaces
// the global operator new, and once armed, the Nth allocation that code of
// the engine module makes (told by the caller's address) throws
// std::bad_alloc. Allocations of the library, of the test itself and of
// SQLite are not counted. Install() finds the module once it is loaded.
#pragma once

#include <cstdint>

namespace TavorenFaults {

class EngineAllocFaults {
public:
    // Finds the loaded engine module's code; false when it is not loaded.
    static bool Install();

    static void Arm(std::int64_t nth);
    static void Disarm();
    static bool Fired();
    // The engine's allocations since the last Arm or Disarm.
    static std::int64_t Calls();
};

}  // namespace TavorenFaults
