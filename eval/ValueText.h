// The text forms the engine receives for bound values and function results.
#pragma once

#include <string>

#include "platform/Value.h"

namespace Tavoren {

// At most 15 significant digits in general notation with the current
// locale's decimal separator (0.5, 1E+20, 1E-05). Values that are not finite
// have no such form; the engine's expression language reads "NaN",
// "Infinity" and "-Infinity" instead.
std::string RealText(double v);

// The value's text form (Value::ToText), with floating-point values through
// RealText so that variables and function results read alike.
std::string TextForm(const Value& v);

}  // namespace Tavoren
