/*
 * Maps type names to FieldType values and back through one table, which also supplies the list of
 * names for messages. The order of the table is the order of that list, and a type missing from it
 * is unknown in both directions.
 */
#include "declarations/FieldTypeNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace TavorenDeclarations {

using TavorenCompilerFile::FieldType;

namespace {

// Names stand in upper case because the lookup raises only its argument. The length is spelled
// out, so a new row needs the count raised too.
constexpr std::array<std::pair<std::string_view, FieldType>, 19> kNames = {{
    {"BYTE", FieldType::BYTE},       {"SBYTE", FieldType::SBYTE},
    {"SHORT", FieldType::SHORT},     {"USHORT", FieldType::USHORT},
    {"LONG", FieldType::LONG},       {"ULONG", FieldType::ULONG},
    {"SREAL", FieldType::SREAL},     {"REAL", FieldType::REAL},
    {"BFLOAT4", FieldType::BFLOAT4}, {"BFLOAT8", FieldType::BFLOAT8},
    {"DECIMAL", FieldType::DECIMAL}, {"PDECIMAL", FieldType::PDECIMAL},
    {"STRING", FieldType::STRING},   {"CSTRING", FieldType::CSTRING},
    {"PSTRING", FieldType::PSTRING}, {"DATE", FieldType::DATE},
    {"TIME", FieldType::TIME},       {"DATETIME", FieldType::DATE_TIME},
    {"GROUP", FieldType::GROUP},
}};

}  // namespace

std::optional<FieldType> FieldTypeByName(std::string_view name) {
    std::string upper(name);
    // The cast keeps toupper defined for bytes above 0x7F where char is signed.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto found = std::find_if(kNames.begin(), kNames.end(),
                                    [&](const auto& entry) { return entry.first == upper; });
    if (found == kNames.end()) return std::nullopt;
    return found->second;
}

std::string_view FieldTypeName(FieldType type) {
    const auto found = std::find_if(kNames.begin(), kNames.end(),
                                    [&](const auto& entry) { return entry.second == type; });
    return found == kNames.end() ? std::string_view("?") : found->first;
}

std::string FieldTypeNameList() {
    std::string list;
    for (const auto& [name, type] : kNames) {
        list += (list.empty() ? "" : ", ") + std::string(name);
    }
    return list;
}

}  // namespace TavorenDeclarations
