// The two collations the driver registers on every connection and names in
// its key indexes, so that SQLite orders keys as the engine does:
//   TAV_DECIMAL  decimal texts by numeric value ("9.50" < "10.00"; "1.5" and
//                "1.50" are equal), for DECIMAL columns kept as TEXT;
//   TAV_NOCASE   texts without regard to case (ISO 8859-1 letters included)
//                and with trailing blanks ignored, for NOCASE keys.
// Another program that opens the database without them can read every table
// but cannot write rows into those indexes.
#pragma once

#include <string_view>

struct sqlite3;

namespace TavorenDrv::SqliteCollations {

inline constexpr std::string_view kDecimal = "TAV_DECIMAL";
inline constexpr std::string_view kNoCase = "TAV_NOCASE";

// Negative, zero or positive as a sorts before, with or after b. Both are
// total orders over any bytes, as an index needs: texts that are not numbers
// sort after the number their leading part reads as.
int CompareDecimal(std::string_view a, std::string_view b);
int CompareNoCase(std::string_view a, std::string_view b);

// Throws EngineError(DriverFailure) when SQLite refuses them.
void Register(sqlite3* db);

}  // namespace TavorenDrv::SqliteCollations
