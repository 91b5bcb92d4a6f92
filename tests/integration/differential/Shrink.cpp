/*
 * Shrinks greedily: runs of half the sequence are tried first, then halves of that down to single
 * operations, and a shortened copy replaces the sequence only if it still fails.
 */
#include "Shrink.h"

namespace TavorenDifferential {

Sequence Shrink(Sequence failing, const std::function<bool(const Sequence&)>& fails, int budget) {
    for (std::size_t chunk = failing.size() / 2; chunk >= 1 && budget > 0; chunk /= 2) {
        // At one size, go on removing until no run of that size can go.
        bool removed = true;
        while (removed && budget > 0) {
            removed = false;
            for (std::size_t start = 0; start < failing.size() && budget > 0;) {
                Sequence shorter = failing;
                const auto first = shorter.begin() + static_cast<std::ptrdiff_t>(start);
                // The last run may be short: with 5 operations and chunk 2, start 4 removes just
                // 1.
                const std::size_t n = std::min(chunk, failing.size() - start);
                shorter.erase(first, first + static_cast<std::ptrdiff_t>(n));
                --budget;
                if (!shorter.empty() && fails(shorter)) {
                    failing = std::move(shorter);
                    removed = true;
                } else {
                    // Only a kept run advances start; after a removal the next operations have
                    // moved to this index.
                    start += chunk;
                }
            }
        }
    }
    return failing;
}

}  // namespace TavorenDifferential
