// Little-endian integers and IEEE numbers at any byte offset. Assembled byte
// by byte so that neither alignment nor the host's byte order matters.
#include "record/codecs/FieldCodecs.h"

#include <bit>

namespace Tavoren::Codecs {

namespace {

template <typename U>
U ReadLittle(const uint8_t* p) {
    U v = 0;
    for (size_t i = 0; i < sizeof(U); ++i) {
        v |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    }
    return v;
}

template <typename U>
void WriteLittle(uint8_t* p, U v) {
    for (size_t i = 0; i < sizeof(U); ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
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
