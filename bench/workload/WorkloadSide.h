// One store as the workload drives it: either the library's public API on
// one of the engine's drivers, or the code a good programmer writes by hand
// for that store. Every operation does its whole work and returns a fold of
// every value it read, so that both sides of a pair read the same fields
// and the check before timing can compare them.
//
// The customer table holds the workload's records from the start; Insert
// works on a second, emptied table of the same shape.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "WorkloadRows.h"

namespace TavorenWorkload {

inline constexpr std::int32_t kPageRows = 100;

class WorkloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WorkloadSide {
public:
    virtual ~WorkloadSide() = default;

    // Fills the customer and line tables (untimed, once).
    virtual void Load(const std::vector<Customer>& customers, const std::vector<Line>& lines) = 0;

    // Empties the insert table; not timed.
    virtual void PrepareInsert() = 0;
    // Inserts the records into the insert table in one transaction.
    virtual void InsertAll(std::span<const Customer> rows) = 0;

    // Reads the customer with this unique id, in a transaction of its own.
    virtual std::uint64_t Get(std::int32_t id) = 0;
    // Reads each id, all inside one transaction.
    virtual std::uint64_t GetInTransaction(std::span<const std::int32_t> ids) = 0;
    // Reads every customer in id order; `rows` counts them.
    virtual std::uint64_t Scan(std::size_t& rows) = 0;
    // Reads kPageRows customers in id order from the first id >= start.
    virtual std::uint64_t Page(std::int32_t start) = 0;
    // The same page by a program that has told the store its page size
    // first (the library's Buffer); hand-written code says it in its query.
    virtual std::uint64_t PageOfKnownSize(std::int32_t start) { return Page(start); }
    // Reads the customer by id, changes its quantity, writes it back.
    virtual void Update(std::int32_t id) = 0;
    // Reads every (customer, line) pair of the inner join on the line's
    // customer id that the view's filter keeps, in customer then line id
    // order; `rows` counts them.
    virtual std::uint64_t View(std::size_t& rows) = 0;

    // A side that cannot do an operation in its natural way (a hash map has
    // no order) leaves it out of the comparison.
    virtual bool HasOrder() const { return true; }
};

}  // namespace TavorenWorkload
