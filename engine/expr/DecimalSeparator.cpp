/*
 * Holds the process-wide character in an atomic, so threads may read it while another one sets it.
 */
#include "engine/expr/DecimalSeparator.h"

#include <atomic>

namespace TavorenDrv::DecimalSeparator {

namespace {

std::atomic<char> g_separator{'.'};

}  // namespace

char Get() { return g_separator.load(std::memory_order_relaxed); }

void Set(char c) { g_separator.store(c, std::memory_order_relaxed); }

}  // namespace TavorenDrv::DecimalSeparator
