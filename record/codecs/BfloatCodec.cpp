// BFLOAT4 and BFLOAT8: binary floating point with the exponent byte last and
// the sign just below it. The conversions are plain word arithmetic on the
// IEEE bit patterns and exact inverses of each other; reading departs from
// them only for an exponent byte of 0.
#include <bit>

#include "record/codecs/FieldCodecs.h"

namespace Tavoren::Codecs {

namespace {

constexpr uint32_t kSignExponentMask = 0xFF800000u;
constexpr uint32_t kFractionMask = 0x007FFFFFu;
constexpr uint32_t kBfloatSignBit = 0x00800000u;
constexpr uint32_t kSingleExponentMask = 0x7F800000u;
constexpr uint32_t kExponentBias = 0x02000000u;  // +2 in the exponent byte

constexpr uint64_t kDoubleSignBit = 0x8000000000000000ull;
constexpr uint64_t kDoubleFractionMask = 0x000FFFFFFFFFFFFFull;
constexpr int kDoubleExponentShift = 52;
constexpr int kBfloat8ExponentShift = 56;
constexpr int kBfloat8SignShift = 55;
constexpr int kBfloat8FractionShift = 3;
constexpr int kBfloat8ExponentOffset = 894;  // double bias 1023 against 129
constexpr int kDoubleExponentMax = 2047;
// Double exponent fields of 2^-126 and 2^128: the writable normal range.
constexpr int kBfloat8SmallestField = 1023 - 126;
constexpr int kBfloat8OverflowField = 1023 + 128;

uint8_t ExponentByte(uint32_t word) { return static_cast<uint8_t>(word >> 24); }

}  // namespace

uint32_t Bfloat4WordFromSingleBits(uint32_t x) {
    return ((x & kSignExponentMask) * 2u) + ((x >> 8) & kBfloatSignBit) + kExponentBias +
           (x & kFractionMask);
}

uint32_t SingleBitsFromBfloat4Word(uint32_t w) {
    return (((w - kExponentBias) >> 1) & kSingleExponentMask) + ((w & kSignExponentMask) * 256u) +
           (w & kFractionMask);
}

void EncodeBfloat4(uint8_t* p, double v) {
    WriteUInt32(p, Bfloat4WordFromSingleBits(std::bit_cast<uint32_t>(static_cast<float>(v))));
}

float DecodeBfloat4(const uint8_t* p) {
    const uint32_t word = ReadUInt32(p);
    // Other writers store zero with an exponent byte of 0; the arithmetic
    // alone would read that as a huge magnitude.
    if (ExponentByte(word) == 0) {
        return (word & kBfloatSignBit) != 0 ? -0.0f : 0.0f;
    }
    return std::bit_cast<float>(SingleBitsFromBfloat4Word(word));
}

void EncodeBfloat8(uint8_t* p, double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const bool negative = (bits & kDoubleSignBit) != 0;
    const int field = static_cast<int>((bits >> kDoubleExponentShift) & 0x7FF);
    uint64_t fraction = bits & kDoubleFractionMask;
    uint64_t exponent = 0;
    if (field == kDoubleExponentMax) {
        // Infinities and NaNs take the exponent byte that BFLOAT4 gives them,
        // so that reading through the single-precision head restores them.
        exponent = 1;
    } else if (field >= kBfloat8OverflowField) {
        // Too large for the format: it becomes the infinity of its sign.
        exponent = 1;
        fraction = 0;
    } else if (field < kBfloat8SmallestField) {
        // Below the format's smallest normal there is nothing to write but zero.
        exponent = 2;
        fraction = 0;
    } else {
        exponent = static_cast<uint64_t>((field - kBfloat8ExponentOffset) & 0xFF);
    }
    const uint64_t word = (exponent << kBfloat8ExponentShift) |
                          (negative ? uint64_t{1} << kBfloat8SignShift : 0) |
                          (fraction << kBfloat8FractionShift);
    WriteUInt64(p, word);
}

double DecodeBfloat8(const uint8_t* p) {
    const double head = static_cast<double>(DecodeBfloat4(p + 4));
    if (p[7] == 0) {
        return head;
    }
    const uint64_t fraction = (ReadUInt64(p) >> kBfloat8FractionShift) & kDoubleFractionMask;
    const uint64_t headBits = std::bit_cast<uint64_t>(head);
    return std::bit_cast<double>((headBits & ~kDoubleFractionMask) | fraction);
}

}  // namespace Tavoren::Codecs
