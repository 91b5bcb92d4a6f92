// Where each field of a declared record lies in the record buffer. The
// descriptor writer stores no offsets: fields follow one another in
// declaration order without padding, an array takes its element size times
// the product of its dimensions, and a group the sum of its members per
// element. RecordLayout computes that placement from the declaration, and
// CheckAgainstDescriptor proves it equal to the layout the descriptor
// reader builds from the written blob (read back by DescriptorLayout),
// which is what the engine uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "descriptors/FieldDeclaration.h"
#include "descriptors/FileDeclaration.h"

namespace TavorenDeclarations {

struct FieldPlacement {
    const TavorenCompilerFile::FieldDeclaration* field = nullptr;
    // From the start of the enclosing group's element (the record for a
    // top-level field).
    std::int32_t offset = 0;
    // Bytes of one element; of the whole field when it has no dimensions.
    std::int32_t elementSize = 0;
    std::int32_t elementCount = 1;
    // A group's members, placed within one of its elements.
    std::vector<FieldPlacement> members;

    std::int32_t Size() const { return elementSize * elementCount; }
};

class RecordLayout {
public:
    // Sizes are computed in 64 bits; a record past 2^31 bytes throws
    // std::invalid_argument.
    explicit RecordLayout(const TavorenCompilerFile::FileDeclaration& file);

    std::int32_t Size() const { return m_nSize; }
    const std::vector<FieldPlacement>& Fields() const { return m_fields; }

    // Throws std::logic_error, naming the first field that differs, when the
    // descriptor reader lays the file's written blob out otherwise.
    void CheckAgainstDescriptor(const TavorenCompilerFile::FileDeclaration& file) const;

private:
    std::int32_t m_nSize = 0;
    std::vector<FieldPlacement> m_fields;
};

// The stored bytes of one element of a field of this type and declared
// length (a DECIMAL's length is its byte count); 0 for a group or a type the
// record does not store.
std::int32_t ElementSize(TavorenCompilerFile::FieldType type, std::int32_t length);

}  // namespace TavorenDeclarations
