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
