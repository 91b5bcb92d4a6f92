// An unsigned integer of 512 bits, the working number of decimal arithmetic:
// a 31-digit value scaled up by 60 places (the widest intermediate a
// division takes) still fits with room to spare.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>

namespace Tavoren {

class WideUnsigned {
public:
    static constexpr int kLimbs = 16;
    static constexpr int kBits = kLimbs * 32;

    WideUnsigned() = default;
    explicit WideUnsigned(std::uint64_t v);
    static WideUnsigned FromWords(std::uint64_t high, std::uint64_t low);
    // 10^n for 0 <= n <= 154.
    static const WideUnsigned& PowerOfTen(int n);

    bool IsZero() const;
    // The 64-bit word i (0 the least significant).
    std::uint64_t Word(int i) const;
    int BitLength() const;
    // Decimal digits; zero has one.
    int DigitCount() const;

    // Results past 512 bits wrap; subtraction requires *this >= o.
    WideUnsigned& operator+=(const WideUnsigned& o);
    WideUnsigned& operator-=(const WideUnsigned& o);
    WideUnsigned operator*(const WideUnsigned& o) const;
    void MultiplySmall(std::uint32_t m);
    void AddSmall(std::uint32_t a);
    // Divides in place and returns the remainder; d must not be 0.
    std::uint32_t DivideSmall(std::uint32_t d);

    struct DivResult;
    // d must not be zero.
    static DivResult DivMod(const WideUnsigned& n, const WideUnsigned& d);

    std::string ToString() const;

    std::strong_ordering operator<=>(const WideUnsigned& o) const;
    bool operator==(const WideUnsigned& o) const = default;

private:
    void ShiftLeftOne();
    bool Bit(int i) const;
    void SetBit(int i);

    std::array<std::uint32_t, kLimbs> m_limbs{};
};

struct WideUnsigned::DivResult {
    WideUnsigned quotient;
    WideUnsigned remainder;
};

}  // namespace Tavoren
