#include "engine/expr/Expression.h"

#include <cmath>

#include "engine/core/EngineError.h"
#include "engine/expr/Builtins.h"
#include "engine/expr/Parser.h"

namespace TavorenDrv {

namespace {

[[noreturn]] void Fail(ErrorCode code, const Node& n, const std::string& what) {
    throw EngineError(code, "position " + std::to_string(n.nPos) + ": " + what);
}

void BindNode(Node& n, IEvalScope& scope) {
    for (auto& kid : n.aKids) {
        if (!(n.eKind == Node::Kind::Call && n.sName == "NULL")) {
            BindNode(*kid, scope);
        }
    }
    if (n.eKind == Node::Kind::Field) {
        n.nHandle = scope.ResolveField(n.sName);
        if (n.nHandle < 0) {
            Fail(ErrorCode::UnknownName, n, n.sName);
        }
    } else if (n.eKind == Node::Kind::Call) {
        if (scope.IsBound(n.sName)) {
            if (n.aKids.empty()) {
                Fail(ErrorCode::InvalidExpression, n,
                     n.sName + " needs its name as the first argument");
            }
            return;
        }
        size_t minArgs = 0;
        size_t maxArgs = 0;
        if (!Builtins::Find(n.sName, minArgs, maxArgs)) {
            Fail(ErrorCode::UnknownName, n, n.sName);
        }
        if (n.aKids.size() < minArgs || n.aKids.size() > maxArgs) {
            Fail(ErrorCode::InvalidExpression, n, "wrong number of arguments to " + n.sName);
        }
        if (n.sName == "NULL") {
            Node& field = *n.aKids[0];
            if (field.eKind != Node::Kind::Field) {
                Fail(ErrorCode::InvalidExpression, field, "NULL needs a field");
            }
            BindNode(field, scope);
        }
    }
}

Value Arithmetic(Op op, const Value& a, const Value& b) {
    const Decimal x = a.AsNumber();
    const Decimal y = b.AsNumber();
    switch (op) {
        case Op::Add:
            return Value::Number(x + y);
        case Op::Sub:
            return Value::Number(x - y);
        case Op::Mul:
            return Value::Number(x * y);
        case Op::Div:
            // A zero divisor gives 0 rather than failing a whole filter walk.
            return Value::Number(y.IsZero() ? Decimal{}
                                            : Decimal::FromDouble(x.ToDouble() / y.ToDouble()));
        case Op::Mod: {
            if (y.IsZero()) {
                return Value::Number(Decimal{});
            }
            if (x.IsInteger() && y.IsInteger() && x.ToInt() > INT64_MIN / 2 &&
                y.ToInt() > INT64_MIN / 2) {
                return Value::Number(x.ToInt() % y.ToInt());
            }
            return Value::Number(Decimal::FromDouble(std::fmod(x.ToDouble(), y.ToDouble())));
        }
        case Op::Pow:
            return Value::Number(Decimal::FromDouble(std::pow(x.ToDouble(), y.ToDouble())));
        default:
            return Value::Number(Decimal{});
    }
}

Value Eval(const Node& n, IEvalScope& scope);

Value Field(const Node& n, IEvalScope& scope) {
    int32_t element = 0;
    if (!n.aKids.empty()) {
        int64_t i = Eval(*n.aKids[0], scope).AsNumber().ToInt();
        if (i < 1 || i > scope.FieldElements(n.nHandle)) {
            Fail(ErrorCode::InvalidExpression, n,
                 "subscript " + std::to_string(i) + " out of range");
        }
        element = static_cast<int32_t>(i - 1);
    }
    return scope.ReadField(n.nHandle, element);
}

Value Call(const Node& n, IEvalScope& scope) {
    if (scope.IsBound(n.sName) && !n.aKids.empty()) {
        std::string name = Eval(*n.aKids[0], scope).AsText();
        std::vector<std::string> args;
        for (size_t i = 1; i < n.aKids.size(); ++i) {
            args.push_back(Eval(*n.aKids[i], scope).AsText());
        }
        return scope.CallBound(name, args);
    }
    if (n.sName == "NULL") {
        return Value::Bool(scope.IsNull(n.aKids[0]->nHandle));
    }
    size_t minArgs = 0;
    size_t maxArgs = 0;
    if (!Builtins::Find(n.sName, minArgs, maxArgs)) {
        Fail(ErrorCode::UnknownName, n, n.sName);
    }
    std::vector<Value> args;
    args.reserve(n.aKids.size());
    for (const auto& kid : n.aKids) {
        args.push_back(Eval(*kid, scope));
    }
    return Builtins::Call(n.sName, args);
}

Value Eval(const Node& n, IEvalScope& scope) {
    switch (n.eKind) {
        case Node::Kind::Literal:
            return n.literal;
        case Node::Kind::Field:
            return Field(n, scope);
        case Node::Kind::Call:
            return Call(n, scope);
        case Node::Kind::Unary: {
            Value v = Eval(*n.aKids[0], scope);
            if (n.eOp == Op::Not) {
                return Value::Bool(!v.IsTrue());
            }
            return Value::Number(n.eOp == Op::Neg ? -v.AsNumber() : v.AsNumber());
        }
        case Node::Kind::Binary:
            break;
    }
    // AND and OR look at their right side only when they must.
    if (n.eOp == Op::And || n.eOp == Op::Or) {
        bool left = Eval(*n.aKids[0], scope).IsTrue();
        if (n.eOp == Op::And ? !left : left) {
            return Value::Bool(left);
        }
        return Value::Bool(Eval(*n.aKids[1], scope).IsTrue());
    }
    Value a = Eval(*n.aKids[0], scope);
    Value b = Eval(*n.aKids[1], scope);
    switch (n.eOp) {
        case Op::Xor:
            return Value::Bool(a.IsTrue() != b.IsTrue());
        case Op::Eq:
            return Value::Bool(Value::Compare(a, b) == 0);
        case Op::Ne:
            return Value::Bool(Value::Compare(a, b) != 0);
        case Op::Lt:
            return Value::Bool(Value::Compare(a, b) < 0);
        case Op::Gt:
            return Value::Bool(Value::Compare(a, b) > 0);
        case Op::Le:
            return Value::Bool(Value::Compare(a, b) <= 0);
        case Op::Ge:
            return Value::Bool(Value::Compare(a, b) >= 0);
        case Op::Concat:
            return Value::Text(a.AsText() + b.AsText());
        default:
            return Arithmetic(n.eOp, a, b);
    }
}

}  // namespace

Expression Expression::Parse(std::string_view text) {
    Expression e;
    e.m_sSource = std::string(text);
    e.m_pRoot = std::shared_ptr<Node>(Parser::Parse(text));
    return e;
}

void Expression::Bind(IEvalScope& scope) { BindNode(*m_pRoot, scope); }

Value Expression::Evaluate(IEvalScope& scope) const { return Eval(*m_pRoot, scope); }

}  // namespace TavorenDrv
