#include "platform/TavDecimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "platform/Value.h"
#include "platform/ValueConversions.h"
#include "platform/WideUnsigned.h"

namespace Tavoren {

namespace {

// A decimal number while it is worked on: exact, as wide as it needs.
struct Exact {
    WideUnsigned magnitude;
    bool negative = false;
    int scale = 0;
};

// Rounding half away from zero looks at the first dropped digit only, so
// fraction digits past this many never change a result.
constexpr int kFractionDigitsKept = TavDecimal::kMaxScale + 1;

int DigitCount(const Exact& e) { return e.magnitude.DigitCount(); }

int IntegerDigits(const Exact& e) { return std::max(0, DigitCount(e) - e.scale); }

void DivideByPowerOfTen(WideUnsigned& v, int k) {
    for (; k >= 9; k -= 9) v.DivideSmall(1000000000U);
    if (k > 0) v.DivideSmall(static_cast<std::uint32_t>(WideUnsigned::PowerOfTen(k).Word(0)));
}

// Drops `count` fraction digits, rounding half away from zero.
void RoundOff(Exact& e, int count) {
    if (count <= 0) return;
    DivideByPowerOfTen(e.magnitude, count - 1);
    if (e.magnitude.DivideSmall(10) >= 5) e.magnitude.AddSmall(1);
    e.scale -= count;
    if (e.magnitude.IsZero()) e.negative = false;
}

void Rescale(Exact& e, int scale) {
    if (scale < e.scale) {
        RoundOff(e, e.scale - scale);
    } else if (scale > e.scale) {
        e.magnitude = e.magnitude * WideUnsigned::PowerOfTen(scale - e.scale);
        e.scale = scale;
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void AppendDigit(WideUnsigned& v, char c) {
    v.MultiplySmall(10);
    v.AddSmall(static_cast<std::uint32_t>(c - '0'));
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// "[+|-]digits[.digits]", ".digits" and "digits." too, blanks around allowed.
Exact ParseExact(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    Exact e;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        e.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const auto point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    const auto allDigits = [](std::string_view p) {
        return std::all_of(p.begin(), p.end(), IsDigit);
    };
    if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction)) {
        throw std::invalid_argument("not a decimal number: \"" + std::string(text) + "\"");
    }
    const std::string_view significant =
        whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
    if (significant.size() > static_cast<std::size_t>(TavDecimal::kMaxDigits)) {
        throw std::out_of_range("decimal number has more than 31 integer digits");
    }
    for (char c : significant) AppendDigit(e.magnitude, c);
    for (char c : fraction.substr(0, kFractionDigitsKept)) AppendDigit(e.magnitude, c);
    e.scale =
        static_cast<int>(std::min(fraction.size(), static_cast<std::size_t>(kFractionDigitsKept)));
    if (e.magnitude.IsZero()) e.negative = false;
    return e;
}

Exact FromInt64(std::int64_t n) {
    Exact e;
    e.negative = n < 0;
    // Negating through unsigned keeps the minimum exact.
    const std::uint64_t magnitude =
        e.negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    e.magnitude = WideUnsigned(magnitude);
    return e;
}

Exact ToExact(const TavDecimal& d) {
    Exact e;
    const Int128 u = d.Unscaled();
    e.negative = u.IsNegative();
    const Int128 magnitude = e.negative ? -u : u;
    e.magnitude =
        WideUnsigned::FromWords(static_cast<std::uint64_t>(magnitude.High()), magnitude.Low());
    e.scale = d.Scale();
    return e;
}

Int128 ToInt128(const Exact& e) {
    const Int128 magnitude =
        Int128::FromParts(static_cast<std::int64_t>(e.magnitude.Word(1)), e.magnitude.Word(0));
    return e.negative ? -magnitude : magnitude;
}

// Brings an exact number to the decimal's limits. A scale of -1 takes the
// number's own places, as many as 31 digits leave room for; a length of -1
// takes the digits the number needs.
TavDecimal FromExact(Exact e, std::int32_t length, std::int32_t scale) {
    const bool scaleFromNumber = scale == -1;
    if (scaleFromNumber) {
        // Chosen before rounding, so the number is rounded once only.
        scale = std::min({e.scale, TavDecimal::kMaxScale,
                          std::max(0, TavDecimal::kMaxDigits - IntegerDigits(e))});
    }
    if (scale < 0 || scale > TavDecimal::kMaxScale)
        throw std::invalid_argument("decimal scale out of range");
    Rescale(e, scale);
    // A carry (9.99 -> 10.0) may ask for one digit more; the digit given up
    // is then a zero, so nothing is rounded twice.
    while (scaleFromNumber && e.scale > 0 && DigitCount(e) > TavDecimal::kMaxDigits) RoundOff(e, 1);
    if (DigitCount(e) > TavDecimal::kMaxDigits)
        throw std::out_of_range("decimal value needs more than 31 digits");
    if (length == -1) length = std::max({DigitCount(e), e.scale, 1});
    return TavDecimal::FromUnscaled(ToInt128(e), length, e.scale);
}

// 10^n for n = 0..38, the powers below 2^128.
constexpr int kLargestPower = 38;
constexpr std::array<Int128, kLargestPower + 1> kPowersOfTen = [] {
    std::array<Int128, kLargestPower + 1> t{};
    Int128 p(1);
    for (Int128& entry : t) {
        entry = p;
        p = Int128::MultiplyAdd(p.Low(), 10, 0) +
            Int128::FromParts(static_cast<std::int64_t>(static_cast<std::uint64_t>(p.High()) * 10),
                              0);
    }
    return t;
}();

// Whether the value has at most `digits` digits (1 <= digits <= 38). The
// minimum's negation wraps to itself; read as unsigned it is still the
// right magnitude.
bool FitsDigits(const Int128& unscaled, int digits) {
    const Int128 magnitude = unscaled.IsNegative() ? -unscaled : unscaled;
    const Int128& limit = kPowersOfTen[static_cast<std::size_t>(digits)];
    const auto high = static_cast<std::uint64_t>(magnitude.High());
    const auto limitHigh = static_cast<std::uint64_t>(limit.High());
    return high != limitHigh ? high < limitHigh : magnitude.Low() < limit.Low();
}

// A value that does not fit its declaration names the limit it passed:
// past the 31 digits of every decimal the first, otherwise the
// declaration's own. Out of line, so that assignments build no texts on
// their way.
[[noreturn, gnu::cold, gnu::noinline]] void ThrowTooManyDigits(const Int128& unscaled, int length,
                                                               int scale) {
    const int limit =
        FitsDigits(unscaled, TavDecimal::kMaxDigits) ? length : TavDecimal::kMaxDigits;
    throw std::out_of_range("decimal value needs more than " + std::to_string(limit - scale) +
                            " integer digits");
}

bool TrailingZero(const WideUnsigned& v) {
    WideUnsigned copy = v;
    return copy.DivideSmall(10) == 0;
}

}  // namespace

TavDecimal::TavDecimal() = default;

TavDecimal::TavDecimal(std::int32_t length, std::int32_t scale, std::string_view number)
    : TavDecimal(FromExact(ParseExact(number), length, scale)) {}

TavDecimal::TavDecimal(std::int32_t length, std::int32_t scale, std::int64_t number)
    : TavDecimal(FromExact(FromInt64(number), length, scale)) {}

TavDecimal TavDecimal::FromUnscaled(Int128 unscaled, std::int32_t length, std::int32_t scale) {
    if (length < 1 || length > kMaxDigits || scale < 0 || scale > std::min(kMaxScale, length)) {
        throw std::invalid_argument("decimal length " + std::to_string(length) + " and scale " +
                                    std::to_string(scale) + " are not a valid declaration");
    }
    if (!FitsDigits(unscaled, length)) {
        throw std::out_of_range("decimal value needs more than " + std::to_string(length - scale) +
                                " integer digits");
    }
    TavDecimal d;
    d.m_unscaled = unscaled;
    d.m_length = length;
    d.m_scale = scale;
    return d;
}

TavDecimal TavDecimal::FromDouble(double v, std::int32_t length, std::int32_t scale) {
    if (!std::isfinite(v)) throw std::invalid_argument("not a finite number");
    // The shortest text that reads back as v: 2.675 becomes 2.68 at two
    // places, as the program wrote it, not 2.67 as its binary neighbour
    // would round.
    std::array<char, 400> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
    return FromExact(
        ParseExact(std::string_view(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()))),
        length, scale);
}

// The runtime's rounding rule: half away from zero to the declared places.
// A number whose integer part does not fit is refused rather than stored as
// a silently different number.
void TavDecimal::Assign(const TavDecimal& other) {
    // At the same scale nothing is rounded, and what remains of the general
    // way are its two digit limits, in its order: record fields and copies
    // between variables of one declaration take this way.
    if (other.m_scale == m_scale) {
        if (!FitsDigits(other.m_unscaled, m_length)) {
            ThrowTooManyDigits(other.m_unscaled, m_length, m_scale);
        }
        m_unscaled = other.m_unscaled;
        return;
    }
    m_unscaled = FromExact(ToExact(other), m_length, m_scale).m_unscaled;
}

void TavDecimal::AssignUnscaled(Int128 unscaled) {
    if (!FitsDigits(unscaled, m_length)) {
        ThrowTooManyDigits(unscaled, m_length, m_scale);
    }
    // Word by word: GCC copies the whole parameter by reloading its two words,
    // just spilled, as one 16-byte load, which stalls on the pending stores.
    m_unscaled = Int128::FromParts(unscaled.High(), unscaled.Low());
}

std::string TavDecimal::ToString() const {
    const bool negative = m_unscaled.IsNegative();
    std::string digits = ToExact(*this).magnitude.ToString();
    if (m_scale > 0) {
        const auto width = static_cast<std::size_t>(m_scale) + 1;
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(m_scale), 1, '.');
    }
    return negative ? "-" + digits : digits;
}

double TavDecimal::ToDouble() const {
    const std::string text = ToString();
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

TavDecimal TavDecimal::operator+(const TavDecimal& o) const {
    Exact a = ToExact(*this);
    Exact b = ToExact(o);
    const int scale = std::max(a.scale, b.scale);
    Rescale(a, scale);
    Rescale(b, scale);
    Exact sum;
    sum.scale = scale;
    if (a.negative == b.negative) {
        sum.magnitude = a.magnitude;
        sum.magnitude += b.magnitude;
        sum.negative = a.negative;
    } else {
        const bool aLarger = a.magnitude >= b.magnitude;
        sum.magnitude = aLarger ? a.magnitude : b.magnitude;
        sum.magnitude -= aLarger ? b.magnitude : a.magnitude;
        sum.negative = (aLarger ? a.negative : b.negative) && !sum.magnitude.IsZero();
    }
    if (IntegerDigits(sum) > kMaxDigits)
        throw std::out_of_range("decimal sum needs more than 31 digits");
    return FromExact(sum, -1, -1);
}

TavDecimal TavDecimal::operator-(const TavDecimal& o) const { return *this + (-o); }

TavDecimal TavDecimal::operator*(const TavDecimal& o) const {
    const Exact a = ToExact(*this);
    const Exact b = ToExact(o);
    Exact product;
    product.magnitude = a.magnitude * b.magnitude;
    product.negative = a.negative != b.negative && !product.magnitude.IsZero();
    product.scale = a.scale + b.scale;
    if (IntegerDigits(product) > kMaxDigits)
        throw std::out_of_range("decimal product needs more than 31 digits");
    return FromExact(product, -1, -1);
}

TavDecimal TavDecimal::operator/(const TavDecimal& o) const {
    if (o.IsZero()) throw std::domain_error("decimal division by zero");
    const Exact a = ToExact(*this);
    const Exact b = ToExact(o);
    // |a| / |b| with `places` fraction digits, cut.
    const auto divide = [&](int places) {
        WideUnsigned numerator = a.magnitude;
        WideUnsigned denominator = b.magnitude;
        const int shift = places + b.scale - a.scale;
        if (shift >= 0) {
            numerator = numerator * WideUnsigned::PowerOfTen(shift);
        } else {
            denominator = denominator * WideUnsigned::PowerOfTen(-shift);
        }
        return std::pair{WideUnsigned::DivMod(numerator, denominator), denominator};
    };
    int places = kMaxScale;
    auto [result, denominator] = divide(places);
    const int digits = result.quotient.DigitCount();
    if (digits > kMaxDigits) {
        places -= digits - kMaxDigits;
        if (places < 0) throw std::out_of_range("decimal quotient needs more than 31 digits");
        std::tie(result, denominator) = divide(places);
    }
    Exact q;
    q.magnitude = result.quotient;
    WideUnsigned twice = result.remainder;
    twice += result.remainder;
    if (twice >= denominator) q.magnitude.AddSmall(1);
    q.negative = a.negative != b.negative && !q.magnitude.IsZero();
    q.scale = places;
    // Zeros the division made up are given back, down to the places the
    // operands imply (3.00 / 1 stays 3.00, 1 / 4 is 0.25).
    const int preferred = std::max(0, a.scale - b.scale);
    while (q.scale > preferred && TrailingZero(q.magnitude)) {
        q.magnitude.DivideSmall(10);
        --q.scale;
    }
    return FromExact(q, -1, -1);
}

TavDecimal TavDecimal::operator-() const {
    TavDecimal r = *this;
    r.m_unscaled = -m_unscaled;
    return r;
}

std::strong_ordering TavDecimal::operator<=>(const TavDecimal& o) const {
    if (m_scale == o.m_scale) return m_unscaled <=> o.m_unscaled;
    const bool negative = m_unscaled.IsNegative();
    if (negative != o.m_unscaled.IsNegative())
        return negative ? std::strong_ordering::less : std::strong_ordering::greater;
    Exact a = ToExact(*this);
    Exact b = ToExact(o);
    const int scale = std::max(a.scale, b.scale);
    Rescale(a, scale);
    Rescale(b, scale);
    return negative ? b.magnitude <=> a.magnitude : a.magnitude <=> b.magnitude;
}

bool TavDecimal::operator==(const TavDecimal& o) const {
    return (*this <=> o) == std::strong_ordering::equal;
}

Value TavDecimal::GetValue() const { return Value(*this); }

void TavDecimal::SetValue(const Value& v) {
    const auto d = ValueConversions::ToDecimal(v);
    if (!d) return;
    try {
        Assign(*d);
    } catch (const std::out_of_range&) {
        // Too large for this declaration: the variable keeps its value.
    }
}

}  // namespace Tavoren
