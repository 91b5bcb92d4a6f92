// The driver-string options of a POSTGRESQL file and the option commands of
// Send, in the shape every driver string has (engine/driver/DriverString.h):
//   BUSYTIMEOUT=ms          how long a statement waits for a lock another
//                           session holds before it fails (the session's
//                           lock_timeout); 0: not at all
//   CODEPAGE=WINDOWS-1252   the record text's page: the one page this driver
//                           stores, accepted so that a driver string written
//                           for SQLITE says nothing false
// The SQLITE options that are the server's own business (JOURNAL,
// SYNCHRONOUS) and every other name are InvalidOption. Nothing here ever
// reaches the server as text: the one value sent is a number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/driver/DriverString.h"

namespace TavorenDrv {

class PostgresqlOptions {
public:
    static constexpr int32_t kDefaultBusyMs = 5000;

    PostgresqlOptions() = default;
    // Every item must carry a value. Throws EngineError(InvalidOption)
    // naming the item that is wrong.
    static PostgresqlOptions Parse(std::string_view driverString);

    // One option command: an item with a value sets the option, a bare name
    // only asks. Answers the option's value.
    std::string Send(std::string_view command);

    int32_t BusyMs() const { return m_nBusyMs; }

private:
    std::string Take(const DriverString::Item& item);

    int32_t m_nBusyMs = kDefaultBusyMs;
};

}  // namespace TavorenDrv
