// A KEY or INDEX of a FILE declaration.
#pragma once

#include "descriptors/ASTTypes.h"

namespace TavorenCompilerFile {

class IASTFile;

class IASTFileKey {
public:
    virtual ~IASTFileKey() = default;
    virtual bool IsIndex() const = 0;
    virtual bool IsPrimary() const = 0;
    virtual bool IsOpt() const = 0;
    virtual bool IsDup() const = 0;
    virtual Text GetLabel() const = 0;
    virtual Text GetName() const = 0;
    // Field numbers of the components; absent for a key whose components
    // are given at run time.
    virtual IntArray GetFields() const = 0;
    // One entry per component, true where the component sorts descending.
    virtual BoolArray GetSortOrderDesc() const = 0;
    // The key's number (from 1, declaration order); not consulted.
    virtual int32_t GetId() const = 0;
    virtual const IASTFile* GetFile() const = 0;
    virtual bool IsSortNoCase() const = 0;
};

}  // namespace TavorenCompilerFile
