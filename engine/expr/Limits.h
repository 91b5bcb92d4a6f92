// The bounds every expression keeps to, so that no text, number or filter can
// make the engine take unbounded memory, time or stack (docs/expressions.md
// lists them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/EngineError.h"

namespace TavorenDrv::ExprLimits {

// Levels of parentheses, call argument lists and subscripts inside each other.
constexpr int kMaxNesting = 200;
// The longest text a literal, a field, a bound name's answer or an operation
// may give.
constexpr size_t kMaxTextBytes = size_t{1} << 20;
// Digits before the decimal point: a number's magnitude stays below 10^309,
// just above the largest double.
constexpr size_t kMaxIntegerDigits = 309;
// The work one evaluation may do (one filter or order value for one row): an
// operator or call costs kNodeWork, each byte of text it gives one unit, a
// product one unit per pair of digits.
constexpr uint64_t kNodeWork = 16;
constexpr uint64_t kWorkBudget = 50'000'000;

// A bound passed inside an operation; the evaluator adds the position of the
// operator or call that passed it before the error leaves the expression.
class LimitError : public EngineError {
public:
    using EngineError::EngineError;
};

}  // namespace TavorenDrv::ExprLimits
