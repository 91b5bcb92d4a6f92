/*
 * Checks a view blob and splits it into its parts. The constructor does all the work: it tests the
 * size, reads the header fields, and turns each offset into a span through Text or Region, so an
 * object that exists has passed every check. The results point into the caller's blob and nothing
 * is copied.
 */
#include "views/ViewDescriptorReader.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "record/codecs/FieldCodecs.h"

namespace Tavoren {

namespace {

[[noreturn]] void Malformed(const std::string& what) {
    throw std::invalid_argument("malformed view descriptor: " + what);
}

constexpr std::size_t kFilterOffsetAt = 0;
constexpr std::size_t kOrderOffsetAt = 4;
constexpr std::size_t kStructOffsetAt = 8;
constexpr std::size_t kStructLenAt = 12;
constexpr std::size_t kCompsAt = 16;
// The last field starts at 20 and takes 4 bytes, ending exactly at kHeaderSize. A further field
// would need that constant raised, since the size check relies on it.
constexpr std::size_t kCompsOffsetAt = 20;

}  // namespace

ViewDescriptorReader::ViewDescriptorReader(std::span<const std::uint8_t> blob) : m_blob(blob) {
    // Must precede the first HeaderField call, which reads its four bytes without checking the
    // size.
    if (m_blob.size() < kHeaderSize) {
        Malformed("the blob has " + std::to_string(m_blob.size()) + " bytes, fewer than its " +
                  std::to_string(kHeaderSize) + "-byte header");
    }
    const std::int32_t nComps = HeaderField(kCompsAt);
    if (nComps < 0 || nComps > kMaxComponents) {
        Malformed("component count " + std::to_string(nComps) + " is outside 0.." +
                  std::to_string(kMaxComponents));
    }
    m_filter = Text(HeaderField(kFilterOffsetAt), "filter text");
    m_order = Text(HeaderField(kOrderOffsetAt), "order text");
    m_structure =
        Region(HeaderField(kStructOffsetAt), HeaderField(kStructLenAt), "structure description");
    // Each kind takes one byte, so the component count is also the region's length.
    m_kinds = Region(HeaderField(kCompsOffsetAt), nComps, "component kinds");
}

std::int32_t ViewDescriptorReader::HeaderField(std::size_t at) const {
    return Codecs::ReadInt32(m_blob.data() + at);
}

// An empty region may sit anywhere (its offset is never used); a non-empty one
// must lie wholly after the header and inside the blob.
std::span<const std::uint8_t> ViewDescriptorReader::Region(std::int32_t offset, std::int32_t length,
                                                           const char* what) const {
    if (length < 0) {
        Malformed(std::string(what) + " has negative length " + std::to_string(length));
    }
    if (length == 0) {
        return {};
    }
    const auto begin = static_cast<std::int64_t>(offset);
    // Added in 64 bits, because offset 2147483647 with length 1 would overflow an int32 and could
    // slip past the test. In a 40-byte blob, offset 24 with length 16 ends at 40 and passes;
    // length 17 is refused.
    const auto end = begin + length;
    if (begin < static_cast<std::int64_t>(kHeaderSize) ||
        end > static_cast<std::int64_t>(m_blob.size())) {
        Malformed(std::string(what) + " at offset " + std::to_string(offset) + ", length " +
                  std::to_string(length) + ", lies outside the " + std::to_string(m_blob.size()) +
                  "-byte blob");
    }
    return m_blob.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

std::optional<std::span<const std::uint8_t>> ViewDescriptorReader::Text(std::int32_t offset,
                                                                        const char* what) const {
    // Offset 0 means no text was declared. A declared but empty text is different: its offset
    // points at a zero byte and the result is an empty span.
    if (offset == 0) {
        return std::nullopt;
    }
    // The lower bound also catches negative offsets, before the cast to size_t would turn them
    // into huge positive ones.
    if (offset < static_cast<std::int32_t>(kHeaderSize) ||
        static_cast<std::size_t>(offset) >= m_blob.size()) {
        Malformed(std::string(what) + " offset " + std::to_string(offset) + " lies outside the " +
                  std::to_string(m_blob.size()) + "-byte blob");
    }
    const auto rest = m_blob.subspan(static_cast<std::size_t>(offset));
    const auto terminator = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    if (terminator == rest.end()) {
        Malformed(std::string(what) + " at offset " + std::to_string(offset) +
                  " has no terminating zero byte inside the blob");
    }
    // Stops at the first zero and leaves it out: the bytes 'A', 'B', 0 give a span of 2. The
    // result thus holds no zero byte, which NativeCopy in the view depends on.
    return rest.first(static_cast<std::size_t>(terminator - rest.begin()));
}

}  // namespace Tavoren
