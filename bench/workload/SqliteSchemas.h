// The two schemas the hand-written SQLite side can work on.
//
// Natural: what a C programmer designs for these records: INTEGER PRIMARY
// KEY tables with typed columns (money in integer cents, dates as day
// numbers, times in hundredths), a plain NOCASE index on the name and one
// on the line's customer id.
//
// Driver: the very tables and indexes the SQLITE driver made, copied from
// its database's sqlite_schema: the key indexes on ifnull(column, zero),
// money as SQL numbers, dates and times as ISO texts. The queries
// name the indexed expressions so that SQLite uses those indexes. Measured
// against the library, it shows the driver's own cost apart from its
// schema's.
#pragma once

#include <string>

#include "HandWrittenSqlite.h"

namespace TavorenWorkload {

SqliteSchema NaturalSqliteSchema();
// `driverDatabase` is a database the SQLITE driver made the workload's
// tables in.
SqliteSchema DriverSqliteSchema(const std::string& driverDatabase);

// Throws unless the two databases hold the same column values in the
// customer and line tables (the driver's schema on both sides).
void ExpectSameRows(TavorenBench::RawDatabase& db, const std::string& driverDatabase);

}  // namespace TavorenWorkload
