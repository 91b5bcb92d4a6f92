// The packed numbers of the type-descriptor stream: sign bit, byte count and
// a big-endian magnitude in the first byte's remaining five bits onwards.
#include "record/codecs/FieldCodecs.h"

namespace Tavoren::Codecs {

namespace {

constexpr uint8_t kSignBit = 0x80;
constexpr int kCountShift = 5;
constexpr uint8_t kCountMask = 0x03;
constexpr uint32_t kTopBitsMask = 0x1F;

// Widening to 64 bits before negating keeps the most negative value defined: -2147483648 becomes
// 2147483648, which fits uint32_t but not int32_t.
uint32_t Magnitude(int32_t n) {
    const int64_t wide = n;
    return static_cast<uint32_t>(wide < 0 ? -wide : wide);
}

}  // namespace

// The first byte carries five magnitude bits and each further byte eight more, so the steps are
// 2^5, 2^13 and 2^21.
size_t PackedNumberSize(int32_t n) {
    const uint32_t m = Magnitude(n);
    if (m < 32u) {
        return 1;
    }
    if (m < 8192u) {
        return 2;
    }
    return m < 2097152u ? 3 : 4;
}

size_t EncodePackedNumber(uint8_t* p, int32_t n) {
    const uint32_t m = Magnitude(n);
    const size_t size = PackedNumberSize(n);
    const int topShift = static_cast<int>(8 * (size - 1));
    // For n = -300 the magnitude is 0x012C and the size 2: byte 0 is 0x80 | 0x20 | 0x01 = 0xA1,
    // and the loop adds 0x2C.
    p[0] = static_cast<uint8_t>((n < 0 ? kSignBit : 0) | ((size - 1) << kCountShift) |
                                ((m >> topShift) & kTopBitsMask));
    for (size_t i = 1; i < size; ++i) {
        p[i] = static_cast<uint8_t>(m >> (8 * (size - 1 - i)));
    }
    return size;
}

size_t DecodePackedNumber(const uint8_t* p, size_t avail, int32_t& n) {
    if (avail == 0) {
        return 0;
    }
    const size_t size = static_cast<size_t>((p[0] >> kCountShift) & kCountMask) + 1;
    if (size > avail) {
        return 0;
    }
    uint32_t m = p[0] & kTopBitsMask;
    for (size_t i = 1; i < size; ++i) {
        m = (m << 8) | p[i];
    }
    // At most 29 bits were gathered, so neither the cast nor the negation can overflow. The early
    // returns leave n unassigned.
    n = (p[0] & kSignBit) != 0 ? -static_cast<int32_t>(m) : static_cast<int32_t>(m);
    return size;
}

}  // namespace Tavoren::Codecs
