/*
 * Derives a customer record from its id alone and checks a record buffer against it. FillFor
 * writes the fields and notes, and Inconsistency computes them again to compare. A change to a
 * formula therefore alters both sides together.
 */
#include "SqliteRows.h"

#include <cstdio>
#include <sstream>

namespace TavorenSqlite {

CustomerRow RowFor(std::int32_t id) {
    CustomerRow row;
    row.id = id;
    char name[24];
    std::snprintf(name, sizeof name, "%s%07d", id % 2 == 0 ? "Cust" : "cUST", id);
    row.name = name;
    row.city = id % 10 == 0 ? std::string() : "City" + std::to_string(id % 13);
    // Widened before multiplying, as id * 7919 passes 32 bits from about 271,000. Id 3 gives 23757
    // cents, "237.57".
    const std::int64_t cents = static_cast<std::int64_t>(id) * 7919 % 10000000;
    char balance[32];
    std::snprintf(balance, sizeof balance, "%lld.%02lld", static_cast<long long>(cents / 100),
                  static_cast<long long>(cents % 100));
    row.balance = balance;
    row.since = 70000 + id % 20000;
    return row;
}

std::string NotesFor(std::int32_t id) {
    // Long enough that a record torn between its columns would show.
    return "notes of customer " + std::to_string(id) + " / " + std::to_string(id * 31 % 977);
}

std::int32_t IdAt(std::int32_t i, std::int32_t n) {
    // With n = 2000, i = 1 gives 1920 and i = 2 gives 1839.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(i) * 7919 % n) + 1;
}

void FillFor(CustomerFile& file, std::int32_t id) {
    TavorenSuite::Fill(file, RowFor(id));
    file.Notes.AssignString(NotesFor(id));
}

std::string Inconsistency(const CustomerFile& file) {
    const CustomerRow got = TavorenSuite::Read(file);
    // The expected row uses the id found in the buffer, so a caller wanting a particular record
    // must compare the id itself.
    const CustomerRow want = RowFor(got.id);
    std::ostringstream out;
    if (!(got == want)) out << "fields " << got << ", expected " << want;
    const std::string notes = TavorenSuite::Trimmed(file.Notes);
    if (notes != NotesFor(got.id)) out << " notes '" << notes << "'";
    return out.str();
}

}  // namespace TavorenSqlite
