// An exact decimal: up to 31 digits, up to 30 of them after the point. A
// declared length (digits) and scale travel with the value, as a DECIMAL(l,s)
// field has them.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "ITavReference.h"
#include "Int128.h"

namespace Tavoren {

class TavDecimal : public ITavReference {
public:
    static constexpr int kMaxDigits = 31;
    static constexpr int kMaxScale = 30;

    // Zero, length 31, scale 0.
    TavDecimal();
    // The text is "[+|-]digits[.digits]" (".5" and "5." too, blanks around
    // allowed). Scale -1 takes the text's places, rounded to as many as 31
    // digits leave room for (at most 30); length -1 takes the digits the
    // value needs (leading zeros do not count), at least 1 and at least the
    // scale. Otherwise the number is assigned as by Assign. Throws
    // std::invalid_argument for text that is not a number or an impossible
    // declaration, std::out_of_range when the number does not fit.
    TavDecimal(std::int32_t length, std::int32_t scale, std::string_view number);
    TavDecimal(std::int32_t length, std::int32_t scale, std::int64_t number);
    explicit TavDecimal(std::string_view number) : TavDecimal(-1, -1, number) {}
    // From the shortest text that reads back as v, then as the text
    // constructor. Throws std::invalid_argument for NaN and infinities.
    static TavDecimal FromDouble(double v, std::int32_t length = kMaxDigits,
                                 std::int32_t scale = 10);
    // The value unscaled / 10^scale. Throws std::invalid_argument unless
    // 1 <= length <= 31 and 0 <= scale <= min(30, length), and
    // std::out_of_range when the value has more than `length` digits.
    static TavDecimal FromUnscaled(Int128 unscaled, std::int32_t length, std::int32_t scale);

    // Byte size of its stored field: length / 2 + 1.
    std::int32_t TavSize() const { return m_length / 2 + 1; }
    std::int32_t Length() const { return m_length; }
    std::int32_t Scale() const { return m_scale; }

    // Takes the other's value, keeping this one's length and scale. Rounds
    // half away from zero to Scale(); throws std::out_of_range when the
    // integer part needs more than Length() - Scale() digits (nothing changes).
    void Assign(const TavDecimal& other);
    // Takes unscaled / 10^Scale() as Assign(FromUnscaled(unscaled, 31,
    // Scale())) would, with the same exceptions, without the intermediate.
    void AssignUnscaled(Int128 unscaled);

    // Optional "-", at least one integer digit, then "." and exactly Scale()
    // digits when Scale() > 0. Zero never carries a sign.
    std::string ToString() const;
    double ToDouble() const;
    // The value times 10^Scale().
    Int128 Unscaled() const { return m_unscaled; }
    bool IsZero() const { return m_unscaled == 0; }

    // Exact arithmetic; results take the length and scale they need, capped
    // at 31 digits and 30 places: places that do not fit are rounded off
    // (half away from zero, once). A quotient keeps 30 places at most and
    // gives back zeros down to the dividend's places minus the divisor's.
    // Throws std::out_of_range when the integer part needs more than 31
    // digits.
    TavDecimal operator+(const TavDecimal& o) const;
    TavDecimal operator-(const TavDecimal& o) const;
    TavDecimal operator*(const TavDecimal& o) const;
    TavDecimal operator/(const TavDecimal& o) const;  // throws std::domain_error on zero
    TavDecimal operator-() const;
    std::strong_ordering operator<=>(const TavDecimal& o) const;
    bool operator==(const TavDecimal& o) const;

    Value GetValue() const override;
    // Assigns a number, a number's text or another decimal as Assign does;
    // a value that is no number, or does not fit, leaves this one unchanged.
    void SetValue(const Value& v) override;
    const std::type_info& RefType() const override { return typeid(TavDecimal); }

private:
    Int128 m_unscaled;
    std::int32_t m_length = kMaxDigits;
    std::int32_t m_scale = 0;
};

}  // namespace Tavoren
