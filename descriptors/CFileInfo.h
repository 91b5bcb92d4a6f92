// The file-descriptor writer: reads a FILE declaration through the syntax
// tree and lays out its descriptor blob, which the compiler embeds in the
// program and the file object reads at run time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "descriptors/BlobWriter.h"
#include "descriptors/IASTFile.h"

namespace TavorenCompilerFile {

class CFileInfo {
public:
    // Throws std::invalid_argument, leaving no blob, for a declaration whose
    // counts do not fit the format: more than 255 keys, memos or components
    // of one key, or fewer sort flags than components.
    explicit CFileInfo(const IASTFile& pFile);

    std::vector<uint8_t> m_arrFileInfo;

private:
    void CopyTypeDesc(const IASTFileField& record, const Text& prefix);
    void NewRtlField(const IASTFileField& field, const Text& prefix);
    void NewRtlKey(const IASTFileKey& key, const Text& prefix);
    void NewRtlMemo(const IASTFileBlob& blob, const Text& prefix);

    // Names the declaration in error messages.
    std::string m_sDeclaration;
    BlobWriter m_writer;
};

}  // namespace TavorenCompilerFile
