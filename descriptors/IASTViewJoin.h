// A JOIN of a view: through a key of the joined file and linking fields, or
// on a file and a join expression.
#pragma once

#include "descriptors/ASTTypes.h"
#include "descriptors/IASTFileKey.h"
#include "descriptors/IASTViewProject.h"

namespace TavorenCompilerFile {

class IASTViewJoin {
public:
    virtual ~IASTViewJoin() = default;
    // Null reads as "no projection".
    virtual const IASTViewProject* GetProj() const = 0;
    virtual FileHandle GetFile() const = 0;
    // The key the join uses; null for a join on a file and an expression.
    virtual const IASTFileKey* GetKey() const = 0;
    // Linking field numbers of a key join; absent reads as none.
    virtual IntArray GetFields() const = 0;
    // Join expression of a file join; absent reads as the empty text.
    virtual Text GetExpr() const = 0;
    virtual Collection<IASTViewJoin> GetJoins() const = 0;
    virtual bool IsInner() const = 0;
};

}  // namespace TavorenCompilerFile
