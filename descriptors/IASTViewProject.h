// A PROJECT list of a view or of one of its joins.
#pragma once

#include "descriptors/ASTTypes.h"

namespace TavorenCompilerFile {

class IASTViewProject {
public:
    virtual ~IASTViewProject() = default;
    // Field numbers; absent or empty when the whole record is projected.
    virtual IntArray GetFields() const = 0;
};

}  // namespace TavorenCompilerFile
