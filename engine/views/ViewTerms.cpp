#include "engine/views/ViewTerms.h"

#include <algorithm>

#include "engine/expr/BoundNames.h"
#include "engine/expr/Builtins.h"
#include "engine/expr/Parser.h"

namespace TavorenDrv::ViewTerms {

namespace {

using Layouts = std::vector<const Catalog*>;

// The longest run of operators other than AND and OR handed to a driver.
constexpr size_t kMaxDriverChain = 64;

ViewTerm Opaque() { return ViewTerm{}; }

ViewTerm Constant(Value v) {
    ViewTerm t;
    t.eKind = ViewTerm::Kind::Constant;
    t.value = std::move(v);
    return t;
}

bool IsConstant(const ViewTerm& t) { return t.eKind == ViewTerm::Kind::Constant; }

bool AllConstant(const std::vector<ViewTerm>& terms) {
    for (const ViewTerm& t : terms) {
        if (!IsConstant(t)) {
            return false;
        }
    }
    return true;
}

// The operators the evaluator applies in ways this file can repeat exactly;
// the others (/ % ^) stay for the driver, which does not translate them.
bool Fold(Op op, const Value& a, const Value& b, Value& out) {
    switch (op) {
        case Op::Or:
            out = Value::Bool(a.IsTrue() || b.IsTrue());
            return true;
        case Op::And:
            out = Value::Bool(a.IsTrue() && b.IsTrue());
            return true;
        case Op::Xor:
            out = Value::Bool(a.IsTrue() != b.IsTrue());
            return true;
        case Op::Eq:
            out = Value::Bool(Value::Compare(a, b) == 0);
            return true;
        case Op::Ne:
            out = Value::Bool(Value::Compare(a, b) != 0);
            return true;
        case Op::Lt:
            out = Value::Bool(Value::Compare(a, b) < 0);
            return true;
        case Op::Gt:
            out = Value::Bool(Value::Compare(a, b) > 0);
            return true;
        case Op::Le:
            out = Value::Bool(Value::Compare(a, b) <= 0);
            return true;
        case Op::Ge:
            out = Value::Bool(Value::Compare(a, b) >= 0);
            return true;
        case Op::Concat:
            out = Value::Text(a.AsText() + b.AsText());
            return true;
        case Op::Add:
            out = Value::Number(a.AsNumber() + b.AsNumber());
            return true;
        case Op::Sub:
            out = Value::Number(a.AsNumber() - b.AsNumber());
            return true;
        case Op::Mul:
            out = Value::Number(a.AsNumber() * b.AsNumber());
            return true;
        default:
            return false;
    }
}

ViewTerm Convert(const Node& n, const Layouts& layouts);

std::vector<ViewTerm> ConvertKids(const Node& n, const Layouts& layouts) {
    std::vector<ViewTerm> kids;
    kids.reserve(n.aKids.size());
    for (const auto& kid : n.aKids) {
        kids.push_back(Convert(*kid, layouts));
    }
    return kids;
}

ViewTerm Field(const Node& n, const Layouts& layouts) {
    if (!n.aKids.empty()) {
        return Opaque();  // a subscript
    }
    for (size_t k = 0; k < layouts.size(); ++k) {
        if (const FieldDef* f = layouts[k]->FindLabel(n.sName)) {
            ViewTerm t;
            t.eKind = ViewTerm::Kind::Field;
            t.nComponent = k;
            t.pField = f;
            return t;
        }
    }
    return Opaque();
}

// In the evaluator's order: a bound name first, then NULL(), then the
// built-ins.
ViewTerm Call(const Node& n, const Layouts& layouts) {
    IBoundNames& names = IBoundNames::Current();
    if (names.IsBound(n.sName) && !n.aKids.empty()) {
        std::vector<ViewTerm> kids = ConvertKids(n, layouts);
        if (!AllConstant(kids)) {
            return Opaque();
        }
        std::vector<std::string> args;
        args.reserve(kids.size());
        for (size_t i = 1; i < kids.size(); ++i) {
            args.push_back(kids[i].value.AsText());
        }
        return Constant(names.CallBound(kids[0].value.AsText(), args));
    }
    size_t minArgs = 0;
    size_t maxArgs = 0;
    if (n.sName == "NULL" || !Builtins::Find(n.sName, minArgs, maxArgs)) {
        return Opaque();
    }
    std::vector<ViewTerm> kids = ConvertKids(n, layouts);
    if (!AllConstant(kids)) {
        return Opaque();
    }
    std::vector<Value> args;
    args.reserve(kids.size());
    for (ViewTerm& k : kids) {
        args.push_back(std::move(k.value));
    }
    return Constant(Builtins::Call(n.sName, args));
}

ViewTerm Join(Op op, ViewTerm left, ViewTerm right) {
    Value folded;
    if (IsConstant(left) && IsConstant(right) && Fold(op, left.value, right.value, folded)) {
        return Constant(std::move(folded));
    }
    ViewTerm t;
    t.eKind = ViewTerm::Kind::Binary;
    t.eOp = op;
    t.aKids.reserve(2);
    t.aKids.push_back(std::move(left));
    t.aKids.push_back(std::move(right));
    return t;
}

// Operands [first, last) of a chain of one operator that gives the same
// truth in any grouping (AND, OR) as a balanced tree, so that a driver's
// translation nests only as deep as the logarithm of a long generated
// filter.
ViewTerm Balanced(const Node& n, Op op, size_t first, size_t last, const Layouts& layouts) {
    if (last - first == 1) {
        return Convert(*n.aKids[first], layouts);
    }
    const size_t middle = first + (last - first) / 2;
    return Join(op, Balanced(n, op, first, middle, layouts),
                Balanced(n, op, middle, last, layouts));
}

// Otherwise a chain becomes the left-deep tree of its operators in their
// order, as the evaluator applies them; constant parts fold.
ViewTerm Chain(const Node& n, const Layouts& layouts) {
    const Op first = n.aOps.front().eOp;
    const bool alike = std::all_of(n.aOps.begin(), n.aOps.end(),
                                   [first](const ChainOp& o) { return o.eOp == first; });
    if (alike && (first == Op::And || first == Op::Or)) {
        return Balanced(n, first, 0, n.aKids.size(), layouts);
    }
    ViewTerm acc = Convert(*n.aKids[0], layouts);
    for (size_t i = 0; i < n.aOps.size(); ++i) {
        acc = Join(n.aOps[i].eOp, std::move(acc), Convert(*n.aKids[i + 1], layouts));
    }
    // A long run of other operators would nest as deep as it is long in a
    // driver's translation: the engine evaluates it instead.
    return IsConstant(acc) || n.aOps.size() <= kMaxDriverChain ? acc : Opaque();
}

ViewTerm Convert(const Node& n, const Layouts& layouts) {
    switch (n.eKind) {
        case Node::Kind::Literal:
            return Constant(n.literal);
        case Node::Kind::Field:
            return Field(n, layouts);
        case Node::Kind::Call:
            return Call(n, layouts);
        case Node::Kind::Unary: {
            ViewTerm kid = Convert(*n.aKids[0], layouts);
            if (IsConstant(kid)) {
                const Value& v = kid.value;
                if (n.eOp == Op::Not) {
                    return Constant(Value::Bool(!v.IsTrue()));
                }
                return Constant(Value::Number(n.eOp == Op::Neg ? -v.AsNumber() : v.AsNumber()));
            }
            ViewTerm t;
            t.eKind = ViewTerm::Kind::Unary;
            t.eOp = n.eOp;
            t.aKids.push_back(std::move(kid));
            return t;
        }
        case Node::Kind::Chain:
            return Chain(n, layouts);
    }
    return Opaque();
}

}  // namespace

ViewTerm Make(std::string_view text, const std::vector<const Catalog*>& layouts) {
    const std::unique_ptr<Node> root = Parser::Parse(text);
    return Convert(*root, layouts);
}

bool IsOpen(const ViewTerm& t) {
    if (t.eKind == ViewTerm::Kind::Opaque) {
        return false;
    }
    for (const ViewTerm& kid : t.aKids) {
        if (!IsOpen(kid)) {
            return false;
        }
    }
    return true;
}

}  // namespace TavorenDrv::ViewTerms
