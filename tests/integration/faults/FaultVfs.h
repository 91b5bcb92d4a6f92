// A storage layer for SQLite that fails on request: it wraps the process's
// default VFS and, once armed, makes the Nth read, write, sync or lock of
// any database, journal or WAL file fail with an I/O error, or makes every
// write from the Nth on report a full disk. Installed as the default VFS,
// it serves every connection the process opens afterwards, the engine
// module's included, since they all share the one libsqlite3.
//
// Thread rules: the counters are atomics, so connections on several threads
// may use the shim; arming and reading the counters belong to one thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace TavorenFaults {

enum class StorageFault { Read, Write, Sync, Lock, FullDisk };

std::string_view NameOf(StorageFault kind);

class FaultVfs {
public:
    // Registers the shim as the default VFS; later calls do nothing.
    static void Install();

    // From now on the nth call (from 1) of the kind's operation fails; the
    // counters restart. A full disk stays full until Disarm.
    static void Arm(StorageFault kind, std::int64_t nth);
    static void Disarm();
    // Whether the armed fault was injected since Arm.
    static bool Fired();
    // Calls of the kind's operation since the last Arm or Disarm, failed or not.
    static std::int64_t Calls(StorageFault kind);
};

}  // namespace TavorenFaults
