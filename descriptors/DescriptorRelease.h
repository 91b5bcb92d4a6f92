// Releasing the native descriptor records and the blocks they own, all of
// which come from the native heap. Null is ignored everywhere.
#pragma once

#include <memory>

#include "bridge/TavWire.h"

namespace Tavoren {

// The key's name, label and component array, then the record.
void ReleaseTavKey(TavKey* key) noexcept;
// The memo's name, label and data buffer, then the record.
void ReleaseTavMemo(TavMemo* memo) noexcept;
// The file's name, driver options and owner texts, record buffer, stream and
// both pointer arrays, then the record. Not the keys and memos the arrays
// point at: the file object releases those through its own entries.
void ReleaseTavFile(TavFile* file) noexcept;
// Every key and memo the pointer arrays list, then the file as above.
void ReleaseTavFileTree(TavFile* file) noexcept;

struct TavFileTreeDeleter {
    void operator()(TavFile* file) const noexcept { ReleaseTavFileTree(file); }
};
// Owns a complete descriptor: its keys and memos go with it.
using TavFileTreePtr = std::unique_ptr<TavFile, TavFileTreeDeleter>;

}  // namespace Tavoren
