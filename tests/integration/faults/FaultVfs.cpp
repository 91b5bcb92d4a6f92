/*
 * Stands between SQLite and the VFS that was the default before it, forwarding file and VFS calls
 * and numbering the reads, writes, syncs and locks that pass. Open places the real file behind a
 * small header, and the file methods follow that header to the real file. Strikes decides, from
 * counters shared by all open files, whether a call is forwarded or answered with an error.
 * Install has to come first, because forwarding goes through the pointer it stores; Arm and Disarm
 * then start and end a fault.
 */
#include "FaultVfs.h"

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

namespace TavorenFaults {

namespace {

// The operations that are counted; a full disk is a way writes fail.
enum Operation : std::size_t { kRead, kWrite, kSync, kLock, kOperations };

// StorageFault's values start at 0, so -1 cannot be a kind, and one atomic can hold both whether a
// fault is armed and which one.
constexpr int kNotArmed = -1;

struct Counters {
    std::array<std::atomic<std::int64_t>, kOperations> calls{};
    std::atomic<int> armed{kNotArmed};
    std::atomic<std::int64_t> nth{0};
    std::atomic<bool> fired{false};
};

Counters g_counters;
// Written once in Install before the shim is registered, and only read after that, so it needs no
// lock.
sqlite3_vfs* g_pReal = nullptr;
// SQLite keeps the pointer it is given at registration, so this object has to live as long as the
// process.
sqlite3_vfs g_vfs{};

Operation OperationOf(StorageFault kind) {
    switch (kind) {
        case StorageFault::Read:
            return kRead;
        case StorageFault::Sync:
            return kSync;
        case StorageFault::Lock:
            return kLock;
        case StorageFault::Write:
        case StorageFault::FullDisk:
            break;
    }
    return kWrite;
}

// Counts the call; true when it is the one to fail.
bool Strikes(Operation op) {
    // The count goes up before the armed check, so calls are also counted while nothing is armed.
    // The atomic increment gives two threads different numbers, so only one of them can be the
    // nth.
    const std::int64_t n = ++g_counters.calls[op];
    const int armed = g_counters.armed.load();
    if (armed == kNotArmed) return false;
    const auto kind = static_cast<StorageFault>(armed);
    if (OperationOf(kind) != op) return false;
    const std::int64_t nth = g_counters.nth.load();
    // With nth 3, a Write fault fails call 3 and lets call 4 through, while FullDisk fails 3, 4
    // and all later writes.
    const bool strikes = kind == StorageFault::FullDisk ? n >= nth : n == nth;
    if (strikes) g_counters.fired = true;
    return strikes;
}

// The shim's file: its own header, then the real VFS's file in the same
// block, which SQLite sizes from szOsFile.
struct ShimFile {
    // Must stay the first member: SQLite passes a pointer to this header, and Real casts it back
    // to the whole ShimFile.
    sqlite3_file base;
    sqlite3_file* real;
};

// Rounds the header's size up to the strictest ordinary alignment, so the real VFS's file starts
// on a suitable address. With an alignment of 16, a header of 16 bytes gives 16, and one of 24
// would give 32.
constexpr std::size_t kRealOffset = (sizeof(ShimFile) + alignof(std::max_align_t) - 1) /
                                    alignof(std::max_align_t) * alignof(std::max_align_t);

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }
const sqlite3_io_methods* RealMethods(sqlite3_file* f) { return Real(f)->pMethods; }

int Close(sqlite3_file* f) { return RealMethods(f)->xClose(Real(f)); }

int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 offset) {
    if (Strikes(kRead)) return SQLITE_IOERR_READ;
    return RealMethods(f)->xRead(Real(f), p, n, offset);
}

int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 offset) {
    // A struck write returns before the real file is touched, so no part of the data is stored.
    // Strikes only says yes or no, so the kind is read again to choose the error code.
    if (Strikes(kWrite)) {
        return g_counters.armed.load() == static_cast<int>(StorageFault::FullDisk)
                   ? SQLITE_FULL
                   : SQLITE_IOERR_WRITE;
    }
    return RealMethods(f)->xWrite(Real(f), p, n, offset);
}

int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return RealMethods(f)->xTruncate(Real(f), size);
}

int Sync(sqlite3_file* f, int flags) {
    if (Strikes(kSync)) return SQLITE_IOERR_FSYNC;
    return RealMethods(f)->xSync(Real(f), flags);
}

int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return RealMethods(f)->xFileSize(Real(f), size);
}

int Lock(sqlite3_file* f, int level) {
    if (Strikes(kLock)) return SQLITE_IOERR_LOCK;
    return RealMethods(f)->xLock(Real(f), level);
}

// Unlocking is not counted and is not failed here, so an armed lock fault does not stop SQLite
// from giving a lock back.
int Unlock(sqlite3_file* f, int level) { return RealMethods(f)->xUnlock(Real(f), level); }

int CheckReservedLock(sqlite3_file* f, int* out) {
    return RealMethods(f)->xCheckReservedLock(Real(f), out);
}

int FileControl(sqlite3_file* f, int op, void* arg) {
    return RealMethods(f)->xFileControl(Real(f), op, arg);
}

int SectorSize(sqlite3_file* f) { return RealMethods(f)->xSectorSize(Real(f)); }

int DeviceCharacteristics(sqlite3_file* f) {
    return RealMethods(f)->xDeviceCharacteristics(Real(f));
}

int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** pp) {
    return RealMethods(f)->xShmMap(Real(f), region, size, extend, pp);
}

// The WAL's locks live in the shared-memory index; taking one counts as a
// lock like a lock on the database file does.
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    // The same method also releases locks, so the flag is tested first; the short circuit keeps
    // releases out of the lock count.
    if ((flags & SQLITE_SHM_LOCK) != 0 && Strikes(kLock)) return SQLITE_IOERR_SHMLOCK;
    return RealMethods(f)->xShmLock(Real(f), offset, n, flags);
}

void ShmBarrier(sqlite3_file* f) { RealMethods(f)->xShmBarrier(Real(f)); }

int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return RealMethods(f)->xShmUnmap(Real(f), deleteFlag);
}

// Pages that SQLite reaches through a memory map come from here and not from Read, so they do not
// add to the read count.
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int n, void** pp) {
    return RealMethods(f)->xFetch(Real(f), offset, n, pp);
}

int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
    return RealMethods(f)->xUnfetch(Real(f), offset, p);
}

// Version 3 methods; the shim offers a method only when the real file has
// it, by copying the real file's version (SQLite checks it before use).
const sqlite3_io_methods kMethods[] = {
    {1, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl,
     SectorSize, DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {2, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl,
     SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, nullptr, nullptr},
    {3, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl,
     SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch},
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* shim = reinterpret_cast<ShimFile*>(f);
    shim->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kRealOffset);
    // SQLite calls xClose after a failed open if the methods are set, so they stay null until the
    // real file is known to have some.
    shim->base.pMethods = nullptr;
    const int rc = g_pReal->xOpen(g_pReal, name, shim->real, flags, outFlags);
    // A failed open leaves no methods, so SQLite does not close the file.
    if (shim->real->pMethods != nullptr) {
        const int version = shim->real->pMethods->iVersion;
        // Versions 1 and 2 pick rows 0 and 1; 3 and above pick row 2, the newest set of methods
        // the shim can forward.
        shim->base.pMethods = &kMethods[version >= 3 ? 2 : version < 2 ? 0 : 1];
    }
    return rc;
}

// This and the VFS calls below are neither counted nor failed. They pass g_pReal in place of the
// shim's pointer, so the real VFS gets its own object.
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    return g_pReal->xDelete(g_pReal, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_pReal->xAccess(g_pReal, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_pReal->xFullPathname(g_pReal, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_pReal->xDlOpen(g_pReal, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g_pReal->xDlError(g_pReal, n, out); }
void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) {
    return g_pReal->xDlSym(g_pReal, h, sym);
}
void DlClose(sqlite3_vfs*, void* h) { g_pReal->xDlClose(g_pReal, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_pReal->xRandomness(g_pReal, n, out); }
int Sleep(sqlite3_vfs*, int us) { return g_pReal->xSleep(g_pReal, us); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_pReal->xCurrentTime(g_pReal, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g_pReal->xGetLastError(g_pReal, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return g_pReal->xCurrentTimeInt64(g_pReal, out);
}

}  // namespace

std::string_view NameOf(StorageFault kind) {
    switch (kind) {
        case StorageFault::Read:
            return "read";
        case StorageFault::Write:
            return "write";
        case StorageFault::Sync:
            return "sync";
        case StorageFault::Lock:
            return "lock";
        case StorageFault::FullDisk:
            return "full disk";
    }
    return "?";
}

void FaultVfs::Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Must run before registration and only once: a second lookup would find the shim itself,
        // and its calls would then forward to themselves without end.
        g_pReal = sqlite3_vfs_find(nullptr);
        g_vfs.iVersion = 2;
        // SQLite allocates this many bytes per file, enough for the padded header and the real
        // file behind it. An offset of 16 and a real size of 120 make 136.
        g_vfs.szOsFile = static_cast<int>(kRealOffset) + g_pReal->szOsFile;
        g_vfs.mxPathname = g_pReal->mxPathname;
        g_vfs.zName = "tavoren-faults";
        g_vfs.xOpen = Open;
        g_vfs.xDelete = Delete;
        g_vfs.xAccess = Access;
        g_vfs.xFullPathname = FullPathname;
        g_vfs.xDlOpen = DlOpen;
        g_vfs.xDlError = DlError;
        g_vfs.xDlSym = DlSym;
        g_vfs.xDlClose = DlClose;
        g_vfs.xRandomness = Randomness;
        g_vfs.xSleep = Sleep;
        g_vfs.xCurrentTime = CurrentTime;
        g_vfs.xGetLastError = GetLastError;
        g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
        sqlite3_vfs_register(&g_vfs, 1);
    });
}

void FaultVfs::Arm(StorageFault kind, std::int64_t nth) {
    Disarm();
    // nth is stored before armed, so a thread that sees the new kind also sees its call number.
    g_counters.nth = nth;
    g_counters.armed = static_cast<int>(kind);
}

void FaultVfs::Disarm() {
    // Cleared first, so calls that check it from here on do not strike while the counters go back
    // to zero.
    g_counters.armed = kNotArmed;
    g_counters.fired = false;
    for (auto& c : g_counters.calls) c = 0;
}

bool FaultVfs::Fired() { return g_counters.fired; }

// Write and FullDisk share one counter, so both kinds report the same number.
std::int64_t FaultVfs::Calls(StorageFault kind) { return g_counters.calls[OperationOf(kind)]; }

}  // namespace TavorenFaults
