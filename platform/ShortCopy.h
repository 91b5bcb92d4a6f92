// Copies of a few bytes, the size of most record fields, without a call.
// Every copy loads all its bytes before it stores any, so source and
// destination may overlap, as for memmove.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tavoren {

namespace ShortCopyDetail {

struct Sixteen {
    std::uint64_t a;
    std::uint64_t b;
};

// A copy of n bytes, size <= n <= 2 * size, as two moves of `size` bytes
// from both ends.
template <typename Chunk>
void CopyBothEnds(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    Chunk head{};
    Chunk tail{};
    std::memcpy(&head, s, sizeof head);
    std::memcpy(&tail, s + n - sizeof tail, sizeof tail);
    std::memcpy(d, &head, sizeof head);
    std::memcpy(d + n - sizeof tail, &tail, sizeof tail);
}

}  // namespace ShortCopyDetail

// Up to 32 bytes inline; longer copies go to the C library.
inline void MoveBytes(void* dst, const void* src, std::size_t n) {
    using namespace ShortCopyDetail;
    auto* d = static_cast<std::uint8_t*>(dst);
    const auto* s = static_cast<const std::uint8_t*>(src);
    if (n > 2 * sizeof(Sixteen)) {
        std::memmove(d, s, n);
    } else if (n >= sizeof(Sixteen)) {
        CopyBothEnds<Sixteen>(d, s, n);
    } else if (n >= sizeof(std::uint64_t)) {
        CopyBothEnds<std::uint64_t>(d, s, n);
    } else if (n >= sizeof(std::uint32_t)) {
        CopyBothEnds<std::uint32_t>(d, s, n);
    } else if (n >= sizeof(std::uint16_t)) {
        CopyBothEnds<std::uint16_t>(d, s, n);
    } else if (n == 1) {
        *d = *s;
    }
}

}  // namespace Tavoren
