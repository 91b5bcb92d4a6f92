#include "Subject.h"

namespace TavorenDifferential {

// A later driver takes part with one more line; one that keeps only record
// order (ASCII, BASIC) says so in its capabilities, and the sequences keep to
// what all of them can do.
const std::vector<DriverProfile>& Drivers() {
    static const std::vector<DriverProfile> drivers = {
        {"MEMORY", NoOwner, {}},
#ifdef TAVOREN_TEST_SQLITE
        {"SQLITE", DatabaseFile, {}},
#endif
#ifdef TAVOREN_TEST_POSTGRESQL
        {"POSTGRESQL", TestServer, {}},
#endif
    };
    return drivers;
}

}  // namespace TavorenDifferential
