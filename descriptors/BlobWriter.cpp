/*
 * Appends bytes, integers and zero-terminated texts to one growing byte vector. Appends reach
 * Grow, directly or through Reserve, which zero-fills the new bytes and refuses a total above
 * 2147483647, so the cast to int32_t in Position loses nothing. The label and upper-case texts are
 * built on StrCopy.
 */
#include "descriptors/BlobWriter.h"

#include <limits>
#include <stdexcept>

#include "platform/TextCodec.h"
#include "record/codecs/FieldCodecs.h"

namespace TavorenCompilerFile {

namespace Codecs = Tavoren::Codecs;
namespace TextCodec = Tavoren::TextCodec;

void BlobWriter::Grow(std::size_t size) {
    constexpr auto kLimit = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
    // The current size is never above kLimit, so this subtraction cannot wrap, while adding a huge
    // request to the current size could.
    if (size > kLimit - m_bytes.size()) {
        throw std::invalid_argument(
            "descriptor blob would exceed 2147483647 bytes; its offsets are 32-bit");
    }
    m_bytes.resize(m_bytes.size() + size);
}

int32_t BlobWriter::Reserve(std::size_t size) {
    const int32_t at = Position();
    Grow(size);
    return at;
}

void BlobWriter::AppendByte(uint8_t value) {
    Grow(1);
    m_bytes.back() = value;
}

void BlobWriter::AppendInt16(int16_t value) {
    // Reserve must run before m_bytes.data() is read, because growing may move the storage.
    const int32_t at = Reserve(2);
    Codecs::WriteInt16(m_bytes.data() + at, value);
}

void BlobWriter::AppendInt32(int32_t value) {
    const int32_t at = Reserve(4);
    Codecs::WriteInt32(m_bytes.data() + at, value);
}

void BlobWriter::StrCopy(std::string_view text) {
    const int32_t at = Reserve(TextCodec::NarrowLength(text) + 1);
    TextCodec::NarrowInto(text, m_bytes.data() + at);
}

void BlobWriter::StrCopyUpper(std::string_view text) { StrCopy(TextCodec::ToUpper(text)); }

void BlobWriter::StrCopyLabel(const Text& prefix, std::string_view label) {
    if (prefix && !prefix->empty()) {
        StrCopyUpper(*prefix);
        // The prefix's terminator becomes the colon.
        m_bytes.back() = ':';
    }
    StrCopyUpper(label);
}

}  // namespace TavorenCompilerFile
