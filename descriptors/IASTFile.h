// A FILE declaration as the compiler describes it.
#pragma once

#include "descriptors/ASTTypes.h"
#include "descriptors/IASTFileBlob.h"
#include "descriptors/IASTFileField.h"
#include "descriptors/IASTFileKey.h"

namespace TavorenCompilerFile {

class IASTFile {
public:
    virtual ~IASTFile() = default;
    virtual Text GetLabel() const = 0;
    virtual Text GetDriverName() const = 0;
    // The driver options text.
    virtual Text GetDriverString() const = 0;
    // The NAME attribute.
    virtual Text GetName() const = 0;
    // The OWNER attribute (it may carry a password).
    virtual Text GetOwner() const = 0;
    // The prefix of the labels.
    virtual Text GetPre() const = 0;
    virtual const IASTFileField& GetRecord() const = 0;
    virtual Collection<IASTFileKey> GetKeys() const = 0;
    // MEMOs and BLOBs together, in declaration order.
    virtual Collection<IASTFileBlob> GetBlobs() const = 0;
    virtual bool IsCreate() const = 0;
    virtual bool IsReclaim() const = 0;
    virtual bool IsEncrypt() const = 0;
    // Not carried by the blob.
    virtual bool IsBindable() const = 0;
    virtual bool IsThread() const = 0;
    virtual bool IsOem() const = 0;
};

}  // namespace TavorenCompilerFile
