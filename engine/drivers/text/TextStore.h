// One text file as the file objects of this process share it: the records
// read from it, the file itself, and the holds, file lock and sharing modes
// (TableShare, with a companion lock file "<path>.lck" so that other processes
// agree on them). Every member is guarded by m_mutex; callers hold it.
//
// The records are read into memory at the first open and read again whenever
// the file changed on disk (size, time or identity) since this process last
// read or wrote it, so that what another program appended or rewrote is seen
// at the next request. Writes go to the file at once: an appended record at
// the end, an update in place where the format allows it, anything else by
// writing the whole file to a temporary file beside it and renaming that over
// the file (never a half-written file). Inside a batch (Stream) nothing is
// synced and whole-file rewrites wait for the end of the batch.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/LockFile.h"
#include "engine/driver/Driver.h"
#include "engine/driver/TableShare.h"
#include "engine/drivers/text/TextFormat.h"

namespace TavorenDrv {

class TextStore {
public:
    // Opens the file (which must exist) for reading and, where the file and
    // its directory allow it, writing. Throws FileNotFound, AccessDenied,
    // DriverFailure.
    TextStore(std::string path, std::unique_ptr<TextFormat> format);
    ~TextStore();
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    std::mutex m_mutex;

    const std::string& Path() const { return m_sPath; }
    bool Writable() const { return m_bWritable; }
    // Why this file cannot be written even where the system allows it (empty
    // when it can), and whether records can be deleted.
    std::string WriteRefusal() const { return m_pFormat->WriteRefusal(); }
    bool CanDelete() const { return m_pFormat->CanDelete(); }
    TableShare& Share() { return *m_pShare; }

    // Reads the file again when it changed on disk. Then the rows, which
    // stop short of a record that could not be read (BadRecord says which).
    void Refresh();
    const std::vector<Row>& Rows() const { return m_aRows; }
    // Throws the error of the unreadable record, if there is one.
    void CheckReadable() const;
    bool HasBadRecord() const { return !m_sError.empty(); }
    // Index of the row with pointer `ptr`, or of the first row after it.
    size_t LowerBound(RecordPointer ptr) const;
    const Row* Find(RecordPointer ptr) const;

    void Append(Row& row);
    // Stores `row` over the record of its pointer; answers its new version.
    uint64_t Replace(const Row& row);
    void Erase(RecordPointer ptr);
    void EraseAll();

    void BeginBatch();
    void EndBatch();

private:
    struct Signature {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        int64_t mtimeNs = 0;
        bool operator==(const Signature&) const = default;
    };

    void OpenFile();
    void Load();
    Signature OnDisk() const;
    // Writes and syncs at `at`; throws DriverFailure naming the file.
    void WriteAt(int64_t at, std::string_view bytes);
    void Sync();
    // Before a write: the file must be as this process last saw it, or the
    // write would undo what another program wrote.
    void CheckUnchanged();
    void CheckWritable() const;
    bool EndsWithLineEnd() const;
    void RewriteWhole();
    // The cross-process write guard: one writer of the file at a time.
    class WriteGuard;

    std::string m_sPath;
    std::unique_ptr<TextFormat> m_pFormat;
    bool m_bWritable = false;
    int m_fd = -1;
    Signature m_seen;
    std::vector<Row> m_aRows;
    std::string m_sError;
    uint64_t m_nVersions = 0;
    std::unique_ptr<LockFile> m_pLocks;
    std::unique_ptr<TableShare> m_pShare;
    int m_nBatches = 0;
    bool m_bRewritePending = false;
};

}  // namespace TavorenDrv
