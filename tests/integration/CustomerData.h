// Generated customer records and walks over a customer file, shared by the
// suite's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SuiteFiles.h"

namespace TavorenSuite {

// The field values of one customer, as the test expects to read them back.
struct CustomerRow {
    std::int32_t id = 0;
    std::string name;
    std::string city;     // empty for every tenth record: left out of the OPT key
    std::string balance;  // decimal text with two places
    std::int32_t since = 0;
};

// Record i (from 1) of a generated set of n <= 1000: ids are a permutation of
// 1..n that differs from the order of adding, names are unique and of mixed
// letter case, cities and balances repeat.
CustomerRow MakeCustomer(int i, int n = 1000);

// Clears the record (so no memo or blob of an earlier record travels with
// it) and sets its fields.
void Fill(CustomerFile& file, const CustomerRow& row);
// The fields of the record buffer as a row.
CustomerRow Read(const CustomerFile& file);

// Adds MakeCustomer(1..n, n); the first failure stops and is left in ErrData.
void AddCustomers(CustomerFile& file, int n);

// Every record in the key's order (null: record order) from the start
// (forward) or the end (backward), until the first failed read. The code of
// that read is returned through `endCode`.
std::vector<std::int32_t> WalkIds(CustomerFile& file, Tavoren::CKey* key, bool forward,
                                  std::int32_t* endCode = nullptr);

bool operator==(const CustomerRow& a, const CustomerRow& b);
std::ostream& operator<<(std::ostream& os, const CustomerRow& row);

}  // namespace TavorenSuite
