/*
 * Builds a native TavFile tree out of a blob or out of another TavFile. Both public overloads take
 * the same path: check the input, put an empty TavFile under a TavFileTreePtr, fill it, register
 * its keys and memos, then give up ownership. A finished block is stored in its owner at once, so
 * an exception part way frees the partial tree through the guards. The steps that can throw stand
 * before Register, so the registrar is not left holding records that are about to be freed.
 */
#include "descriptors/DescriptorReader.h"

#include <cstring>
#include <stdexcept>

#include "descriptors/TypeDescStream.h"
#include "platform/NativeHeap.h"
#include "record/codecs/FieldCodecs.h"

namespace Tavoren {

namespace {

// A zero-terminated native copy of a blob text, allocated even when empty.
char* NewText(std::string_view text) {
    // The extra byte holds the terminator, so an empty text still gets a block of one byte and a
    // non-null pointer.
    auto* copy = static_cast<char*>(NativeHeap::Alloc(text.size() + 1));
    // An empty view may carry a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// A blob text that may be absent: no copy then, and length 0.
char* NewOptionalText(const std::optional<std::string_view>& text) {
    // The pointer tells the two cases apart: a present but empty text yields a one-byte block, an
    // absent one null, and both have length 0.
    return text ? NewText(*text) : nullptr;
}

// The length leaves out the terminator that NewText adds.
int32_t OptionalLength(const std::optional<std::string_view>& text) {
    return text ? static_cast<int32_t>(text->size()) : 0;
}

// A size of 0 gives null instead of an empty block. A larger buffer starts as zero bytes.
uint8_t* NewBuffer(int32_t size) {
    return size > 0 ? static_cast<uint8_t*>(NativeHeap::AllocZeroed(static_cast<std::size_t>(size)))
                    : nullptr;
}

// `comps` may be null when `count` is 0, because it is not read then.
int32_t* NewComps(const int32_t* comps, std::size_t count) {
    if (count == 0) return nullptr;
    auto* copy = static_cast<int32_t*>(NativeHeap::Alloc(count * sizeof(int32_t)));
    std::memcpy(copy, comps, count * sizeof(int32_t));
    return copy;
}

// Callers store the array and its count before they fill the slots; that works because unfilled
// slots are null and the release functions skip null.
template <typename Record>
Record** NewPointerArray(std::size_t count) {
    return static_cast<Record**>(NativeHeap::AllocZeroed(count * sizeof(Record*)));
}

TavFile* NewEmptyTavFile() {
    auto* file = NativeHeap::AllocRecord<TavFile>();
    file->nSize = static_cast<int32_t>(sizeof(TavFile));
    return file;
}

// Being noreturn, it lets the checks below go on to dereference a pointer right after testing it
// for null.
[[noreturn]] void RejectCopy(const std::string& what) {
    throw std::invalid_argument("cannot copy the file descriptor: " + what);
}

// A counted text of the copy source must be readable for its length.
void CheckSourceText(const char* str, int32_t len, const char* what) {
    // A null pointer with length 0 passes, since CopyStr reads nothing then. Length 5 with a null
    // pointer is rejected, and so is length -1 with any pointer.
    if (len < 0 || (len > 0 && str == nullptr)) {
        RejectCopy(std::string(what) + " has length " + std::to_string(len) +
                   (str == nullptr ? " and no text" : ""));
    }
}

// The source stream's length is its root nNext; the root entry alone is 14 bytes.
int32_t SourceStreamLength(const TavFile& source) {
    if (source.pTypeDesc == nullptr) RejectCopy("it has no type-descriptor stream");
    const int32_t length = Codecs::ReadInt32(source.pTypeDesc + offsetof(GroupDesc, nNext));
    // The cast keeps the comparison signed. Against a plain sizeof, a length of -1 would convert
    // to a huge unsigned value and pass.
    if (length < static_cast<int32_t>(sizeof(GroupDesc))) {
        RejectCopy("its stream length " + std::to_string(length) +
                   " is shorter than the root entry");
    }
    return length;
}

// Runs before the copy allocates anything. The copying functions repeat none of these tests: they
// index the arrays and dereference the entries directly, so a new field that is copied by pointer
// or length needs its check here.
void CheckCopySource(const TavFile& source) {
    CheckSourceText(source.szName, source.nNameLen, "the name");
    CheckSourceText(source.szDriverString, source.nDriverStringLen, "the driver options text");
    CheckSourceText(source.szOwner, source.nOwnerLen, "the owner text");
    if (source.nRecLen < 0)
        RejectCopy("its record length " + std::to_string(source.nRecLen) + " is negative");
    // The array must be tested before the loop below indexes it. With a count of 0 a null array is
    // accepted.
    if (source.nKeys > 0 && source.ppKeys == nullptr)
        RejectCopy("it lists keys without a key array");
    if (source.nMemos > 0 && source.ppMemos == nullptr)
        RejectCopy("it lists memos without a memo array");
    for (int i = 0; i < source.nKeys; ++i) {
        const TavKey* key = source.ppKeys[i];
        if (key == nullptr) RejectCopy("key " + std::to_string(i + 1) + " is missing");
        CheckSourceText(key->szName, key->nNameLen, "a key name");
        CheckSourceText(key->szLabel, key->nLabelLen, "a key label");
        if (key->nComps > 0 && key->pComps == nullptr)
            RejectCopy("a key lists components without an array");
    }
    for (int i = 0; i < source.nMemos; ++i) {
        const TavMemo* memo = source.ppMemos[i];
        if (memo == nullptr) RejectCopy("memo " + std::to_string(i + 1) + " is missing");
        CheckSourceText(memo->szName, memo->nNameLen, "a memo name");
        CheckSourceText(memo->szLabel, memo->nLabelLen, "a memo label");
        if (memo->nLength < 0) RejectCopy("a memo length is negative");
    }
    // Called for its checks alone; the copy asks for the length again when it needs it.
    SourceStreamLength(source);
}

}  // namespace

TavFile* DescriptorReader::NewTavFile(std::span<const uint8_t> pFileInfo, std::string& sDrvName) {
    const FileBlob blob = FileBlob::Parse(pFileInfo);
    // From here on the guard owns the record and whatever has been hung on it.
    TavFileTreePtr file(NewEmptyTavFile());
    // Record members are packed: assigned, never bound to references.
    file->szName = NewOptionalText(blob.sName);
    file->nNameLen = OptionalLength(blob.sName);
    file->szDriverString = NewOptionalText(blob.sDriverString);
    file->nDriverStringLen = OptionalLength(blob.sDriverString);
    file->szOwner = NewOptionalText(blob.sOwner);
    file->nOwnerLen = OptionalLength(blob.sOwner);
    // The stream has to be built before the record buffer, because the record length is worked out
    // from the blob's fields and sizes that buffer.
    file->nRecLen = InitTypeDesc(*file, blob);
    file->pRecord = NewBuffer(file->nRecLen);
    if (!blob.keys.empty()) {
        file->ppKeys = NewPointerArray<TavKey>(blob.keys.size());
        // The cast loses nothing: the blob's key table is counted by a single byte, so there are
        // at most 255 keys. The count is set before the loop so that a failure at key 3 still
        // releases keys 1 and 2.
        file->nKeys = static_cast<uint8_t>(blob.keys.size());
        for (std::size_t i = 0; i < blob.keys.size(); ++i) {
            file->ppKeys[i] = NewTavKey(file.get(), blob.keys[i]);
        }
    }
    if (!blob.memos.empty()) {
        file->ppMemos = NewPointerArray<TavMemo>(blob.memos.size());
        file->nMemos = static_cast<uint8_t>(blob.memos.size());
        for (std::size_t i = 0; i < blob.memos.size(); ++i) {
            file->ppMemos[i] = NewTavMemo(blob.memos[i]);
        }
    }
    file->nAttr = blob.nAttr;
    // Copying the name can throw, so it is done before Register. The move after it cannot, and
    // sDrvName stays unchanged if the call fails.
    std::string driver(blob.sDriver);
    Register(*file);
    sDrvName = std::move(driver);
    return file.release();
}

TavFile* DescriptorReader::NewTavFile(const TavFile& win32File, const char* driver,
                                      int32_t /*fields*/, std::string& sDrvName) {
    CheckCopySource(win32File);
    TavFileTreePtr file(NewEmptyTavFile());
    // Lengths are taken over as they are, although CopyStr blanks out trailing spaces: "ABC  "
    // with length 5 becomes "ABC" followed by zero bytes, and nNameLen remains 5.
    file->nNameLen = win32File.nNameLen;
    file->szName = CopyStr(win32File.szName, win32File.nNameLen);
    file->nDriverStringLen = win32File.nDriverStringLen;
    file->szDriverString = CopyStr(win32File.szDriverString, win32File.nDriverStringLen);
    file->nOwnerLen = win32File.nOwnerLen;
    file->szOwner = CopyStr(win32File.szOwner, win32File.nOwnerLen);
    file->nRecLen = win32File.nRecLen;
    file->pRecord = NewBuffer(win32File.nRecLen);
    // CheckCopySource has already held this length to at least the root entry, so the cast to
    // size_t below is of a positive number.
    const int32_t streamLength = SourceStreamLength(win32File);
    file->pTypeDesc =
        static_cast<uint8_t*>(NativeHeap::Alloc(static_cast<std::size_t>(streamLength)));
    ArrayCopy(file->pTypeDesc, {win32File.pTypeDesc, static_cast<std::size_t>(streamLength)});
    if (win32File.nKeys > 0) {
        file->ppKeys = NewPointerArray<TavKey>(win32File.nKeys);
        file->nKeys = win32File.nKeys;
        for (int i = 0; i < win32File.nKeys; ++i) {
            file->ppKeys[i] = NewTavKey(file.get(), *win32File.ppKeys[i]);
        }
    }
    if (win32File.nMemos > 0) {
        file->ppMemos = NewPointerArray<TavMemo>(win32File.nMemos);
        file->nMemos = win32File.nMemos;
        for (int i = 0; i < win32File.nMemos; ++i) {
            file->ppMemos[i] = NewTavMemo(*win32File.ppMemos[i]);
        }
    }
    file->nAttr = win32File.nAttr;
    // A null driver counts as an empty name; constructing a std::string from null is not allowed.
    std::string driverName(driver != nullptr ? driver : "");
    Register(*file);
    sDrvName = std::move(driverName);
    return file.release();
}

// For "AB  " with length 4 the loop clears bytes 3 and 2 and stops at the B. For three blanks it
// clears bytes 2 and 1 and leaves " ". The block keeps len + 1 bytes either way, and a negative
// length gives null as 0 does.
char* DescriptorReader::CopyStr(const char* str, int32_t len) {
    if (len <= 0) return nullptr;
    auto* copy = static_cast<char*>(NativeHeap::Alloc(static_cast<std::size_t>(len) + 1));
    std::memcpy(copy, str, static_cast<std::size_t>(len));
    copy[len] = '\0';
    // Byte 0 stays, so a text of blanks keeps one.
    for (int32_t i = len - 1; i >= 1 && copy[i] == ' '; --i) {
        copy[i] = '\0';
    }
    return copy;
}

// The caller provides room for the whole array at `p`; the size is not checked here.
uint8_t* DescriptorReader::ArrayCopy(uint8_t* p, std::span<const uint8_t> array) {
    if (!array.empty()) std::memcpy(p, array.data(), array.size());
    return p;
}

// The stream object owns the bytes that `bytes` refers to, so they are copied to the native heap
// before it goes out of scope. The record length comes from the same object and therefore matches
// the stream stored.
int32_t DescriptorReader::InitTypeDesc(TavFile& pTavFile, const FileBlob& blob) {
    const TypeDescStream stream(blob.record);
    const std::vector<uint8_t>& bytes = stream.Bytes();
    pTavFile.pTypeDesc = static_cast<uint8_t*>(NativeHeap::Alloc(bytes.size()));
    ArrayCopy(pTavFile.pTypeDesc, bytes);
    return stream.RecordLength();
}

// Until it returns, the file's slot for this key is still null and the tree guard cannot reach it.
// The local guard frees the key and its texts if a later step throws.
TavKey* DescriptorReader::NewTavKey(TavFile* pTavFile, const FileBlob::Key& pKey) {
    auto* key = NativeHeap::AllocRecord<TavKey>();
    std::unique_ptr<TavKey, void (*)(TavKey*) noexcept> guard(key, ReleaseTavKey);
    // A key without a name or label gets an empty text here, not null. The overload that copies a
    // TavKey goes through CopyStr and gives null for length 0.
    key->szName = NewText(pKey.sName);
    key->nNameLen = static_cast<int32_t>(pKey.sName.size());
    key->szLabel = NewText(pKey.sLabel);
    key->nLabelLen = static_cast<int32_t>(pKey.sLabel.size());
    key->nFlags = pKey.nFlags;
    key->nComps = static_cast<uint8_t>(pKey.comps.size());
    key->pComps = NewComps(pKey.comps.data(), pKey.comps.size());
    key->pFile = pTavFile;
    return guard.release();
}

// Copies one source key under the same kind of local guard, with its own component array.
TavKey* DescriptorReader::NewTavKey(TavFile* pTavFile, const TavKey& win32Key) {
    auto* key = NativeHeap::AllocRecord<TavKey>();
    std::unique_ptr<TavKey, void (*)(TavKey*) noexcept> guard(key, ReleaseTavKey);
    key->nNameLen = win32Key.nNameLen;
    key->szName = CopyStr(win32Key.szName, win32Key.nNameLen);
    key->nLabelLen = win32Key.nLabelLen;
    key->szLabel = CopyStr(win32Key.szLabel, win32Key.nLabelLen);
    key->nFlags = win32Key.nFlags;
    key->nComps = win32Key.nComps;
    key->pComps = NewComps(win32Key.pComps, win32Key.nComps);
    // The back pointer names the new file, not the file the source key belongs to, so the copy
    // does not depend on the source's lifetime.
    key->pFile = pTavFile;
    return guard.release();
}

// Follows the pattern of NewTavKey, with a local guard until the file's slot takes over; a memo
// has no back pointer to set.
TavMemo* DescriptorReader::NewTavMemo(const FileBlob::Memo& pMemo) {
    auto* memo = NativeHeap::AllocRecord<TavMemo>();
    std::unique_ptr<TavMemo, void (*)(TavMemo*) noexcept> guard(memo, ReleaseTavMemo);
    memo->szName = NewText(pMemo.sName);
    memo->nNameLen = static_cast<int32_t>(pMemo.sName.size());
    memo->szLabel = NewText(pMemo.sLabel);
    memo->nLabelLen = static_cast<int32_t>(pMemo.sLabel.size());
    // A memo of length 0 has no buffer: pData is null.
    memo->pData = NewBuffer(pMemo.nLength);
    memo->nFlags = pMemo.nFlags;
    memo->nLength = pMemo.nLength;
    return guard.release();
}

TavMemo* DescriptorReader::NewTavMemo(const TavMemo& win32Memo) {
    auto* memo = NativeHeap::AllocRecord<TavMemo>();
    std::unique_ptr<TavMemo, void (*)(TavMemo*) noexcept> guard(memo, ReleaseTavMemo);
    memo->nNameLen = win32Memo.nNameLen;
    memo->szName = CopyStr(win32Memo.szName, win32Memo.nNameLen);
    memo->nLabelLen = win32Memo.nLabelLen;
    memo->szLabel = CopyStr(win32Memo.szLabel, win32Memo.nLabelLen);
    // The length was checked for a negative value in CheckCopySource, so null here means length 0.
    memo->pData = NewBuffer(win32Memo.nLength);
    memo->nFlags = win32Memo.nFlags;
    memo->nLength = win32Memo.nLength;
    return guard.release();
}

// Keys and memos are numbered separately, each from 1: a file with two keys and one memo registers
// keys 1 and 2 and memo 1. Being noexcept, it ends the program if the registrar throws.
void DescriptorReader::Register(const TavFile& file) noexcept {
    for (int i = 0; i < file.nKeys; ++i) {
        m_registrar.AddTavKey(file.ppKeys[i], i + 1);
    }
    for (int i = 0; i < file.nMemos; ++i) {
        m_registrar.AddTavMemo(file.ppMemos[i], i + 1);
    }
}

}  // namespace Tavoren
