// The driver-string options of an SQLITE file and the option commands of
// Send. A driver string is a list of NAME=VALUE items separated by blanks,
// commas or semicolons, each optionally led by a slash:
//   BUSYTIMEOUT=ms     how long a statement waits for a lock held elsewhere
//   JOURNAL=WAL|DELETE|TRUNCATE|MEMORY
//   SYNCHRONOUS=FULL|NORMAL
//   CODEPAGE=WINDOWS-1252|ISO-8859-1|ISO-8859-15   the page of the file's
//                      record text, for its SQL text
// Names and values are case-insensitive; anything else is InvalidOption.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "record/codecs/CodePage.h"

namespace TavorenDrv {

enum class SqliteJournal : uint8_t { Wal, Delete, Truncate, Memory };
enum class SqliteSync : uint8_t { Full, Normal };

// One option as written: its name and, unless it only asks, its value.
struct SqliteOption {
    enum class Name : uint8_t { BusyTimeout, Journal, Synchronous, CodePage };
    Name eName = Name::BusyTimeout;
    std::optional<std::string> sValue;  // upper case, trimmed

    // Throws EngineError(InvalidOption) for an unknown name.
    static SqliteOption Parse(std::string_view item);
};

struct SqliteOptions {
    static constexpr int32_t kDefaultBusyMs = 5000;

    // What the driver string set; unset options keep the connection's.
    std::optional<int32_t> nBusyMs;
    std::optional<SqliteJournal> eJournal;
    std::optional<SqliteSync> eSync;
    std::optional<Tavoren::Codecs::CodePage> eCodePage;

    // Throws EngineError(InvalidOption) naming the item that is wrong.
    static SqliteOptions Parse(std::string_view driverString);
    // Takes the value of one option (which must carry one).
    void Set(const SqliteOption& option);

    static std::string_view JournalName(SqliteJournal j);
    static std::string_view SyncName(SqliteSync s);
};

}  // namespace TavorenDrv
