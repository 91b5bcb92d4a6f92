/*
 * Builds a name-set entry by upper-casing a copy of the customer's name; the id keeps equal names
 * apart.
 */
#include "ContainerSide.h"

#include <cctype>

namespace TavorenWorkload {

NameEntry NameEntryOf(const Customer& c) {
    NameEntry e;
    e.folded = c.name;
    for (std::size_t i = 0; i < e.folded.length; ++i) {
        // toupper needs a non-negative value, hence the unsigned char.
        e.folded.data[i] =
            static_cast<char>(std::toupper(static_cast<unsigned char>(e.folded.data[i])));
    }
    e.id = c.id;
    return e;
}

}  // namespace TavorenWorkload
