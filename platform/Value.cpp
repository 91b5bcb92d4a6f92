/*
 * Produces the text form of a Value by visiting the kind it holds. Floating-point numbers go
 * through FormatGeneral, which takes rounded digits and an exponent from std::to_chars and lays
 * them out itself, and DateTime goes through FormatDateTime. Strings and decimals supply their own
 * text.
 */
#include "platform/Value.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <type_traits>

namespace Tavoren {

namespace {

// The general format with 15 significant digits, as C's "%.15G" writes it:
// trailing zeros dropped, exponent form below 1E-04 and from 1E+15 on.
std::string FormatGeneral(double v) {
    // NaN and infinities leave first, since the code below expects digits and an exponent.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    constexpr int kSignificant = 15;
    std::array<char, 64> buf{};
    // One digit before the point and 14 after make 15. Rounding happens here, so the exponent
    // already reflects a carry such as 9.99... becoming 1.0 of the next power.
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v,
                                   std::chars_format::scientific, kSignificant - 1);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    const bool negative = sci.front() == '-';
    const auto e = sci.find('e');
    std::string digits;
    // Collects the digits without sign or point: 1234.5 arrives as 1.23450000000000e+03 and leaves
    // digits "12345", once trailing zeros are dropped, with exponent 3.
    for (char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') digits.push_back(c);
    }
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    const char point = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent >= kSignificant) {
        out += digits[0];
        if (digits.size() > 1) {
            out += point;
            out.append(digits, 1);
        }
        std::array<char, 16> exp{};
        std::snprintf(exp.data(), exp.size(), "E%c%02d", exponent < 0 ? '-' : '+',
                      std::abs(exponent));
        return out + exp.data();
    }
    // For 0.00123 the exponent is -3, so two zeros go between the point and "123".
    if (exponent < 0) {
        out += '0';
        out += point;
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        return out + digits;
    }
    const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
    // 1500 has digits "15" and four whole places, so two zeros are added back and no point is
    // written.
    if (digits.size() <= wholeDigits)
        return out + digits + std::string(wholeDigits - digits.size(), '0');
    return out + digits.substr(0, wholeDigits) + point + digits.substr(wholeDigits);
}

// Zero-padded to fixed widths, with the milliseconds written even when zero.
std::string FormatDateTime(const DateTime& dt) {
    std::array<char, 64> buf{};
    std::snprintf(buf.data(), buf.size(), "%04d-%02d-%02d %02d:%02d:%02d.%03d", dt.year, dt.month,
                  dt.day, dt.hour, dt.minute, dt.second, dt.millisecond);
    return buf.data();
}

}  // namespace

std::string Value::ToText() const {
    return std::visit(
        [](const auto& x) -> std::string {
            using X = std::decay_t<decltype(x)>;
            // Must precede the integral branch, because bool is an integral type too and would
            // print as 1 or 0.
            if constexpr (std::is_same_v<X, bool>) {
                return x ? "True" : "False";
            } else if constexpr (std::is_integral_v<X>) {
                return std::to_string(x);
            } else if constexpr (std::is_floating_point_v<X>) {
                // A float is widened before formatting, so 0.1f shows as 0.100000001490116.
                return FormatGeneral(static_cast<double>(x));
            } else if constexpr (std::is_same_v<X, std::string>) {
                return x;
            } else if constexpr (std::is_same_v<X, TavString> || std::is_same_v<X, TavDecimal>) {
                return x.ToString();
            } else if constexpr (std::is_same_v<X, TavDate>) {
                return std::to_string(x.Serial());
            } else if constexpr (std::is_same_v<X, TavTime>) {
                return std::to_string(x.Hundredths());
            } else if constexpr (std::is_same_v<X, DateTime>) {
                return FormatDateTime(x);
            } else {
                return {};
            }
        },
        m_v);
}

}  // namespace Tavoren
