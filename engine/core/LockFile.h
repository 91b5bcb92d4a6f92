// Advisory byte-range locks on a companion file, for locks that several
// processes on one machine must agree on. The locks belong to the open file
// description of one LockFile object: two LockFile objects (in one process or
// in two) conflict, while one object's own locks never conflict with each
// other, so a process opens one object per lock file and keeps its own
// bookkeeping of who inside it holds what. The kernel drops every lock when
// the object closes the file or its process ends, also by SIGKILL.
//
// The locks bind only programs that take them: a program that writes the
// data without this library is not stopped by any of them.
//
// Not thread-safe: callers serialise the use of one object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

namespace TavorenDrv {

class LockFile {
public:
    enum class Mode { Shared, Exclusive };

    // Opens (and makes, readable and writable for everyone the umask lets)
    // the file at `path`. Null when it cannot be opened for reading and
    // writing (a read-only directory, for instance).
    static std::unique_ptr<LockFile> Open(const std::string& path);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Takes (or changes to `mode`) the lock on byte `at` without waiting;
    // false when another object holds a conflicting one.
    bool TryLock(off_t at, Mode mode);
    // Waits up to `wait` for the lock, polling: the kernel has no timed wait
    // for these locks.
    bool Lock(off_t at, Mode mode, std::chrono::milliseconds wait);
    void Unlock(off_t at);
    // True when another object holds a lock on byte `at` that a `mode` lock
    // would conflict with; takes nothing.
    bool HeldElsewhere(off_t at, Mode mode) const;

private:
    explicit LockFile(int fd) : m_fd(fd) {}
    int m_fd;
};

}  // namespace TavorenDrv
