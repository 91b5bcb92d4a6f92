// An OVER field: a second typed view of the bytes of a field declared
// before it. The descriptor cannot describe such a field, so it is kept
// beside the file's declaration; the generated record reads it from the
// bytes of the field it overlays. Both are top-level fields of the record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "descriptors/FieldType.h"

namespace TavorenDeclarations {

struct Overlay {
    TavorenCompilerFile::FieldType type = TavorenCompilerFile::FieldType::ENDGROUP;
    std::string label;
    // As FieldDeclaration has them: byte length (a DECIMAL's is digits/2+1)
    // and places.
    std::int32_t length = 0;
    std::int32_t precision = 0;
    // A DECIMAL's or PDECIMAL's declared digits.
    std::int32_t digits = 0;
    std::vector<std::int32_t> dims;
    // The label of the overlaid field, as declared.
    std::string over;
};

}  // namespace TavorenDeclarations
