/*
 * Replaces the global operator new and delete for the whole program, and makes one chosen
 * allocation fail when its caller's address lies inside the engine module. Install must find that
 * address range first; Arm then starts a fresh count, and Fired and Calls tell what happened until
 * Disarm resets them.
 */
#include "EngineAllocFaults.h"

#include <link.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string_view>

namespace TavorenFaults {

namespace {

// The address range of the engine module's loaded segments.
std::uintptr_t g_begin = 0;
std::uintptr_t g_end = 0;

std::atomic<bool> g_armed{false};
std::atomic<std::int64_t> g_nth{0};
std::atomic<std::int64_t> g_calls{0};
std::atomic<bool> g_fired{false};

constexpr std::string_view kModule = "libTavorenDrv.so";

int FindModule(dl_phdr_info* info, std::size_t, void*) {
    const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    // Compares the end of the path, so the directory the module was loaded from does not matter.
    if (name.size() < kModule.size() || name.substr(name.size() - kModule.size()) != kModule) {
        return 0;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        const std::uintptr_t end = begin + ph.p_memsz;
        // Widens the range to span all loadable segments.
        if (g_begin == 0 || begin < g_begin) g_begin = begin;
        if (end > g_end) g_end = end;
    }
    // A non-zero result stops dl_iterate_phdr at the match.
    return 1;
}

// Whether an allocation called from `caller` is to fail.
bool Strikes(const void* caller) {
    const auto at = reinterpret_cast<std::uintptr_t>(caller);
    // Before Install both bounds are 0, so no address qualifies and nothing is counted.
    if (at < g_begin || at >= g_end) return false;
    // Counts while disarmed too, which lets a run without faults measure how many calls there are.
    // Armed with 3, only the third call fails; the fourth succeeds again.
    const std::int64_t n = ++g_calls;
    if (!g_armed || n != g_nth) return false;
    g_fired = true;
    return true;
}

void* Allocate(std::size_t n, const void* caller) {
    if (Strikes(caller)) throw std::bad_alloc();
    // malloc(0) may return null, which would look like a failure here.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t n, const void* caller) noexcept {
    if (Strikes(caller)) return nullptr;
    return std::malloc(n == 0 ? 1 : n);
}

}  // namespace

bool EngineAllocFaults::Install() {
    if (g_end == 0) dl_iterate_phdr(FindModule, nullptr);
    return g_end != 0;
}

void EngineAllocFaults::Arm(std::int64_t nth) {
    Disarm();
    g_nth = nth;
    g_armed = true;
}

void EngineAllocFaults::Disarm() {
    // Clears the results as well, so read Fired and Calls before disarming.
    g_armed = false;
    g_fired = false;
    g_calls = 0;
}

bool EngineAllocFaults::Fired() { return g_fired; }

std::int64_t EngineAllocFaults::Calls() { return g_calls; }

}  // namespace TavorenFaults

// Every non-aligned form, so that each allocation and its release meet the
// same allocator.
void* operator new(std::size_t n) {
    // The return address must be taken here: inside Allocate it could point into this program
    // instead of the code that asked for memory.
    return TavorenFaults::Allocate(n, __builtin_return_address(0));
}
void* operator new[](std::size_t n) {
    return TavorenFaults::Allocate(n, __builtin_return_address(0));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return TavorenFaults::AllocateNoThrow(n, __builtin_return_address(0));
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return TavorenFaults::AllocateNoThrow(n, __builtin_return_address(0));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
