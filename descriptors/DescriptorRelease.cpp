/*
 * Frees native descriptor records from the leaves up: the blocks a record owns go first, then the
 * record, because its pointers cannot be read once it is gone.
 */
#include "descriptors/DescriptorRelease.h"

#include "platform/NativeHeap.h"

namespace Tavoren {

// Fields that are still null are passed on to Free as they are, which happens for a key without
// components.
void ReleaseTavKey(TavKey* key) noexcept {
    if (key == nullptr) return;
    NativeHeap::Free(key->szName);
    NativeHeap::Free(key->szLabel);
    NativeHeap::Free(key->pComps);
    NativeHeap::Free(key);
}

void ReleaseTavMemo(TavMemo* memo) noexcept {
    if (memo == nullptr) return;
    NativeHeap::Free(memo->szName);
    NativeHeap::Free(memo->szLabel);
    NativeHeap::Free(memo->pData);
    NativeHeap::Free(memo);
}

void ReleaseTavFile(TavFile* file) noexcept {
    if (file == nullptr) return;
    NativeHeap::Free(file->szName);
    NativeHeap::Free(file->szDriverString);
    NativeHeap::Free(file->szOwner);
    NativeHeap::Free(file->pRecord);
    NativeHeap::Free(file->pTypeDesc);
    NativeHeap::Free(file->ppKeys);
    NativeHeap::Free(file->ppMemos);
    NativeHeap::Free(file);
}

void ReleaseTavFileTree(TavFile* file) noexcept {
    if (file == nullptr) return;
    // The arrays may be only partly filled when building stopped early;
    // they start zeroed, so the missing entries are null.
    for (int i = 0; file->ppKeys != nullptr && i < file->nKeys; ++i) {
        ReleaseTavKey(file->ppKeys[i]);
    }
    for (int i = 0; file->ppMemos != nullptr && i < file->nMemos; ++i) {
        ReleaseTavMemo(file->ppMemos[i]);
    }
    // Comes last, since the loops above read the pointer arrays and counts that this call frees.
    ReleaseTavFile(file);
}

}  // namespace Tavoren
