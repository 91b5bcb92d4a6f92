// A VIEW declaration. The view writer announces each component of the view
// through RegisterFile and RegisterKey, in component order, so the compiler
// can list the file and key objects the generated view passes at run time.
#pragma once

#include "descriptors/ASTTypes.h"
#include "descriptors/IASTFileKey.h"
#include "descriptors/IASTViewJoin.h"
#include "descriptors/IASTViewProject.h"

namespace TavorenCompilerFile {

class IASTView {
public:
    virtual ~IASTView() = default;
    virtual FileHandle GetPrimary() const = 0;
    virtual Text GetFilter() const = 0;
    virtual Text GetOrder() const = 0;
    // Null reads as "no projection".
    virtual const IASTViewProject* GetProj() const = 0;
    virtual Collection<IASTViewJoin> GetJoins() const = 0;
    virtual void RegisterFile(FileHandle oFile) = 0;
    virtual void RegisterKey(const IASTFileKey& oKey) = 0;
};

}  // namespace TavorenCompilerFile
