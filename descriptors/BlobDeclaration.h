// One MEMO or BLOB of a FileDeclaration.
#pragma once

#include <cstdint>
#include <string>

#include "descriptors/IASTFileBlob.h"

namespace TavorenCompilerFile {

class BlobDeclaration final : public IASTFileBlob {
public:
    // `size` -1 declares no size.
    BlobDeclaration(bool memo, std::string label, int32_t size, int32_t id)
        : m_bMemo(memo),
          m_sLabel(label.empty() ? Text() : Text(std::move(label))),
          m_nLength(size),
          m_nId(id) {}

    void SetBinary() { m_bBinary = true; }
    void SetName(std::string name) { m_sName = std::move(name); }
    // The memo number: MEMOs and BLOBs together, from 1.
    int32_t Id() const { return m_nId; }

    bool IsMemo() const override { return m_bMemo; }
    int32_t GetLength() const override { return m_nLength; }
    bool IsBinary() const override { return m_bBinary; }
    Text GetLabel() const override { return m_sLabel; }
    Text GetName() const override { return m_sName; }

private:
    bool m_bMemo;
    bool m_bBinary = false;
    Text m_sLabel;
    Text m_sName;
    int32_t m_nLength;
    int32_t m_nId;
};

}  // namespace TavorenCompilerFile
