// The command line of the order-entry program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace OrderEntry {

struct Options {
    // Orders to enter; customers and order lines scale with it.
    std::int32_t rows = 2000;
    // The driver every file is declared with.
    std::string driver = "SQLITE";
    // The OWNER of every file: for SQLITE the database file. Other drivers
    // may need a connection text here, which can hold a password, so the
    // program shows it only for SQLITE.
    std::string database = "order_entry.db";
    bool help = false;

    // The database file the run leaves for the sqlite3 client to look at:
    // none for another driver, nor for SQLITE's private ":memory:" database.
    std::optional<std::string> DatabaseFile() const;
};

// Throws std::invalid_argument with a message that names the bad argument.
Options ParseOptions(std::span<const char* const> args);

std::string Usage(const std::string& program);

}  // namespace OrderEntry
