// A MEMO or BLOB of a FILE declaration.
#pragma once

#include "descriptors/ASTTypes.h"

namespace TavorenCompilerFile {

class IASTFileBlob {
public:
    virtual ~IASTFileBlob() = default;
    // True for a MEMO, false for a BLOB.
    virtual bool IsMemo() const = 0;
    // The declared size in bytes, -1 when none is declared.
    virtual int32_t GetLength() const = 0;
    virtual bool IsBinary() const = 0;
    virtual Text GetLabel() const = 0;
    virtual Text GetName() const = 0;
};

}  // namespace TavorenCompilerFile
