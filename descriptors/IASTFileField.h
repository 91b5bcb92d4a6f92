// A field, a group or the record itself, as the compiler describes it.
#pragma once

#include "descriptors/ASTTypes.h"
#include "descriptors/FieldType.h"

namespace TavorenCompilerFile {

class IASTFileField {
public:
    virtual ~IASTFileField() = default;
    virtual FieldType GetType() const = 0;
    virtual Text GetLabel() const = 0;
    // The external name (NAME attribute).
    virtual Text GetName() const = 0;
    virtual Text GetPict() const = 0;
    // Byte length in the record (STRING kinds, DECIMAL kinds).
    virtual int32_t GetLength() const = 0;
    // Decimal places of a DECIMAL or PDECIMAL field.
    virtual int32_t GetPrecision() const = 0;
    // Dimensions, outermost first.
    virtual IntArray GetDim() const = 0;
    // Members of a group or of the record; the writers read an absent
    // collection as an empty one.
    virtual Collection<IASTFileField> GetFields() const = 0;
    // Not consulted: fields follow each other in declaration order.
    virtual int32_t GetOffset() const = 0;
};

}  // namespace TavorenCompilerFile
