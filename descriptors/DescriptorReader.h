// The descriptor reader of the file object: turns a file-descriptor blob
// into the native TavFile with its texts, record buffer, type-descriptor
// stream, keys and memos, or copies an existing TavFile. Every block comes
// from the native heap. The new records are handed to the registrar (keys
// and memos by number) only once everything is built, and the caller owns
// the returned TavFile: release it with ReleaseTavFile after releasing the
// registered keys and memos, or with ReleaseTavFileTree.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "bridge/TavWire.h"
#include "descriptors/DescriptorRelease.h"
#include "descriptors/FileBlob.h"
#include "descriptors/IDescriptorRegistrar.h"

namespace Tavoren {

class DescriptorReader {
public:
    explicit DescriptorReader(IDescriptorRegistrar& registrar) noexcept : m_registrar(registrar) {}

    // From a blob. sDrvName receives the driver name (empty when the blob
    // names none). A malformed blob throws std::invalid_argument before any
    // record is built or registered; nothing is left allocated.
    TavFile* NewTavFile(std::span<const uint8_t> pFileInfo, std::string& sDrvName);

    // As a copy of `win32File`: texts through CopyStr, fresh record and memo
    // buffers (contents not copied), the stream byte for byte. `fields` has
    // no effect. Throws std::invalid_argument for a source whose lengths or
    // stream cannot be copied.
    TavFile* NewTavFile(const TavFile& win32File, const char* driver, int32_t fields,
                        std::string& sDrvName);

    // A zero-terminated copy of `len` bytes, with trailing blanks after the
    // first byte turned into zero bytes; null for length 0.
    static char* CopyStr(const char* str, int32_t len);

    // Copies every byte of `array` to `p` and returns `p`.
    static uint8_t* ArrayCopy(uint8_t* p, std::span<const uint8_t> array);

private:
    // Builds the stream into pTypeDesc and returns the record length.
    static int32_t InitTypeDesc(TavFile& pTavFile, const FileBlob& blob);
    static TavKey* NewTavKey(TavFile* pTavFile, const FileBlob::Key& pKey);
    static TavKey* NewTavKey(TavFile* pTavFile, const TavKey& win32Key);
    static TavMemo* NewTavMemo(const FileBlob::Memo& pMemo);
    static TavMemo* NewTavMemo(const TavMemo& win32Memo);
    void Register(const TavFile& file) noexcept;

    IDescriptorRegistrar& m_registrar;
};

}  // namespace Tavoren
