// The process-wide table of open files. A TavFile's engine word hDrvFile
// holds its entry number (0 while closed) and nDrvReserved1 a cookie that
// changes with every open, so a stale or copied descriptor finds no entry.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "bridge/TavWire.h"
#include "engine/files/OpenFile.h"

namespace TavorenDrv {

class FileRegistry {
public:
    static FileRegistry& Instance();

    FileRegistry() = default;
    ~FileRegistry();
    FileRegistry(const FileRegistry&) = delete;
    FileRegistry& operator=(const FileRegistry&) = delete;

    void Enter(TavFile& f, std::unique_ptr<OpenFile> file);
    // Null when the descriptor has no live entry.
    OpenFile* Find(const TavFile& f) const;
    OpenFile* Find(int32_t entry, int32_t cookie) const;
    // The entry stays valid for the caller; the words are zeroed.
    void Close(TavFile& f);
    void CloseAll();

private:
    // Every request looks its file up, from any number of threads: entries
    // live in blocks that never move once made, and a lookup reads them
    // without the lock, which only Enter and Close take. An entry's cookie
    // is written last on Enter and cleared first on Close, so a lookup that
    // sees the cookie it expects sees the file that goes with it.
    struct Slot {
        std::atomic<OpenFile*> pFile{nullptr};
        std::atomic<const TavFile*> pOwner{nullptr};
        std::atomic<int32_t> nCookie{0};
    };
    static constexpr size_t kBlockSlots = 256;
    static constexpr size_t kBlocks = 16384;  // room for four million open files

    const Slot* SlotOf(int32_t entry) const;
    // Takes the slot's file out of it (the caller holds the lock).
    static std::unique_ptr<OpenFile> Empty(Slot& s);

    std::mutex m_mutex;
    std::array<std::atomic<Slot*>, kBlocks> m_aBlocks{};
    std::vector<std::unique_ptr<Slot[]>> m_aOwned;  // the blocks, in order
    size_t m_nSlots = 0;                            // slots handed out so far
    std::vector<size_t> m_aFree;
    int32_t m_nNextCookie = 0;
};

}  // namespace TavorenDrv
