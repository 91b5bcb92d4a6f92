// The process-wide table of open files. A TavFile's engine word hDrvFile
// holds its entry number (0 while closed) and nDrvReserved1 a cookie that
// changes with every open, so a stale or copied descriptor finds no entry.
#pragma once

#include <cstdint>

#include "bridge/TavWire.h"
#include "engine/core/HandleTable.h"
#include "engine/files/OpenFile.h"

namespace TavorenDrv {

struct FileHandleWords {
    static int32_t Entry(const TavFile& f) { return f.hDrvFile; }
    static int32_t Cookie(const TavFile& f) { return f.nDrvReserved1; }
    static void Set(TavFile& f, int32_t entry, int32_t cookie) {
        f.hDrvFile = entry;
        f.nDrvReserved1 = cookie;
    }
    static constexpr const char* kFull = "too many open files";
};

class FileRegistry : public HandleTable<OpenFile, TavFile, FileHandleWords> {
public:
    static FileRegistry& Instance();
};

}  // namespace TavorenDrv
