// A signed 128-bit integer in two's complement. The decimal type needs 31
// digits, and 32-bit targets have no native 128-bit integer.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace Tavoren {

class Int128 {
public:
    constexpr Int128() = default;
    constexpr Int128(std::int64_t v)
        : m_low(static_cast<std::uint64_t>(v)), m_high(v < 0 ? -1 : 0) {}
    static constexpr Int128 FromParts(std::int64_t high, std::uint64_t low) {
        Int128 r;
        r.m_high = high;
        r.m_low = low;
        return r;
    }

    constexpr std::int64_t High() const { return m_high; }
    constexpr std::uint64_t Low() const { return m_low; }
    constexpr bool IsNegative() const { return m_high < 0; }

    // All three wrap modulo 2^128 (only the minimum has no negation).
    constexpr Int128 operator-() const { return Int128() - *this; }
    constexpr Int128 operator+(const Int128& o) const {
        const std::uint64_t low = m_low + o.m_low;
        const std::uint64_t carry = low < m_low ? 1 : 0;
        return FromParts(static_cast<std::int64_t>(static_cast<std::uint64_t>(m_high) +
                                                   static_cast<std::uint64_t>(o.m_high) + carry),
                         low);
    }
    constexpr Int128 operator-(const Int128& o) const {
        const std::uint64_t borrow = m_low < o.m_low ? 1 : 0;
        return FromParts(static_cast<std::int64_t>(static_cast<std::uint64_t>(m_high) -
                                                   static_cast<std::uint64_t>(o.m_high) - borrow),
                         m_low - o.m_low);
    }

    // a * b + c, the operands read as unsigned; wraps modulo 2^128.
    static constexpr Int128 MultiplyAdd(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
        constexpr std::uint64_t kHalf = 0xFFFFFFFFU;
        const std::uint64_t a0 = a & kHalf;
        const std::uint64_t a1 = a >> 32;
        const std::uint64_t b0 = b & kHalf;
        const std::uint64_t b1 = b >> 32;
        const std::uint64_t p00 = a0 * b0;
        const std::uint64_t p01 = a0 * b1;
        const std::uint64_t p10 = a1 * b0;
        const std::uint64_t mid = (p00 >> 32) + (p01 & kHalf) + (p10 & kHalf);
        const std::uint64_t low = (mid << 32) | (p00 & kHalf);
        const std::uint64_t sum = low + c;
        const std::uint64_t high =
            a1 * b1 + (p01 >> 32) + (p10 >> 32) + (mid >> 32) + (sum < low ? 1 : 0);
        return FromParts(static_cast<std::int64_t>(high), sum);
    }

    // Reads the bits as an unsigned number, divides it in place by d (not 0)
    // and returns the remainder: 32-bit steps, so that no wider division is
    // needed.
    constexpr std::uint32_t DivideUnsigned(std::uint32_t d) {
        const std::uint64_t high = static_cast<std::uint64_t>(m_high);
        std::uint64_t rem = 0;
        std::uint64_t limbs[4] = {high >> 32, high & 0xFFFFFFFFU, m_low >> 32, m_low & 0xFFFFFFFFU};
        for (std::uint64_t& limb : limbs) {
            const std::uint64_t cur = (rem << 32) | limb;
            limb = cur / d;
            rem = cur % d;
        }
        m_high = static_cast<std::int64_t>((limbs[0] << 32) | limbs[1]);
        m_low = (limbs[2] << 32) | limbs[3];
        return static_cast<std::uint32_t>(rem);
    }

    constexpr std::strong_ordering operator<=>(const Int128& o) const {
        if (m_high != o.m_high) return m_high <=> o.m_high;
        return m_low <=> o.m_low;
    }
    constexpr bool operator==(const Int128& o) const = default;

    // Decimal digits with a leading "-" when negative.
    std::string ToString() const;

private:
    std::uint64_t m_low = 0;
    std::int64_t m_high = 0;
};

}  // namespace Tavoren
