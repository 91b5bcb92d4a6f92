// The shape every driver string and option command shares: items separated
// by blanks, tabs, commas or semicolons, each `NAME=VALUE` or a bare `NAME`,
// optionally led by a slash ("/BUSYTIMEOUT=5000 JOURNAL=WAL"). Names and
// values are case-insensitive; what the names mean is each driver's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TavorenDrv::DriverString {

struct Item {
    std::string_view sText;             // as written, for error texts
    std::string sName;                  // upper case, trimmed, without the slash
    std::optional<std::string> sValue;  // upper case, trimmed; none without '='
};

// One item's name and value.
Item Split(std::string_view item);
// Every item of a driver string, in order.
std::vector<Item> Items(std::string_view driverString);

}  // namespace TavorenDrv::DriverString
