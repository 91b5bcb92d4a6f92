/*
 * Maps a driver name to a driver object. Find normalises the name and checks it against the known
 * list, then prefers a driver built into this program and falls back to a placeholder. Which
 * drivers are built in is settled by the preprocessor, through the macros defined here.
 * ShutdownAll visits the built-in ones and leaves placeholders alone.
 */
#include "engine/drivers/DriverRegistry.h"

#include <deque>
#include <mutex>

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"
#include "engine/drivers/memory/MemoryDriver.h"
#include "engine/drivers/unavailable/UnavailableDriver.h"

#if defined(TAVOREN_DRIVER_FOLDER_SQLITE) && __has_include("engine/drivers/sqlite/SqliteDriver.h")
#include "engine/drivers/sqlite/SqliteDriver.h"
// Defined only if the build names the driver's folder and its header can be found; the include and
// the branch in Implemented depend on it together.
#define TAVOREN_HAS_SQLITE 1
#endif
#if defined(TAVOREN_DRIVER_FOLDER_POSTGRESQL) && \
    __has_include("engine/drivers/postgresql/PostgresqlDriver.h")
#include "engine/drivers/postgresql/PostgresqlDriver.h"
#define TAVOREN_HAS_POSTGRESQL 1
#endif
#if defined(TAVOREN_DRIVER_FOLDER_ASCII) && __has_include("engine/drivers/ascii/AsciiDriver.h")
#include "engine/drivers/ascii/AsciiDriver.h"
#define TAVOREN_HAS_ASCII 1
#endif
#if defined(TAVOREN_DRIVER_FOLDER_BASIC) && __has_include("engine/drivers/basic/BasicDriver.h")
#include "engine/drivers/basic/BasicDriver.h"
#define TAVOREN_HAS_BASIC 1
#endif

namespace TavorenDrv {

namespace {

// Compares exactly, so the name must already be in upper case.
IDriver* Implemented(std::string_view name) {
    if (name == "MEMORY") {
        return &MemoryDriver::Instance();
    }
#ifdef TAVOREN_HAS_SQLITE
    if (name == "SQLITE") {
        return &SqliteDriver::Instance();
    }
#endif
#ifdef TAVOREN_HAS_POSTGRESQL
    if (name == "POSTGRESQL") {
        return &PostgresqlDriver::Instance();
    }
#endif
#ifdef TAVOREN_HAS_ASCII
    if (name == "ASCII") {
        return &AsciiDriver::Instance();
    }
#endif
#ifdef TAVOREN_HAS_BASIC
    if (name == "BASIC") {
        return &BasicDriver::Instance();
    }
#endif
    return nullptr;
}

IDriver& Unavailable(std::string_view name) {
    static std::mutex mutex;
    // A deque keeps references to its elements valid when emplace_back grows it; a vector could
    // move the drivers and leave earlier callers with dangling references. The mutex covers both
    // search and insertion, so a name gets one object.
    static std::deque<UnavailableDriver> drivers;
    std::lock_guard<std::mutex> lock(mutex);
    for (UnavailableDriver& d : drivers) {
        if (d.Name() == name) {
            return d;
        }
    }
    return drivers.emplace_back(name);
}

}  // namespace

IDriver& DriverRegistry::Find(std::string_view name) {
    const std::string upper = Text::Upper(Text::Trim(name));
    // The view points into `upper`, which outlives it. For example, " csv " becomes CSV, is a
    // known name, has no branch in Implemented and ends in Unavailable.
    const std::string_view wanted = upper.empty() ? kDefault : std::string_view(upper);
    for (std::string_view known : kNames) {
        if (known == wanted) {
            if (IDriver* d = Implemented(known)) {
                return *d;
            }
            return Unavailable(known);
        }
    }
    throw EngineError(ErrorCode::InvalidName, "unknown driver " + upper);
}

void DriverRegistry::ShutdownAll() {
    for (std::string_view known : kNames) {
        if (IDriver* d = Implemented(known)) {
            d->Shutdown();
        }
    }
}

}  // namespace TavorenDrv
