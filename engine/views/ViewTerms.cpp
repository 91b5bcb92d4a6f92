#include "engine/views/ViewTerms.h"

#include "engine/expr/BoundNames.h"
#include "engine/expr/Builtins.h"
#include "engine/expr/Parser.h"

namespace TavorenDrv::ViewTerms {

namespace {

using Layouts = std::vector<const Catalog*>;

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
        case Node::Kind::Binary: {
            std::vector<ViewTerm> kids = ConvertKids(n, layouts);
            Value folded;
            if (AllConstant(kids) && Fold(n.eOp, kids[0].value, kids[1].value, folded)) {
                return Constant(std::move(folded));
            }
            ViewTerm t;
            t.eKind = ViewTerm::Kind::Binary;
            t.eOp = n.eOp;
            t.aKids = std::move(kids);
            return t;
        }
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
