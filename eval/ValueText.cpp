/*
 * Converts values to text, spelling out NaN and the infinities before Value::ToText sees them.
 */
#include "eval/ValueText.h"

#include <cmath>

namespace Tavoren {

std::string RealText(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    return Value(v).ToText();
}

std::string TextForm(const Value& v) {
    if (const double* d = v.Get<double>()) return RealText(*d);
    // A finite float is not widened: 0.1f as a double is 0.10000000149.
    if (const float* f = v.Get<float>(); f != nullptr && !std::isfinite(*f)) return RealText(*f);
    return v.ToText();
}

}  // namespace Tavoren
