/*
 * Takes, tests and drops one-byte locks through the open file description commands of fcntl. Lock
 * repeats TryLock until a deadline, and TryLock, Unlock and HeldElsewhere build their request with
 * Range. A conflicting lock is an ordinary false result; other fcntl failures throw, except an
 * interrupted call, which is repeated.
 */
#include "engine/core/LockFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "engine/core/EngineError.h"

namespace TavorenDrv {

namespace {

struct flock Range(off_t at, short type) {
    // The braces zero the whole structure, and l_pid must be 0 for the F_OFD commands or the
    // kernel rejects the call.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return lock;
}

short TypeOf(LockFile::Mode mode) { return mode == LockFile::Mode::Exclusive ? F_WRLCK : F_RDLCK; }

// Reads errno, so call it straight after the failed fcntl.
[[noreturn]] void Failed(const char* what) {
    throw EngineError(ErrorCode::DriverFailure,
                      std::string(what) + " on the lock file: " + SystemErrorText(errno));
}

}  // namespace

std::unique_ptr<LockFile> LockFile::Open(const std::string& path) {
    int fd = -1;
    do {
        // Shared locks need a descriptor open for reading and exclusive ones need writing, hence
        // O_RDWR. O_CLOEXEC keeps a program started by exec from inheriting the description and
        // holding its locks on.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return nullptr;
    }
    return std::unique_ptr<LockFile>(new LockFile(fd));
}

LockFile::~LockFile() { ::close(m_fd); }

bool LockFile::TryLock(off_t at, Mode mode) {
    struct flock lock = Range(at, TypeOf(mode));
    while (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            return false;
        }
        if (errno != EINTR) {
            Failed("locking");
        }
    }
    return true;
}

bool LockFile::Lock(off_t at, Mode mode, std::chrono::milliseconds wait) {
    // Short sleeps first: most locks are held for the length of one request.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The pause doubles from 200 microseconds up to 20 milliseconds. A wait of zero still makes
    // one attempt.
    std::chrono::microseconds pause(200);
    for (;;) {
        if (TryLock(at, mode)) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        // Cutting the sleep at the deadline leaves one last attempt when the time is up.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

void LockFile::Unlock(off_t at) {
    struct flock lock = Range(at, F_UNLCK);
    while (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR) {
            Failed("unlocking");
        }
    }
}

bool LockFile::HeldElsewhere(off_t at, Mode mode) const {
    struct flock lock = Range(at, TypeOf(mode));
    while (::fcntl(m_fd, F_OFD_GETLK, &lock) != 0) {
        if (errno != EINTR) {
            Failed("testing a lock");
        }
    }
    // F_OFD_GETLK overwrites the request with a conflicting lock, or sets l_type to F_UNLCK when
    // there is none.
    return lock.l_type != F_UNLCK;
}

}  // namespace TavorenDrv
