/*
 * Computes customer rows from a record number and moves them into and out of a file's record
 * buffer. AddCustomers stores generated rows through Fill, and a test compares what Read gives
 * back with the same MakeCustomer call, so both sides must use the same n: the id depends on it.
 * Whether a file call succeeded is read from ErrData right after it, before the next call can
 * change it.
 */
#include "CustomerData.h"

#include <cstdio>
#include <ostream>

#include "platform/ErrData.h"

namespace TavorenSuite {

using Tavoren::ErrData;
using Tavoren::TavDate;
using Tavoren::TavDecimal;

CustomerRow MakeCustomer(int i, int n) {
    CustomerRow row;
    // 7919 is prime, so for any n it does not divide, i -> id is a
    // permutation of 1..n; 37 and 1000 are coprime, so names are unique for
    // n <= 1000.
    row.id = static_cast<std::int32_t>((static_cast<std::int64_t>(i) * 7919) % n) + 1;
    char name[16];
    std::snprintf(name, sizeof name, "%s%04d", i % 2 == 0 ? "N" : "n", (i * 37) % 1000);
    row.name = name;
    row.city = i % 10 == 0 ? std::string() : "City" + std::to_string(i % 7);
    // Balances run from 0.00 to 623.75 in steps of 1.25 and repeat after 500 records. For i = 6,
    // 78 * 125 = 9750 cents gives "97.50".
    const int cents = (i * 13 % 500) * 125;
    char balance[24];
    std::snprintf(balance, sizeof balance, "%d.%02d", cents / 100, cents % 100);
    row.balance = balance;
    row.since = 80000 + i;
    return row;
}

void Fill(CustomerFile& file, const CustomerRow& row) {
    file.ClearRec();
    CustomerRecord& r = file.Record;
    r.Id = row.id;
    r.Name.AssignString(row.name);
    r.City.AssignString(row.city);
    r.Balance.Assign(TavDecimal(11, 2, row.balance));
    r.Since = TavDate(row.since);
}

CustomerRow Read(const CustomerFile& file) {
    const CustomerRecord& r = file.Record;
    return {r.Id, Trimmed(r.Name), Trimmed(r.City), r.Balance.ToString(), r.Since.Serial()};
}

void AddCustomers(CustomerFile& file, int n) {
    for (int i = 1; i <= n; ++i) {
        Fill(file, MakeCustomer(i, n));
        file.Add();
        // Stops here, since a later Add that succeeds would clear the error.
        if (ErrData::CurrentErrorCode() != 0) return;
    }
}

std::vector<std::int32_t> WalkIds(CustomerFile& file, Tavoren::CKey* key, bool forward,
                                  std::int32_t* endCode) {
    std::vector<std::int32_t> ids;
    // Set leaves the position outside the records, so Next begins with the first one and Previous
    // with the last.
    key == nullptr ? file.Set() : file.Set(key);
    if (ErrData::CurrentErrorCode() != 0) {
        if (endCode) *endCode = ErrData::CurrentErrorCode();
        return ids;
    }
    for (;;) {
        forward ? file.Next() : file.Previous();
        if (ErrData::CurrentErrorCode() != 0) break;
        ids.push_back(file.Record.Id);
    }
    if (endCode) *endCode = ErrData::CurrentErrorCode();
    return ids;
}

bool operator==(const CustomerRow& a, const CustomerRow& b) {
    return a.id == b.id && a.name == b.name && a.city == b.city && a.balance == b.balance &&
           a.since == b.since;
}

std::ostream& operator<<(std::ostream& os, const CustomerRow& row) {
    return os << "{" << row.id << ", '" << row.name << "', '" << row.city << "', " << row.balance
              << ", " << row.since << "}";
}

}  // namespace TavorenSuite
