// The seventeen driver names and the driver behind each. Names compare
// case-insensitively; an empty name is the default driver (SQLITE). A name
// that is one of the seventeen but has no implementation gets a driver that
// answers every request with DriverNotAvailable; any other name is
// InvalidName.
#pragma once

#include <array>
#include <string_view>

#include "engine/driver/Driver.h"

namespace TavorenDrv {

class DriverRegistry {
public:
    static constexpr std::array<std::string_view, 17> kNames = {
        "MEMORY", "SQLITE", "POSTGRESQL", "ASCII",     "BASIC",   "FLATFILE",
        "CSV",    "TSV",    "BINARY",     "INMEMORY",  "DBF",     "ISAM",
        "MDB",    "MYSQL",  "MARIADB",    "SQLSERVER", "FIREBIRD"};
    static constexpr std::string_view kDefault = "SQLITE";

    // Throws EngineError(InvalidName) for a name that is not one of them.
    static IDriver& Find(std::string_view name);
    // Every implemented driver (for engine stop).
    static void ShutdownAll();
};

}  // namespace TavorenDrv
