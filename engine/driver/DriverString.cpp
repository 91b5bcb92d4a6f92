/*
 * Cuts a driver string at its separators and turns each piece into an upper-case name and an
 * optional value, beside the piece as written.
 */
#include "engine/driver/DriverString.h"

#include "engine/core/Text.h"

namespace TavorenDrv::DriverString {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }

}  // namespace

// sText views the caller's characters, which must therefore outlive the Item.
Item Split(std::string_view item) {
    Item out;
    out.sText = item;
    std::string_view s = Text::Trim(item);
    if (!s.empty() && s.front() == '/') {
        s.remove_prefix(1);
    }
    const size_t eq = s.find('=');
    out.sName = Text::Upper(Text::Trim(s.substr(0, eq)));
    if (eq != std::string_view::npos) {
        out.sValue = Text::Upper(Text::Trim(s.substr(eq + 1)));
    }
    return out;
}

// Runs of separators yield no empty items: "/a=1,, b" gives A with value 1, then B without a
// value.
std::vector<Item> Items(std::string_view driverString) {
    std::vector<Item> items;
    size_t i = 0;
    while (i < driverString.size()) {
        while (i < driverString.size() && IsSeparator(driverString[i])) {
            ++i;
        }
        size_t end = i;
        while (end < driverString.size() && !IsSeparator(driverString[end])) {
            ++end;
        }
        if (end > i) {
            items.push_back(Split(driverString.substr(i, end - i)));
        }
        i = end;
    }
    return items;
}

}  // namespace TavorenDrv::DriverString
