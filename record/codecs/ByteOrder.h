// Unsigned words at any byte offset in either byte order. Copied as bytes,
// so that alignment does not matter; a word in the other order than the
// host's is turned around. Inline, because every record field pays for them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace Tavoren::Codecs::ByteOrder {

template <typename U>
constexpr U Reversed(U v) {
    if constexpr (sizeof(U) == 1) {
        return v;
    } else if constexpr (sizeof(U) == 2) {
        return __builtin_bswap16(v);
    } else if constexpr (sizeof(U) == 4) {
        return __builtin_bswap32(v);
    } else {
        static_assert(sizeof(U) == 8);
        return __builtin_bswap64(v);
    }
}

template <typename U>
U Load(const uint8_t* p, std::endian order) {
    U v;
    std::memcpy(&v, p, sizeof v);
    return order == std::endian::native ? v : Reversed(v);
}

template <typename U>
void Store(uint8_t* p, U v, std::endian order) {
    if (order != std::endian::native) {
        v = Reversed(v);
    }
    std::memcpy(p, &v, sizeof v);
}

}  // namespace Tavoren::Codecs::ByteOrder
