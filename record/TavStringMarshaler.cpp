/*
 * Places string bytes behind a four-byte header in one task-allocator block and hands out the
 * address just past that header. Freeing steps back over the same header, so it takes only
 * addresses made here, or null. The way back measures a text up to its first zero byte.
 */
#include "record/TavStringMarshaler.h"

#include <cstring>
#include <span>

#include "platform/TaskAllocator.h"
#include "record/codecs/FieldCodecs.h"

namespace Tavoren {

namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::int32_t kHeaderWord = 1;

}  // namespace

TavStringMarshaler& TavStringMarshaler::GetInstance(std::string_view) {
    static TavStringMarshaler marshaler;
    return marshaler;
}

char* TavStringMarshaler::MarshalValueToNative(const TavString& value) const {
    const auto length = static_cast<std::size_t>(value.Length());
    auto* block = static_cast<std::uint8_t*>(TaskAllocator::Alloc(kHeaderSize + length + 1));
    Codecs::WriteInt32(block, kHeaderWord);
    // An empty string skips the copy, since memcpy needs valid pointers even for zero bytes.
    if (length > 0) {
        std::memcpy(block + kHeaderSize, value.Data(), length);
    }
    block[kHeaderSize + length] = 0;
    return reinterpret_cast<char*>(block + kHeaderSize);
}

void TavStringMarshaler::CleanUpNativeData(void* pNativeData) const {
    if (pNativeData != nullptr) {
        TaskAllocator::Free(static_cast<std::uint8_t*>(pNativeData) - kHeaderSize);
    }
}

TavString TavStringMarshaler::MarshalNativeToValue(const char* pNativeData) const {
    TavString result(EStringKind::ZeroTerminated);
    if (pNativeData != nullptr) {
        // Counts the terminator in: "AB" gives a span of 3 bytes. Null input leaves the string as
        // constructed.
        const std::size_t withTerminator = std::strlen(pNativeData) + 1;
        result.AssignString(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(pNativeData), withTerminator));
    }
    return result;
}

}  // namespace Tavoren
