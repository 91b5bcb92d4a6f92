// The two schemas the hand-written POSTGRESQL side can work on.
//
// Natural: what a C programmer designs for these records: an integer
// primary key, NOT NULL typed columns (money in bigint cents, a date, a
// time), an index on lower(name) for the case-insensitive key and one on the
// line's (customer_id, id).
//
// Driver: the very tables and indexes the POSTGRESQL driver made, copied
// from the server's catalog with CREATE TABLE ... (LIKE ... INCLUDING ALL):
// the identity record pointer as primary key, the key indexes on the plain
// columns, the NOCASE key's translate() expression, money as numeric(p,s),
// nullable columns and the row version and null map beside the fields.
// Measured against the library, it shows the driver's own cost apart from
// its schema's.
#pragma once

#include <string>

#include "HandWrittenPostgres.h"

namespace TavorenWorkload {

// Every table name starts with `prefix`.
PostgresSchema NaturalPostgresSchema(const std::string& prefix);
// `driverPrefix` starts the names of the tables the driver made the
// workload's files in, on the same server.
PostgresSchema DriverPostgresSchema(const std::string& prefix, const std::string& driverPrefix);

// Throws unless the side's customer and line tables hold, column for
// column (the hidden ones included), the rows of the driver's.
void ExpectSameRows(HandWrittenPostgres& side, const std::string& prefix,
                    const std::string& driverPrefix);

}  // namespace TavorenWorkload
