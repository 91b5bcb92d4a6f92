/*
 * Does decimal arithmetic on strings of digits, so that 0.1 is held without binary rounding. A
 * number is a sign, its digits without leading zeros and a scale, the count of digits after the
 * point: -12.50 is negative, 125 and scale 1. Operations bring operands to one scale where needed,
 * work on bare magnitudes and pass the result to Normalize, which restores that form and enforces
 * the limit on integer digits. Comparison and the integer test depend on that form.
 */
#include "engine/expr/Decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/Text.h"
#include "engine/expr/Limits.h"

namespace TavorenDrv {

namespace {

// Magnitude helpers over digit strings of equal scale.
int CompareMagnitude(const std::string& a, const std::string& b) {
    // Without leading zeros the longer string is the larger number: 9 against 10 is settled by
    // length, where comparing characters would call 9 the larger.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string AddMagnitude(const std::string& a, const std::string& b) {
    std::string r;
    int carry = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int d = carry;
        if (i < a.size()) {
            d += a[a.size() - 1 - i] - '0';
        }
        if (i < b.size()) {
            d += b[b.size() - 1 - i] - '0';
        }
        r.push_back(static_cast<char>('0' + d % 10));
        carry = d / 10;
    }
    std::reverse(r.begin(), r.end());
    return r;
}

// a - b for a >= b.
std::string SubMagnitude(const std::string& a, const std::string& b) {
    std::string r;
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int d = a[a.size() - 1 - i] - '0' - borrow;
        if (i < b.size()) {
            d -= b[b.size() - 1 - i] - '0';
        }
        borrow = d < 0;
        r.push_back(static_cast<char>('0' + (d + 10) % 10));
    }
    std::reverse(r.begin(), r.end());
    return r;
}

std::string MulMagnitude(const std::string& a, const std::string& b) {
    // A product has at most as many digits as both factors together. Column sums are gathered
    // first and carried afterwards: 12 * 34 gives 0, 3, 10, 8 and then 0408.
    std::vector<int> acc(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j) {
            acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
        }
    }
    for (size_t k = acc.size() - 1; k > 0; --k) {
        acc[k - 1] += acc[k] / 10;
        acc[k] %= 10;
    }
    std::string r;
    for (int d : acc) {
        r.push_back(static_cast<char>('0' + d));
    }
    return r;
}

}  // namespace

void Decimal::Normalize() {
    const size_t lead = m_sDigits.find_first_not_of('0');
    if (lead == std::string::npos) {
        m_sDigits.clear();
    } else if (lead > 0) {
        m_sDigits = m_sDigits.substr(lead);
    }
    // Zeros are dropped only after the point: 1200 with scale 2 becomes 12, while 100 with scale 0
    // stays.
    while (m_nScale > 0 && !m_sDigits.empty() && m_sDigits.back() == '0') {
        m_sDigits.pop_back();
        --m_nScale;
    }
    if (m_sDigits.empty()) {
        m_bNegative = false;
        m_nScale = 0;
    }
    // Adding the scale to the limit avoids an unsigned subtraction that would wrap for 0.001,
    // which has one digit and scale 3.
    if (m_sDigits.size() > ExprLimits::kMaxIntegerDigits + static_cast<size_t>(m_nScale)) {
        throw ExprLimits::LimitError(ErrorCode::NumberOutOfRange,
                                     "the number has more than " +
                                         std::to_string(ExprLimits::kMaxIntegerDigits) +
                                         " digits before the point");
    }
}

// `scale` must be at least the scale of `d`, or the count of zeros to append would wrap. The
// result, such as 1500 for 1.5 at scale 3, is left unnormalized.
Decimal Decimal::WithScale(const Decimal& d, int scale) {
    Decimal r = d;
    if (!r.m_sDigits.empty()) {
        r.m_sDigits.append(static_cast<size_t>(scale - d.m_nScale), '0');
    }
    r.m_nScale = scale;
    return r;
}

Decimal Decimal::FromInt(int64_t v) {
    Decimal d;
    d.m_bNegative = v < 0;
    // Negated as unsigned because the magnitude of the smallest int64_t does not fit int64_t.
    uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    d.m_sDigits = m == 0 ? std::string() : std::to_string(m);
    return d;
}

Decimal Decimal::FromDouble(double v) {
    if (!std::isfinite(v)) {
        throw ExprLimits::LimitError(
            ErrorCode::NumberOutOfRange,
            std::isnan(v) ? "the result is not a real number" : "the result is too large");
    }
    return Parse(Text::FormatDouble(v)).value_or(Decimal{});
}

std::optional<Decimal> Decimal::Parse(std::string_view text) {
    std::string_view s = Text::Trim(text);
    Decimal d;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        d.m_bNegative = s[i] == '-';
        ++i;
    }
    bool any = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        d.m_sDigits.push_back(s[i]);
        any = true;
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            d.m_sDigits.push_back(s[i]);
            ++d.m_nScale;
            any = true;
        }
    }
    if (!any) {
        return std::nullopt;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        auto exp = Text::ParseInteger(s.substr(i + 1));
        // The bound keeps the zeros appended below to at most 400. The exponent moves the point:
        // 1.5e3 has digits 15 and scale 1 - 3 = -2, so two zeros are added and the scale becomes
        // 0.
        if (!exp || *exp > 400 || *exp < -400) {
            return std::nullopt;
        }
        i = s.size();
        d.m_nScale -= static_cast<int>(*exp);
        if (d.m_nScale < 0) {
            d.m_sDigits.append(static_cast<size_t>(-d.m_nScale), '0');
            d.m_nScale = 0;
        }
    }
    if (i != s.size()) {
        return std::nullopt;
    }
    // Normalizing first keeps zeros at the end of the fraction from causing a rounding.
    // Well-formed text with too many integer digits throws here instead of answering nullopt.
    d.Normalize();
    if (d.m_nScale > kMaxScale) {
        d = d.Round(kMaxScale);
    }
    return d;
}

Decimal Decimal::operator-() const {
    Decimal r = *this;
    // Zero stays unsigned, since Compare takes differing signs as differing values.
    if (!r.IsZero()) {
        r.m_bNegative = !r.m_bNegative;
    }
    return r;
}

Decimal Decimal::operator+(const Decimal& o) const {
    const int scale = std::max(m_nScale, o.m_nScale);
    Decimal a = WithScale(*this, scale);
    Decimal b = WithScale(o, scale);
    Decimal r;
    r.m_nScale = scale;
    // With differing signs the smaller magnitude is taken from the larger, as SubMagnitude
    // requires, and the larger gives the sign: 5 + -7.25 becomes 725 - 500 = 225, so -2.25.
    if (a.m_bNegative == b.m_bNegative) {
        r.m_sDigits = AddMagnitude(a.m_sDigits, b.m_sDigits);
        r.m_bNegative = a.m_bNegative;
    } else if (CompareMagnitude(a.m_sDigits, b.m_sDigits) >= 0) {
        r.m_sDigits = SubMagnitude(a.m_sDigits, b.m_sDigits);
        r.m_bNegative = a.m_bNegative;
    } else {
        r.m_sDigits = SubMagnitude(b.m_sDigits, a.m_sDigits);
        r.m_bNegative = b.m_bNegative;
    }
    r.Normalize();
    return r;
}

Decimal Decimal::operator-(const Decimal& o) const { return *this + (-o); }

Decimal Decimal::operator*(const Decimal& o) const {
    // Zero has no digits, and for two empty strings the carry loop of MulMagnitude would start
    // from a wrapped index.
    if (IsZero() || o.IsZero()) {
        return {};
    }
    Decimal r;
    r.m_sDigits = MulMagnitude(m_sDigits, o.m_sDigits);
    r.m_nScale = m_nScale + o.m_nScale;
    r.m_bNegative = m_bNegative != o.m_bNegative;
    r.Normalize();
    return r.m_nScale > kMaxScale ? r.Round(kMaxScale) : r;
}

int Decimal::Compare(const Decimal& o) const {
    if (m_bNegative != o.m_bNegative) {
        return m_bNegative ? -1 : 1;
    }
    const int scale = std::max(m_nScale, o.m_nScale);
    int c = CompareMagnitude(WithScale(*this, scale).m_sDigits, WithScale(o, scale).m_sDigits);
    return m_bNegative ? -c : c;
}

bool Decimal::IsInteger() const { return m_nScale == 0; }

// from_chars reads '.' whatever C locale the program has chosen.
double Decimal::ToDouble() const {
    const std::string text = ToText();
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars leaves v unchanged when out of range, so without this a huge number would come
    // back as 0.
    if (ec == std::errc::result_out_of_range) {
        return m_bNegative ? -std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::infinity();
    }
    return v;
}

int64_t Decimal::ToInt() const {
    Decimal t = Truncate();
    // Any 18 digits fit int64_t; a longer number is answered as the limit of its sign.
    if (t.m_sDigits.size() > 18) {
        return t.m_bNegative ? std::numeric_limits<int64_t>::min()
                             : std::numeric_limits<int64_t>::max();
    }
    int64_t v = t.m_sDigits.empty() ? 0 : std::stoll(t.m_sDigits);
    return t.m_bNegative ? -v : v;
}

Decimal Decimal::Truncate() const {
    Decimal r = *this;
    if (r.m_nScale > 0) {
        size_t keep = r.m_sDigits.size() > static_cast<size_t>(r.m_nScale)
                          ? r.m_sDigits.size() - static_cast<size_t>(r.m_nScale)
                          : 0;
        r.m_sDigits.resize(keep);
        r.m_nScale = 0;
        r.Normalize();
    }
    return r;
}

// Rounds half away from zero, as the sign plays no part: 2.345 to 2 places drops the 5 and raises
// 234 to 235, and -2.5 to 0 places gives -3.
Decimal Decimal::Round(int places) const {
    if (m_nScale <= places || IsZero()) {
        return *this;
    }
    // Keep `places` fraction digits; the first dropped digit decides.
    const int drop = m_nScale - places;
    std::string digits = m_sDigits;
    // Padding leaves one digit before the dropped ones: 0.06 to 1 place works on 06 and gives 0.1.
    if (digits.size() < static_cast<size_t>(drop) + 1) {
        digits.insert(0, static_cast<size_t>(drop) + 1 - digits.size(), '0');
    }
    const char first = digits[digits.size() - static_cast<size_t>(drop)];
    digits.resize(digits.size() - static_cast<size_t>(drop));
    if (first >= '5') {
        digits = AddMagnitude(digits, "1");
    }
    Decimal r;
    r.m_bNegative = m_bNegative;
    r.m_sDigits = digits;
    r.m_nScale = places;
    // Negative places round before the point: 157 to -2 becomes 1, then 2, and two zeros make it
    // 200.
    if (places < 0) {
        r.m_sDigits.append(static_cast<size_t>(-places), '0');
        r.m_nScale = 0;
    }
    r.Normalize();
    return r;
}

std::string Decimal::ToText() const {
    if (IsZero()) {
        return "0";
    }
    std::string digits = m_sDigits;
    // Supplies the zeros the digits lack, including one before the point: 5 with scale 2 becomes
    // 005 and reads 0.05.
    if (digits.size() <= static_cast<size_t>(m_nScale)) {
        digits.insert(0, static_cast<size_t>(m_nScale) + 1 - digits.size(), '0');
    }
    std::string r = m_bNegative ? "-" : "";
    r += digits.substr(0, digits.size() - static_cast<size_t>(m_nScale));
    if (m_nScale > 0) {
        r += '.';
        r += digits.substr(digits.size() - static_cast<size_t>(m_nScale));
    }
    return r;
}

}  // namespace TavorenDrv
