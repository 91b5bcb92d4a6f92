// A view as a driver can run it by itself (ITable::PrepareView): its files,
// joins, the primary file's order, and the filter and order expressions with
// the engine's part done. A driver that stores the files in one SQL database
// turns it into one query; the engine keeps everything else about the view
// (the current row, positions, Put and Delete, delivery into the record
// buffers) and evaluates what the driver leaves to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/driver/Driver.h"
#include "engine/expr/Node.h"
#include "engine/expr/Value.h"

namespace TavorenDrv {

// An expression of the view with every field label resolved to a field of
// one component and every part that does not depend on the row (literals,
// bound names, built-in calls on such values, operators on them) evaluated
// to its value when the view was Set, as the engine would evaluate it for
// each row then. What is left (a call on a field, a subscript, NULL()) is
// Opaque: the engine alone can evaluate it.
struct ViewTerm {
    enum class Kind : uint8_t { Field, Constant, Unary, Binary, Opaque };
    Kind eKind = Kind::Opaque;
    size_t nComponent = 0;             // Field
    const FieldDef* pField = nullptr;  // Field: of that component's layout
    Value value;                       // Constant
    Op eOp = Op::Add;                  // Unary, Binary
    std::vector<ViewTerm> aKids;       // Unary: one, Binary: two
};

struct ViewQuery {
    struct Component {
        ITable* pTable = nullptr;
        const Catalog* pLayout = nullptr;
        size_t nParent = 0;  // the component it joins to; the primary's is 0
        bool bInner = false;
        // A key join matches the records whose leading key components equal
        // the parent's linking fields (copied into the key fields as the
        // engine copies them); a file join the ones the expression is true for.
        bool bKeyJoin = false;
        const KeyDef* pKey = nullptr;
        std::vector<int32_t> aLinks;  // field numbers of the parent's layout
        std::string sOn;              // file joins: the expression
        bool bMemos = false;          // deliver the memos and blobs too
    };
    struct OrderTerm {
        std::string sText;
        bool bDescending = false;
    };

    std::vector<Component> aComponents;  // the primary first, then the joins in component order
    const KeyDef* pOrder = nullptr;      // the primary file's order; null: record order
    std::string sFilter;                 // empty: none
    std::vector<OrderTerm> aOrder;       // empty: the order of the joins alone
    // The term of one of the expression texts above. Bound names are asked
    // (through the library's callback) when a term is made, so a driver asks
    // only for the ones it translates.
    std::function<ViewTerm(std::string_view text)> term;
};

// The rows of a view that a driver runs. The order without the view's own
// order terms is the engine's nested loop: the primary file in its order,
// then for each of its records the joined files in component order, each in
// its key's order (file joins: record order). Rows an INNER join finds no
// match for are left out (unless the join's parent is itself missing); any
// other join without a match gives the row with no record for it.
class IViewRows {
public:
    virtual ~IViewRows() = default;

    // True when the rows come filtered by the whole filter, or in the whole
    // order (order terms first, the nested loop among equals). Otherwise the
    // engine applies the filter to the rows and sorts them.
    virtual bool Filtered() const = 0;
    virtual bool Ordered() const = 0;
    // Reads every row, within the request that prepared the rows: one Row
    // per component, null where a join has no match. The Rows are valid
    // during the call only, and `row` must not call the driver (the driver may
    // hold its locks).
    virtual void Read(const std::function<void(const std::vector<const Row*>&)>& row) = 0;
    // True while nothing that changes what Read delivered for `component`
    // has happened in this process since (a write to its table, a rollback).
    virtual bool Current(size_t component) const = 0;
};

}  // namespace TavorenDrv
