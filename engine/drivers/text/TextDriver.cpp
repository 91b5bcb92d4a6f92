/*
 * Manages text files as tables: creates, opens, copies, renames and removes them by path. These
 * operations get their path from PathOf, and Create and Open ask MakeFormat for the layout before
 * they touch the disk. Open hands out tables over a TextStore shared through m_stores, which
 * m_mutex guards; the map holds weak pointers, so it keeps no store alive. Create, Rename and
 * Remove refuse a path that has a live store.
 */
#include "engine/drivers/text/TextDriver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"
#include "engine/drivers/text/TextTable.h"

namespace TavorenDrv {

namespace fs = std::filesystem;

namespace {

// Takes the error number as a value, because a cleanup call such as close may overwrite errno
// before the throw.
[[noreturn]] void FromErrno(int err, const std::string& path) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            throw EngineError(ErrorCode::FileNotFound, path);
        case EACCES:
        case EPERM:
        case EROFS:
            throw EngineError(ErrorCode::AccessDenied, path);
        case EISDIR:
        case ENAMETOOLONG:
        case EINVAL:
            throw EngineError(ErrorCode::InvalidName, path);
        default:
            throw EngineError(ErrorCode::DriverFailure, path + ": " + SystemErrorText(err));
    }
}

// Makes (or empties) the file and writes `text` into it.
void WriteNew(const std::string& path, const std::string& text) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FromErrno(errno, path);
    }
    size_t done = 0;
    while (done < text.size()) {
        // write may take just part of the bytes: if it accepts 60 of 100, the next call starts at
        // byte 60. An interrupted call adds nothing and is repeated.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) {
            const int err = errno;
            ::close(fd);
            FromErrno(err, path);
        }
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    const bool synced = ::fsync(fd) == 0;
    // Saved before close can overwrite it; when both calls fail, the fsync error is the one
    // reported.
    const int err = errno;
    if (::close(fd) != 0 || !synced) {
        FromErrno(synced ? errno : err, path);
    }
}

}  // namespace

std::string TextDriver::PathOf(const TableIdentity& id) {
    const std::string_view name = Text::Trim(id.sName);
    if (name.empty()) {
        throw EngineError(ErrorCode::InvalidName, "a text file needs a path as its name");
    }
    // The system calls take the path as a C string and would stop at the zero byte, naming another
    // file.
    if (name.find('\0') != std::string_view::npos) {
        throw EngineError(ErrorCode::InvalidName, "a path cannot hold a zero byte");
    }
    return std::string(name);
}

void TextDriver::CheckClosed(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_stores.begin(); it != m_stores.end(); ++it) {
        // The line break is part of the comparison: a.txt is looked for as six characters, so the
        // key of a.txt2 does not match. A live store counts whatever its layout or driver string.
        if (it->first.compare(0, path.size() + 1, path + '\n') == 0 && !it->second.expired()) {
            throw EngineError(ErrorCode::FileInUse, path);
        }
    }
}

void TextDriver::Create(const TableIdentity& id, const Catalog& catalog) {
    const std::string path = PathOf(id);
    // Made first, so that a rejected declaration or driver string throws while an existing file
    // still has its content.
    const std::unique_ptr<TextFormat> format = MakeFormat(id, catalog);
    CheckClosed(path);
    WriteNew(path, format->Empty());
}

std::unique_ptr<ITable> TextDriver::Open(const TableIdentity& id, const Catalog& catalog,
                                         OpenMode mode, bool bCreate) {
    const std::string path = PathOf(id);
    std::unique_ptr<TextFormat> format = MakeFormat(id, catalog);
    if (bCreate && !fs::exists(path)) {
        WriteNew(path, format->Empty());
    }
    // A store holds rows decoded by one format, so a table that reads the same file with another
    // layout or driver string gets a store of its own.
    const std::string storeKey = path + '\n' + catalog.LayoutSignature() + '\n' + id.sDriverString;
    std::shared_ptr<TextStore> store;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::erase_if(m_stores, [](const auto& entry) { return entry.second.expired(); });
        // A new key gets an empty entry here, whose lock gives null, and a store is made. The
        // mutex stays held while the store loads the file, which keeps two threads from making two
        // stores for one key. If the constructor throws, the empty entry counts as expired and a
        // later Open erases it.
        store = m_stores[storeKey].lock();
        if (!store) {
            store = std::make_shared<TextStore>(path, std::move(format));
            m_stores[storeKey] = store;
        }
    }
    return std::make_unique<TextTable>(std::move(store), mode);
}

void TextDriver::MoveOrCopy(const std::string& from, std::string_view to, bool move) {
    const std::string target(Text::Trim(to));
    if (target.empty() || target.find('\0') != std::string::npos) {
        throw EngineError(ErrorCode::InvalidName, "no valid new name");
    }
    std::error_code ec;
    if (!fs::exists(from, ec)) {
        throw EngineError(ErrorCode::FileNotFound, from);
    }
    // On POSIX a rename replaces an existing file silently, so a taken name has to be refused
    // beforehand.
    if (fs::exists(target, ec)) {
        throw EngineError(ErrorCode::InvalidName, target + " exists already");
    }
    if (move) {
        fs::rename(from, target, ec);
    } else {
        fs::copy_file(from, target, fs::copy_options::none, ec);
    }
    if (ec) {
        FromErrno(ec.value(), target);
    }
}

void TextDriver::Copy(const TableIdentity& id, std::string_view sNewName) {
    const std::string path = PathOf(id);
    // The source is just read, so an open store does not matter. The copy has what is on disk; a
    // rewrite that a store holds back for a batch is not in it.
    MoveOrCopy(path, sNewName, false);
}

void TextDriver::Rename(const TableIdentity& id, std::string_view sNewName) {
    const std::string path = PathOf(id);
    CheckClosed(path);
    MoveOrCopy(path, sNewName, true);
}

void TextDriver::Remove(const TableIdentity& id) {
    const std::string path = PathOf(id);
    CheckClosed(path);
    if (::unlink(path.c_str()) != 0) {
        FromErrno(errno, path);
    }
    ::unlink((path + ".lck").c_str());
}

void TextDriver::Shutdown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drops weak pointers, so no store is destroyed here.
    m_stores.clear();
}

}  // namespace TavorenDrv
