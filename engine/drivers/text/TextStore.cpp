/*
 * Keeps the decoded rows of one text file in memory and in step with the disk. The constructor
 * opens and loads the file; afterwards m_seen, its device, inode, size and time as last known,
 * shows whether another program changed it. Append, Replace and Erase call CheckWritable, take the
 * WriteGuard and compare the disk with m_seen before they change anything. Appends and in-place
 * updates go out through WriteAt, other changes through RewriteWhole, which a batch postpones to
 * its end. m_aRows must stay sorted by record pointer.
 */
#include "engine/drivers/text/TextStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "engine/core/EngineError.h"

namespace TavorenDrv {

namespace {

// Outside every table region of TableShare (those end at 2^62).
constexpr off_t kWriteGuardByte = (off_t{1} << 62) + 1;
constexpr std::chrono::milliseconds kWriteGuardWait(10000);

// Reads errno itself, so nothing that may change it can stand between the failing call and this
// one.
[[noreturn]] void Failed(const std::string& what, const std::string& path) {
    throw EngineError(ErrorCode::DriverFailure, what + " " + path + ": " + SystemErrorText(errno));
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A rename is sure to survive a crash once its directory is synced too. Failures are ignored,
// since the new file is already in place. A bare file name has no parent part, hence the dot.
void SyncDirectoryOf(const std::string& path) {
    const std::string dir = std::filesystem::path(path).parent_path().string();
    const int fd = OpenRetrying(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

// Locks one byte of the lock file for the length of a scope, so that comparing with the disk and
// writing are one step for other programs that take the same lock. With a null m_pLocks it does
// nothing. A copy would unlock the byte a second time, and the store must outlive the guard.
class TextStore::WriteGuard {
public:
    explicit WriteGuard(TextStore& store) : m_pLocks(store.m_pLocks.get()) {
        if (m_pLocks != nullptr &&
            !m_pLocks->Lock(kWriteGuardByte, LockFile::Mode::Exclusive, kWriteGuardWait)) {
            throw EngineError(ErrorCode::FileLocked, "another program keeps writing the file");
        }
    }
    ~WriteGuard() {
        if (m_pLocks != nullptr) {
            m_pLocks->Unlock(kWriteGuardByte);
        }
    }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    LockFile* m_pLocks;
};

TextStore::TextStore(std::string path, std::unique_ptr<TextFormat> format)
    : m_sPath(std::move(path)), m_pFormat(std::move(format)) {
    // The file comes first, so a missing one throws before the .lck file is opened. m_pShare is
    // built on the raw m_pLocks pointer and must come after it.
    OpenFile();
    m_pLocks = LockFile::Open(m_sPath + ".lck");
    m_pShare = std::make_unique<TableShare>(m_pLocks.get(), std::string_view());
    Load();
}

TextStore::~TextStore() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void TextStore::OpenFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = OpenRetrying(m_sPath, O_RDWR);
    // Set from the first attempt, so a file that opens for reading alone stays false and
    // CheckWritable refuses changes.
    m_bWritable = m_fd >= 0;
    if (m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        m_fd = OpenRetrying(m_sPath, O_RDONLY);
    }
    if (m_fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            throw EngineError(ErrorCode::FileNotFound, m_sPath);
        }
        if (errno == EACCES || errno == EPERM) {
            throw EngineError(ErrorCode::AccessDenied, m_sPath);
        }
        if (errno == EISDIR || errno == ENAMETOOLONG) {
            throw EngineError(ErrorCode::InvalidName, m_sPath);
        }
        Failed("cannot open", m_sPath);
    }
}

// Asks by path, not by m_fd, because a file renamed over the path shows up there as another inode.
// The time is in nanoseconds: 5 s and 20 ns give 5000000020.
TextStore::Signature TextStore::OnDisk() const {
    struct stat st {};
    if (::stat(m_sPath.c_str(), &st) != 0) {
        return {};
    }
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void TextStore::Load() {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        Failed("cannot read", m_sPath);
    }
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Failed("cannot read", m_sPath);
        }
        if (n == 0) {
            bytes.resize(done);  // shortened while we read: the next request reads it again
            break;
        }
        done += static_cast<size_t>(n);
    }
    // A record that reads as before keeps its version, so that Watch sees
    // only the records another program really changed.
    std::vector<Row> before;
    before.swap(m_aRows);
    m_sError.clear();
    m_pFormat->Read(bytes, m_aRows, m_sError);
    size_t k = 0;
    // Both lists ascend by pointer, so k never moves back. With old pointers 1, 21, 41 and new
    // ones 1, 41, k passes 21 and the row at 41 keeps its version if its content is equal.
    for (Row& row : m_aRows) {
        while (k < before.size() && before[k].nPointer < row.nPointer) {
            ++k;
        }
        const bool same = k < before.size() && before[k].nPointer == row.nPointer &&
                          before[k].aRecord == row.aRecord && before[k].aMemos == row.aMemos &&
                          before[k].aNulls == row.aNulls;
        row.nVersion = same ? before[k].nVersion : ++m_nVersions;
    }
    // Taken from the fstat made before reading, so a change during the read leaves a different
    // signature on disk and the next Refresh loads again.
    m_seen = {st.st_dev, st.st_ino, st.st_size,
              static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void TextStore::Refresh() {
    const Signature now = OnDisk();
    // Changes waiting for the end of a batch are not given up for another
    // program's: the batch's end finds the conflict and says so.
    if (now == m_seen || now.size < 0 || m_bRewritePending) {
        return;
    }
    // m_fd still refers to the replaced file and Load reads through it, so without reopening the
    // old content would come back.
    if (now.ino != m_seen.ino || now.dev != m_seen.dev) {
        OpenFile();  // rewritten by renaming a new file over it
    }
    Load();
}

void TextStore::CheckReadable() const {
    if (!m_sError.empty()) {
        throw EngineError(ErrorCode::DeclarationMismatch, m_sPath + ", " + m_sError);
    }
}

// Gives the index of the first row whose pointer is not below ptr, or the row count, so callers
// test for the end and for equality. With pointers 1, 21, 41, asking for 30 gives 2 and for 50
// gives 3.
size_t TextStore::LowerBound(RecordPointer ptr) const {
    return static_cast<size_t>(
        std::lower_bound(m_aRows.begin(), m_aRows.end(), ptr,
                         [](const Row& r, RecordPointer p) { return r.nPointer < p; }) -
        m_aRows.begin());
}

// The result points into m_aRows and holds until rows are next loaded, added or removed.
const Row* TextStore::Find(RecordPointer ptr) const {
    const size_t i = LowerBound(ptr);
    return i < m_aRows.size() && m_aRows[i].nPointer == ptr ? &m_aRows[i] : nullptr;
}

void TextStore::CheckWritable() const {
    if (!m_bWritable) {
        throw EngineError(ErrorCode::AccessDenied, m_sPath + " cannot be written");
    }
    // Load stops at the unreadable record, so m_aRows lacks it and what follows; a rewrite from
    // these rows would drop them from the file.
    if (!m_sError.empty()) {
        throw EngineError(
            ErrorCode::DeclarationMismatch,
            m_sPath + " is not written while it holds an unreadable record, " + m_sError);
    }
    const std::string refusal = m_pFormat->WriteRefusal();
    if (!refusal.empty()) {
        throw EngineError(ErrorCode::DeclarationMismatch, m_sPath + ": " + refusal);
    }
}

// Replace and Erase act on a record the caller has read, so a changed file ends in an exception
// even though Refresh has loaded the new rows, which it does unless a rewrite is pending.
void TextStore::CheckUnchanged() {
    if (!(OnDisk() == m_seen)) {
        Refresh();
        throw EngineError(ErrorCode::RecordChanged,
                          m_sPath + " was changed by another program; read the record again");
    }
}

void TextStore::WriteAt(int64_t at, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(m_fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(at + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Failed("cannot write", m_sPath);
        }
        done += static_cast<size_t>(n);
    }
    Sync();
}

void TextStore::Sync() {
    // Inside a batch the flush is left to EndBatch. m_seen is renewed either way, or the store
    // would take its own write for another program's.
    if (m_nBatches == 0 && ::fdatasync(m_fd) != 0) {
        Failed("cannot write", m_sPath);
    }
    m_seen = OnDisk();
}

// Needs a size above 0, as it reads byte 39 of a 40-byte file. CRLF also ends in '\n'. A failed
// read counts as ended, so no extra line end is written.
bool TextStore::EndsWithLineEnd() const {
    char last = '\n';
    ssize_t n = -1;
    do {
        n = ::pread(m_fd, &last, 1, m_seen.size - 1);
    } while (n < 0 && errno == EINTR);
    return n != 1 || last == '\n';
}

void TextStore::Append(Row& row) {
    CheckWritable();
    WriteGuard guard(*this);
    // Appending does not depend on a record read earlier, so another program's changes are loaded
    // here, not refused as in Replace. The load may meet an unreadable record, hence the second
    // CheckWritable.
    Refresh();
    CheckWritable();
    // An empty file gets its header first; a last line that another program
    // left without its end gets one, so the new record starts a line.
    std::string text = m_seen.size == 0 ? m_pFormat->Empty() : std::string();
    if (m_seen.size > 0 && !EndsWithLineEnd()) {
        text = m_pFormat->LineEnd();
    }
    const int64_t end = m_seen.size;
    const RecordPointer last = m_aRows.empty() ? 0 : m_aRows.back().nPointer;
    // The record begins after the text gathered so far: with 40 bytes on disk and a missing LF,
    // the end passed is 41.
    row.nPointer = m_pFormat->AppendedPointer(end + static_cast<int64_t>(text.size()), last);
    text += m_pFormat->Encode(row);
    text += m_pFormat->LineEnd();
    row.nVersion = ++m_nVersions;
    // Comes after Encode, so the text is made from the row as given while memory holds what a
    // later read would give.
    m_pFormat->Normalize(row);
    // With a rewrite pending the row is just added to m_aRows, and RewriteWhole writes it with the
    // rest. A failing WriteAt throws before the row is added.
    if (!m_bRewritePending) {
        WriteAt(end, text);
    }
    m_aRows.push_back(row);
}

uint64_t TextStore::Replace(const Row& row) {
    CheckWritable();
    WriteGuard guard(*this);
    CheckUnchanged();
    const size_t i = LowerBound(row.nPointer);
    if (i == m_aRows.size() || m_aRows[i].nPointer != row.nPointer) {
        throw EngineError(ErrorCode::RecordNotFound, "record " + std::to_string(row.nPointer));
    }
    // Encoded before anything changes, so a record the format cannot write throws with file and
    // rows untouched, and in a batch it does so now, not at EndBatch.
    const std::string text = m_pFormat->Encode(row);
    if (m_pFormat->UpdatesInPlace()) {
        // Pointers count bytes from 1, so the record with pointer 41 starts at offset 40.
        WriteAt(row.nPointer - 1, text);
    }
    // The new row must be in m_aRows before RewriteWhole, which encodes from there.
    m_aRows[i] = row;
    m_aRows[i].nVersion = ++m_nVersions;
    m_pFormat->Normalize(m_aRows[i]);
    if (!m_pFormat->UpdatesInPlace()) {
        RewriteWhole();
    }
    return m_aRows[i].nVersion;
}

void TextStore::Erase(RecordPointer ptr) {
    CheckWritable();
    WriteGuard guard(*this);
    CheckUnchanged();
    const size_t i = LowerBound(ptr);
    if (i == m_aRows.size() || m_aRows[i].nPointer != ptr) {
        throw EngineError(ErrorCode::RecordNotFound, "record " + std::to_string(ptr));
    }
    // The rows behind are not renumbered, here or in RewriteWhole: taking 2 out of 1, 2, 3 leaves
    // 1 and 3.
    m_aRows.erase(m_aRows.begin() + static_cast<std::ptrdiff_t>(i));
    RewriteWhole();
}

// Makes its own checks in place of CheckWritable, because an unreadable record need not keep the
// file from being emptied.
void TextStore::EraseAll() {
    if (!m_bWritable) {
        throw EngineError(ErrorCode::AccessDenied, m_sPath + " cannot be written");
    }
    const std::string refusal = m_pFormat->WriteRefusal();
    if (!refusal.empty()) {
        throw EngineError(ErrorCode::DeclarationMismatch, m_sPath + ": " + refusal);
    }
    WriteGuard guard(*this);
    const std::string empty = m_pFormat->Empty();
    if (::ftruncate(m_fd, 0) != 0) {
        Failed("cannot empty", m_sPath);
    }
    WriteAt(0, empty);
    m_aRows.clear();
    m_sError.clear();
    m_bRewritePending = false;
}

void TextStore::RewriteWhole() {
    if (m_nBatches > 0) {
        m_bRewritePending = true;
        return;
    }
    std::string text = m_pFormat->Empty();
    for (const Row& row : m_aRows) {
        text += m_pFormat->Encode(row);
        text += m_pFormat->LineEnd();
    }
    // Written beside the file and renamed over it, so that whoever opens the path finds the old or
    // the new content whole. Sharing a directory keeps both names in one file system, as rename
    // requires.
    const std::string temp = m_sPath + ".tmp";
    struct stat st {};
    const mode_t mode = ::fstat(m_fd, &st) == 0 ? (st.st_mode & 07777) : 0644;
    const int fd = OpenRetrying(temp, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) {
        Failed("cannot write", temp);
    }
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n >= 0 || errno == EINTR;
        done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    // The data must be on disk before the rename, or a crash could leave the file's name on
    // incomplete content.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), m_sPath.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        Failed("cannot write", m_sPath);
    }
    SyncDirectoryOf(m_sPath);
    // m_fd still refers to the replaced file. m_seen must take the new inode as well, or the next
    // check would report this rewrite as another program's.
    OpenFile();
    m_seen = OnDisk();
    m_bRewritePending = false;
}

// Batches nest; the writing waits for the EndBatch that brings the count back to 0.
void TextStore::BeginBatch() { ++m_nBatches; }

void TextStore::EndBatch() {
    if (m_nBatches == 0) {
        return;
    }
    // The count must be 0 before RewriteWhole runs, which would otherwise just mark the rewrite as
    // pending again.
    if (--m_nBatches > 0) {
        return;
    }
    if (m_bRewritePending) {
        WriteGuard guard(*this);
        CheckUnchanged();
        RewriteWhole();
    } else if (m_bWritable && ::fdatasync(m_fd) != 0) {
        // Makes up for the flushes Sync left out. The rewrite above needs none, as it syncs its
        // temporary file.
        Failed("cannot write", m_sPath);
    }
}

}  // namespace TavorenDrv
