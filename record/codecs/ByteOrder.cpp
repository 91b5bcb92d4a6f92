// Little-endian integers and IEEE numbers at any byte offset. Copied as
// bytes, so that alignment does not matter, and turned around on a
// big-endian host. A byte-by-byte assembly is left as a loop by the
// optimiser at the usual levels, and every record field pays for it.
#include <bit>
#include <cstring>

#include "record/codecs/FieldCodecs.h"

namespace Tavoren::Codecs {

namespace {

template <typename U>
U Reversed(U v) {
    U r = 0;
    for (size_t i = 0; i < sizeof(U); ++i) {
        r = static_cast<U>((r << 8) | ((v >> (8 * i)) & 0xFF));
    }
    return r;
}

template <typename U>
U ReadLittle(const uint8_t* p) {
    U v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = Reversed(v);
    }
    return v;
}

template <typename U>
void WriteLittle(uint8_t* p, U v) {
    if constexpr (std::endian::native == std::endian::big) {
        v = Reversed(v);
    }
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

int16_t ReadInt16(const uint8_t* p) { return static_cast<int16_t>(ReadLittle<uint16_t>(p)); }
uint16_t ReadUInt16(const uint8_t* p) { return ReadLittle<uint16_t>(p); }
int32_t ReadInt32(const uint8_t* p) { return static_cast<int32_t>(ReadLittle<uint32_t>(p)); }
uint32_t ReadUInt32(const uint8_t* p) { return ReadLittle<uint32_t>(p); }
int64_t ReadInt64(const uint8_t* p) { return static_cast<int64_t>(ReadLittle<uint64_t>(p)); }
uint64_t ReadUInt64(const uint8_t* p) { return ReadLittle<uint64_t>(p); }

void WriteInt16(uint8_t* p, int16_t v) { WriteLittle(p, static_cast<uint16_t>(v)); }
void WriteUInt16(uint8_t* p, uint16_t v) { WriteLittle(p, v); }
void WriteInt32(uint8_t* p, int32_t v) { WriteLittle(p, static_cast<uint32_t>(v)); }
void WriteUInt32(uint8_t* p, uint32_t v) { WriteLittle(p, v); }
void WriteInt64(uint8_t* p, int64_t v) { WriteLittle(p, static_cast<uint64_t>(v)); }
void WriteUInt64(uint8_t* p, uint64_t v) { WriteLittle(p, v); }

float ReadFloat(const uint8_t* p) { return std::bit_cast<float>(ReadUInt32(p)); }
double ReadDouble(const uint8_t* p) { return std::bit_cast<double>(ReadUInt64(p)); }
void WriteFloat(uint8_t* p, float v) { WriteUInt32(p, std::bit_cast<uint32_t>(v)); }
void WriteDouble(uint8_t* p, double v) { WriteUInt64(p, std::bit_cast<uint64_t>(v)); }

}  // namespace Tavoren::Codecs
