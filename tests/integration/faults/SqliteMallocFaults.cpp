/*
 * Puts counting wrappers around SQLite's own allocator, whose methods are kept in g_real. Malloc
 * and a growing Realloc ask Strikes whether to fail, and the other wrappers only forward. Install
 * must precede the first use, while Arm and Disarm can follow at any time.
 */
#include "SqliteMallocFaults.h"

#include <sqlite3.h>

#include <atomic>
#include <stdexcept>

namespace TavorenFaults {

namespace {

sqlite3_mem_methods g_real{};
std::atomic<bool> g_armed{false};
std::atomic<std::int64_t> g_nth{0};
std::atomic<std::int64_t> g_calls{0};
std::atomic<bool> g_fired{false};

bool Strikes() {
    const std::int64_t n = ++g_calls;
    if (!g_armed || n != g_nth) return false;
    g_fired = true;
    return true;
}

void* Malloc(int n) { return Strikes() ? nullptr : g_real.xMalloc(n); }

// A struck call leaves the old block untouched and still owned by the caller, as a failed realloc
// must.
void* Realloc(void* p, int n) {
    // Shrinking cannot run out of memory.
    if (n > g_real.xSize(p) && Strikes()) return nullptr;
    return g_real.xRealloc(p, n);
}

void Free(void* p) { g_real.xFree(p); }
int Size(void* p) { return g_real.xSize(p); }
int Roundup(int n) { return g_real.xRoundup(n); }
int Init(void* data) { return g_real.xInit(data); }
void Shutdown(void* data) { g_real.xShutdown(data); }

}  // namespace

void SqliteMallocFaults::Install() {
    // A second pass would read the wrappers back into g_real, and Malloc would then call itself.
    if (g_real.xMalloc != nullptr) return;
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_real) != SQLITE_OK) {
        throw std::runtime_error("SQLite's allocator cannot be read");
    }
    // A local is enough, because SQLite copies the structure during the call.
    sqlite3_mem_methods wrapped{Malloc,  Free, Realloc,  Size,
                                Roundup, Init, Shutdown, g_real.pAppData};
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &wrapped) != SQLITE_OK) {
        throw std::runtime_error("SQLite's allocator can only be replaced before SQLite starts");
    }
}

void SqliteMallocFaults::Arm(std::int64_t nth) {
    Disarm();
    g_nth = nth;
    g_armed = true;
}

void SqliteMallocFaults::Disarm() {
    g_armed = false;
    g_fired = false;
    g_calls = 0;
}

bool SqliteMallocFaults::Fired() { return g_fired; }

std::int64_t SqliteMallocFaults::Calls() { return g_calls; }

}  // namespace TavorenFaults
