// Exact decimal numbers for expressions: a sign, a digit string and a scale
// (the number of digits after the point). Addition, subtraction,
// multiplication and comparison are exact; a product keeps at most kMaxScale
// places, rounded half away from zero. A number's magnitude stays below
// 10^ExprLimits::kMaxIntegerDigits: a result beyond it, and a double that is
// no finite number, throw ExprLimits::LimitError(NumberOutOfRange).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace TavorenDrv {

class Decimal {
public:
    static constexpr int kMaxScale = 30;

    Decimal() = default;
    static Decimal FromInt(int64_t v);
    static Decimal FromDouble(double v);
    // [+-]digits[.digits][E[+-]digits] with blanks around; nullopt otherwise.
    static std::optional<Decimal> Parse(std::string_view text);

    Decimal operator+(const Decimal& o) const;
    Decimal operator-(const Decimal& o) const;
    Decimal operator*(const Decimal& o) const;
    Decimal operator-() const;
    int Compare(const Decimal& o) const;

    bool IsZero() const { return m_sDigits.empty(); }
    bool IsNegative() const { return m_bNegative; }
    bool IsInteger() const;
    size_t DigitCount() const { return m_sDigits.size(); }
    double ToDouble() const;
    // Truncated toward zero; saturates outside the 64-bit range.
    int64_t ToInt() const;
    Decimal Truncate() const;
    // Rounded half away from zero to `places` decimal places (negative: tens,
    // hundreds ...).
    Decimal Round(int places) const;
    // Shortest exact text: "-12.5", "3", "0.001".
    std::string ToText() const;

private:
    void Normalize();
    static Decimal WithScale(const Decimal& d, int scale);

    bool m_bNegative = false;
    std::string m_sDigits;  // magnitude digits, no leading zeros; empty for zero
    int m_nScale = 0;
};

}  // namespace TavorenDrv
