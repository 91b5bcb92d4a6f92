// What a hand-written side's schema says besides its column forms: the
// statements that make its tables and the workload's queries on them. Each
// query's parameters, numbered from 1:
//   insert*      the record's columns in record order
//   get          1 the id; the customer's columns
//   getForUpdate 1 the id; the row's key for `update` in column 0, the
//                customer's columns from column `forUpdateFirst`
//   update       1 that key, 2 the new quantity
//   page         1 the first id
//   view         customer columns, then line columns
#pragma once

#include <string>
#include <vector>

namespace TavorenWorkload {

struct SchemaQueries {
    std::vector<std::string> create;
    std::string insertCustomer;
    std::string insertInto;  // the insert table
    std::string insertLine;
    std::string emptyInsert;
    std::string get;
    std::string getForUpdate;
    int forUpdateFirst = 1;
    std::string update;
    std::string scan;
    std::string page;
    std::string view;
    int customerColumns = 12;
};

// The customer columns of the natural schemas, in record order.
inline constexpr const char* kNaturalCustomerColumns =
    "id, name, city, code, qty, price, balance, since, weight, status, checked, active";

// "?1,?2,...": the parameter markers of an n-column insert, `mark` being
// the store's ('?' or '$').
std::string NumberedParameters(int n, char mark);

// The view as one join on the natural schemas' tables.
std::string NaturalViewSql(const std::string& customer, const std::string& line);

}  // namespace TavorenWorkload
