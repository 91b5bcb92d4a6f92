// One step of a differential run and the generator of random sequences of
// them. An operation names what to do and the small numbers that choose its
// values; every driver turns the same numbers into the same records, keys
// and filters, so the answers can be compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TavorenDifferential {

enum class Kind {
    Add,
    Put,
    Delete,
    GetById,
    GetByName,
    SetFromStart,  // Set(key) or Set() for record order
    SetAtValue,    // Set(key, key) on the values of `value`
    Next,
    Previous,
    Skip,
    Records,
    Logout,
    Commit,
    Rollback,
    Hold,
    Release,
    Watch,
    SetNull,
    SetNoNull,
    View,  // a view with a filter and an order, walked to its end
    Pointer,
    GetByPointer,
    SetAtPointer,  // Set(ptr), or Set(key, ptr) in a key order
    Position,      // the file's position, kept for a later Reset
    Reset,
    Duplicate,
    Edges,  // Bof and Eof
};

// The keys of the customer file, and record order.
enum class Order { Record, Id, Name, City, Balance };
constexpr int kOrders = 5;

struct Operation {
    Kind kind = Kind::Records;
    int file = 0;  // which of the two file objects on the table
    Order order = Order::Record;
    int value = 0;    // chooses an id, a record's values, a field, a count
    int variant = 0;  // chooses what a Put changes, a filter and a view order
};

// A line such as "Put file 1 value 3 variant 2".
std::string Describe(const Operation& op);

// What the drivers under comparison all support.
struct Capabilities {
    bool keys = true;          // key orders and Get by key
    bool transactions = true;  // Logout, Commit, Rollback
    bool locks = true;         // Hold, Release, Watch
    bool views = true;
};

// `count` operations from `seed`; the same seed and capabilities give the
// same sequence on every platform (no standard distribution is involved).
std::vector<Operation> Generate(std::uint64_t seed, std::size_t count, const Capabilities& caps);

}  // namespace TavorenDifferential
