// The process-wide table of open files. A TavFile's engine word hDrvFile
// holds its entry number (0 while closed) and nDrvReserved1 a cookie that
// changes with every open, so a stale or copied descriptor finds no entry.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "bridge/TavWire.h"
#include "engine/files/OpenFile.h"

namespace TavorenDrv {

class FileRegistry {
public:
    static FileRegistry& Instance();

    void Enter(TavFile& f, std::unique_ptr<OpenFile> file);
    // Null when the descriptor has no live entry.
    OpenFile* Find(const TavFile& f);
    OpenFile* Find(int32_t entry, int32_t cookie);
    // The entry stays valid for the caller; the words are zeroed.
    void Close(TavFile& f);
    void CloseAll();

private:
    struct Slot {
        std::unique_ptr<OpenFile> pFile;
        const TavFile* pOwner = nullptr;
        int32_t nCookie = 0;
    };

    std::mutex m_mutex;
    std::vector<Slot> m_aSlots;
    std::vector<size_t> m_aFree;
    int32_t m_nNextCookie = 0;
};

}  // namespace TavorenDrv
