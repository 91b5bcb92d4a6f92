/*
 * Implements fixed-width unsigned integers as an array of 32-bit limbs, least significant limb
 * first. Sums and products are formed in 64 bits so that the carry survives beside the limb, and
 * what runs past the top limb is dropped. DivMod is built from the shift, compare, subtract and
 * bit helpers, while ToString uses the faster division by a small number. The table of powers of
 * ten is the one piece of shared state, filled on first use and constant afterwards.
 */
#include "platform/WideUnsigned.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace Tavoren {

WideUnsigned::WideUnsigned(std::uint64_t v) {
    m_limbs[0] = static_cast<std::uint32_t>(v);
    m_limbs[1] = static_cast<std::uint32_t>(v >> 32);
}

// The low word fills limbs 0 and 1 and the high word limbs 2 and 3, matching Word(0) and Word(1).
WideUnsigned WideUnsigned::FromWords(std::uint64_t high, std::uint64_t low) {
    WideUnsigned r(low);
    r.m_limbs[2] = static_cast<std::uint32_t>(high);
    r.m_limbs[3] = static_cast<std::uint32_t>(high >> 32);
    return r;
}

// The returned reference points into a static table and stays valid until program exit. 10^154
// takes 512 bits; 10^155 would take 515.
const WideUnsigned& WideUnsigned::PowerOfTen(int n) {
    static constexpr int kMax = 154;
    static const std::vector<WideUnsigned> table = [] {
        std::vector<WideUnsigned> t;
        t.reserve(kMax + 1);
        WideUnsigned p(1);
        for (int i = 0; i <= kMax; ++i) {
            t.push_back(p);
            // Runs once more after the last push, but that product never enters the table.
            p.MultiplySmall(10);
        }
        return t;
    }();
    if (n < 0 || n > kMax) throw std::out_of_range("power of ten out of range");
    return table[static_cast<std::size_t>(n)];
}

bool WideUnsigned::IsZero() const {
    return std::all_of(m_limbs.begin(), m_limbs.end(), [](std::uint32_t l) { return l == 0; });
}

std::uint64_t WideUnsigned::Word(int i) const {
    const auto lo = 2 * static_cast<std::size_t>(i);
    return static_cast<std::uint64_t>(m_limbs[lo]) |
           (static_cast<std::uint64_t>(m_limbs[lo + 1]) << 32);
}

int WideUnsigned::BitLength() const {
    for (int i = kLimbs - 1; i >= 0; --i) {
        std::uint32_t l = m_limbs[static_cast<std::size_t>(i)];
        if (l != 0) {
            int bits = 0;
            while (l != 0) {
                ++bits;
                l >>= 1;
            }
            // For 2^32 the highest nonzero limb is number 1 with one used bit, which gives 1 * 32
            // + 1 = 33.
            return i * 32 + bits;
        }
    }
    return 0;
}

int WideUnsigned::DigitCount() const {
    // Zero counts as one digit; 1000 passes the tests for 10, 100 and 1000 and gives 4. The loop's
    // limit of 154 keeps PowerOfTen from throwing.
    int digits = 1;
    while (digits <= 154 && *this >= PowerOfTen(digits)) ++digits;
    return digits;
}

WideUnsigned& WideUnsigned::operator+=(const WideUnsigned& o) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < m_limbs.size(); ++i) {
        const std::uint64_t s = static_cast<std::uint64_t>(m_limbs[i]) + o.m_limbs[i] + carry;
        m_limbs[i] = static_cast<std::uint32_t>(s);
        carry = s >> 32;
    }
    return *this;
}

// A larger right-hand side wraps around, so compare first where that matters, as DivMod does.
WideUnsigned& WideUnsigned::operator-=(const WideUnsigned& o) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < m_limbs.size(); ++i) {
        // Held in 64 bits because limb plus borrow can reach 2^32. For 2^32 - 1 the low limb wraps
        // to FFFFFFFF and borrows 1, which clears the next limb.
        const std::uint64_t sub = static_cast<std::uint64_t>(o.m_limbs[i]) + borrow;
        const std::uint64_t cur = m_limbs[i];
        m_limbs[i] = static_cast<std::uint32_t>(cur - sub);
        borrow = cur < sub ? 1 : 0;
    }
    return *this;
}

WideUnsigned WideUnsigned::operator*(const WideUnsigned& o) const {
    WideUnsigned r;
    for (std::size_t i = 0; i < m_limbs.size(); ++i) {
        if (m_limbs[i] == 0) continue;
        std::uint64_t carry = 0;
        // The bound on i + j discards partial products above the top limb.
        for (std::size_t j = 0; i + j < m_limbs.size(); ++j) {
            // Cannot overflow: (2^32 - 1)^2 plus two further values of at most 2^32 - 1 is exactly
            // 2^64 - 1.
            const std::uint64_t t =
                static_cast<std::uint64_t>(m_limbs[i]) * o.m_limbs[j] + r.m_limbs[i + j] + carry;
            r.m_limbs[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    }
    return r;
}

void WideUnsigned::MultiplySmall(std::uint32_t m) {
    std::uint64_t carry = 0;
    for (auto& limb : m_limbs) {
        const std::uint64_t t = static_cast<std::uint64_t>(limb) * m + carry;
        limb = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
}

void WideUnsigned::AddSmall(std::uint32_t a) { *this += WideUnsigned(a); }

// Leaves the quotient in place and returns the remainder. It works from the top limb down, and
// since rem < d each partial quotient fits in 32 bits. d must not be zero.
std::uint32_t WideUnsigned::DivideSmall(std::uint32_t d) {
    std::uint64_t rem = 0;
    for (std::size_t i = m_limbs.size(); i-- > 0;) {
        const std::uint64_t cur = (rem << 32) | m_limbs[i];
        m_limbs[i] = static_cast<std::uint32_t>(cur / d);
        rem = cur % d;
    }
    return static_cast<std::uint32_t>(rem);
}

WideUnsigned::DivResult WideUnsigned::DivMod(const WideUnsigned& n, const WideUnsigned& d) {
    if (d.IsZero()) throw std::domain_error("division by zero");
    DivResult r;
    // Plain shift-and-subtract: divisions are rare next to the other operations.
    for (int i = n.BitLength() - 1; i >= 0; --i) {
        // Brings down the next bit of n, as in long division. For 13 / 3 the remainder runs 1, 3
        // (less 3, setting bit 2), 0, 1, which gives quotient 4 and remainder 1.
        r.remainder.ShiftLeftOne();
        if (n.Bit(i)) r.remainder.m_limbs[0] |= 1U;
        if (r.remainder >= d) {
            r.remainder -= d;
            r.quotient.SetBit(i);
        }
    }
    return r;
}

std::string WideUnsigned::ToString() const {
    WideUnsigned v = *this;
    std::string digits;
    // Digits come out lowest first, hence the reversal afterwards. The test at the end of the loop
    // makes zero print as "0".
    do {
        digits.push_back(static_cast<char>('0' + v.DivideSmall(10)));
    } while (!v.IsZero());
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// The highest differing limb decides, so the scan must start at the top.
std::strong_ordering WideUnsigned::operator<=>(const WideUnsigned& o) const {
    for (std::size_t i = m_limbs.size(); i-- > 0;) {
        if (m_limbs[i] != o.m_limbs[i]) return m_limbs[i] <=> o.m_limbs[i];
    }
    return std::strong_ordering::equal;
}

void WideUnsigned::ShiftLeftOne() {
    std::uint32_t carry = 0;
    for (auto& limb : m_limbs) {
        // Saves the top bit before the shift loses it; it becomes the lowest bit of the next limb.
        const std::uint32_t next = limb >> 31;
        limb = (limb << 1) | carry;
        carry = next;
    }
}

bool WideUnsigned::Bit(int i) const {
    return ((m_limbs[static_cast<std::size_t>(i / 32)] >> (i % 32)) & 1U) != 0;
}

void WideUnsigned::SetBit(int i) { m_limbs[static_cast<std::size_t>(i / 32)] |= 1U << (i % 32); }

}  // namespace Tavoren
