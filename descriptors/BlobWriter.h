// The growing byte area the descriptor writers lay a blob out in: one
// forward pass, records reserved when they start and stored when their size
// is known, texts narrowed to one byte per character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "descriptors/ASTTypes.h"

namespace TavorenCompilerFile {

class BlobWriter {
public:
    // Offsets in a blob are 32-bit signed, so the write position is too.
    int32_t Position() const { return static_cast<int32_t>(m_bytes.size()); }

    // Appends `size` zero bytes and returns where they start.
    int32_t Reserve(std::size_t size);

    template <typename Record>
    void Store(int32_t at, const Record& record) {
        static_assert(std::is_trivially_copyable_v<Record>);
        std::memcpy(m_bytes.data() + at, &record, sizeof record);
    }

    void AppendByte(uint8_t value);
    void AppendInt16(int16_t value);
    void AppendInt32(int32_t value);

    // One text as declared: the low 8 bits of each character, then a zero byte.
    void StrCopy(std::string_view text);
    // The same, upper-cased by the current locale first.
    void StrCopyUpper(std::string_view text);
    // PREFIX:LABEL in upper case, or LABEL alone without a (non-empty) prefix.
    void StrCopyLabel(const Text& prefix, std::string_view label);

    // The finished blob.
    std::vector<uint8_t> ArrayCopy() const { return m_bytes; }

private:
    void Grow(std::size_t size);

    std::vector<uint8_t> m_bytes;
};

}  // namespace TavorenCompilerFile
