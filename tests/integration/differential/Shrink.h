// Shrinking a failing sequence: drops ever smaller runs of operations as
// long as what is left still fails, so a report shows only the operations
// the fault needs.
#pragma once

#include <functional>
#include <vector>

#include "Operation.h"

namespace TavorenDifferential {

using Sequence = std::vector<Operation>;

// The shortest sequence found that `fails`, which holds for `failing`.
// Calls `fails` at most `budget` times.
Sequence Shrink(Sequence failing, const std::function<bool(const Sequence&)>& fails, int budget);

}  // namespace TavorenDifferential
