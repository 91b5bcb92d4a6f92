/*
 * Turns a seed into a repeatable list of random operations and puts an operation into words for
 * reports. Generate draws each kind from a weighted table, leaving out the kinds that the given
 * capabilities rule out, and then draws the operation's file, order, value and variant. Describe
 * builds its text from the two NameOf functions. Nothing is kept between calls, so the same seed,
 * count and capabilities give the same list.
 */
#include "Operation.h"

#include <random>

namespace TavorenDifferential {

namespace {

// A weight is a share of the sum of all allowed weights, not a percentage. With everything allowed
// the sum is 98, so Add with 14 comes up about once in seven draws. A kind without a row in
// kKinds, such as Pointer or Edges, is not drawn.
struct Weighted {
    Kind kind;
    int weight;
};

// Changes and walks dominate; transactions and locks come often enough that
// most sequences hold several of each.
constexpr Weighted kKinds[] = {
    {Kind::Add, 14},      {Kind::Put, 8},          {Kind::Delete, 5},     {Kind::GetById, 8},
    {Kind::GetByName, 4}, {Kind::SetFromStart, 6}, {Kind::SetAtValue, 5}, {Kind::Next, 14},
    {Kind::Previous, 8},  {Kind::Skip, 3},         {Kind::Records, 3},    {Kind::Logout, 2},
    {Kind::Commit, 2},    {Kind::Rollback, 2},     {Kind::Hold, 3},       {Kind::Release, 2},
    {Kind::Watch, 3},     {Kind::SetNull, 2},      {Kind::SetNoNull, 1},  {Kind::View, 3},
};

// Generate asks this both when it sums the weights and when it picks, and the two must agree.
bool Allowed(Kind k, const Capabilities& caps) {
    switch (k) {
        case Kind::GetById:
        case Kind::GetByName:
        case Kind::SetAtValue:
        case Kind::Duplicate:
            return caps.keys;
        case Kind::Logout:
        case Kind::Commit:
        case Kind::Rollback:
            return caps.transactions;
        case Kind::Hold:
        case Kind::Release:
        case Kind::Watch:
            return caps.locks;
        case Kind::View:
            return caps.views;
        // A new kind lands here and is generated for every driver, so one that needs a capability
        // must get its own case above.
        default:
            return true;
    }
}

const char* NameOf(Kind k) {
    switch (k) {
        case Kind::Add:
            return "Add";
        case Kind::Put:
            return "Put";
        case Kind::Delete:
            return "Delete";
        case Kind::GetById:
            return "GetById";
        case Kind::GetByName:
            return "GetByName";
        case Kind::SetFromStart:
            return "SetFromStart";
        case Kind::SetAtValue:
            return "SetAtValue";
        case Kind::Next:
            return "Next";
        case Kind::Previous:
            return "Previous";
        case Kind::Skip:
            return "Skip";
        case Kind::Records:
            return "Records";
        case Kind::Logout:
            return "Logout";
        case Kind::Commit:
            return "Commit";
        case Kind::Rollback:
            return "Rollback";
        case Kind::Hold:
            return "Hold";
        case Kind::Release:
            return "Release";
        case Kind::Watch:
            return "Watch";
        case Kind::SetNull:
            return "SetNull";
        case Kind::SetNoNull:
            return "SetNoNull";
        case Kind::View:
            return "View";
        case Kind::Pointer:
            return "Pointer";
        case Kind::GetByPointer:
            return "GetByPointer";
        case Kind::SetAtPointer:
            return "SetAtPointer";
        case Kind::Position:
            return "Position";
        case Kind::Reset:
            return "Reset";
        case Kind::Duplicate:
            return "Duplicate";
        case Kind::Edges:
            return "Edges";
    }
    // Reached only by a value that has no case. Leaving out a default lets compilers warn when an
    // enumerator is missing from the switch.
    return "?";
}

const char* NameOf(Order o) {
    switch (o) {
        case Order::Record:
            return "record";
        case Order::Id:
            return "IdKey";
        case Order::Name:
            return "NameKey";
        case Order::City:
            return "CityKey";
        case Order::Balance:
            return "BalanceKey";
    }
    return "?";
}

}  // namespace

// Gives, for example, "Next file 0 order NameKey value 3 variant 5".
std::string Describe(const Operation& op) {
    return std::string(NameOf(op.kind)) + " file " + std::to_string(op.file) + " order " +
           NameOf(op.order) + " value " + std::to_string(op.value) + " variant " +
           std::to_string(op.variant);
}

std::vector<Operation> Generate(std::uint64_t seed, std::size_t count, const Capabilities& caps) {
    std::mt19937_64 random(seed);
    // Yields 0 to n - 1; n must not be zero. The plain remainder gives the same numbers with every
    // standard library, which std::uniform_int_distribution does not promise.
    auto below = [&random](std::uint64_t n) { return static_cast<int>(random() % n); };
    int total = 0;
    for (const Weighted& w : kKinds) total += Allowed(w.kind, caps) ? w.weight : 0;

    std::vector<Operation> ops;
    ops.reserve(count);
    while (ops.size() < count) {
        // The pick walks down the allowed weights. With everything allowed, 20 is not below Add's
        // 14, leaves 6, and 6 is below Put's 8, so the kind is Put.
        int pick = below(static_cast<std::uint64_t>(total));
        Kind kind = Kind::Records;
        for (const Weighted& w : kKinds) {
            if (!Allowed(w.kind, caps)) continue;
            if (pick < w.weight) {
                kind = w.kind;
                break;
            }
            pick -= w.weight;
        }
        Operation op;
        op.kind = kind;
        // The order of these draws is part of what a seed means: moving, adding or removing one
        // changes the sequences that earlier reported seeds produce.
        op.file = below(2);
        // Without keys no number is drawn here, so the rest of the sequence shifts too. The cast
        // needs the Order values to run from 0 to kOrders - 1.
        op.order = caps.keys ? static_cast<Order>(below(kOrders)) : Order::Record;
        op.value = below(16);
        op.variant = below(8);
        ops.push_back(op);
    }
    return ops;
}

}  // namespace TavorenDifferential
