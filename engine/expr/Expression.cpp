/*
 * Binds and evaluates the parsed tree by recursion over its nodes. BindNode stores handles in
 * field nodes and checks the calls; Eval later uses those handles without checking them, so Bind
 * must come before Evaluate. During evaluation one Run carries the scope, the work counter and the
 * position of the operation in hand through the recursion. An operation that passes a limit throws
 * without a position, and Evaluate adds the one the Run holds.
 */
#include "engine/expr/Expression.h"

#include <cmath>

#include "engine/core/EngineError.h"
#include "engine/expr/Builtins.h"
#include "engine/expr/Limits.h"
#include "engine/expr/Parser.h"

namespace TavorenDrv {

namespace {

[[noreturn]] void Fail(ErrorCode code, size_t pos, const std::string& what) {
    throw EngineError(code, "position " + std::to_string(pos) + ": " + what);
}

[[noreturn]] void Fail(ErrorCode code, const Node& n, const std::string& what) {
    Fail(code, n.nPos, what);
}

void BindNode(Node& n, IEvalScope& scope) {
    for (auto& kid : n.aKids) {
        // The argument of NULL waits until the check below has shown it to be a field; binding it
        // here as well would resolve it twice.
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
        // Bound names come before the built-ins, here and in Call, so a bound name hides a
        // built-in of the same name. The first argument is required because Call passes its text
        // on as the name to ask for.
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

// One evaluation: its scope, the work it has done, and the operator or call
// it is applying (where a limit that is passed is reported).
struct Run {
    IEvalScope& scope;
    uint64_t nWork = 0;
    // Set after the operands are evaluated and just before the operation itself, since evaluating
    // an operand moves it to places further inside.
    size_t nAt = 0;

    void Charge(uint64_t units) {
        nWork += units;
        if (nWork > ExprLimits::kWorkBudget) {
            throw ExprLimits::LimitError(ErrorCode::ExpressionLimit,
                                         "the evaluation needs more than " +
                                             std::to_string(ExprLimits::kWorkBudget) +
                                             " units of work");
        }
    }
    void Charge(const Value& v) { Charge(ExprLimits::kNodeWork + v.TextBytes()); }
};

Value Arithmetic(Op op, const Value& a, const Value& b, Run& run) {
    const Decimal x = a.AsNumber();
    const Decimal y = b.AsNumber();
    switch (op) {
        case Op::Add:
            return Value::Number(x + y);
        case Op::Sub:
            return Value::Number(x - y);
        case Op::Mul:
            // Charged before multiplying, so a product over the budget is never computed: 1234 *
            // 56 costs 4 * 2 = 8 units.
            run.Charge(static_cast<uint64_t>(x.DigitCount()) * y.DigitCount());
            return Value::Number(x * y);
        case Op::Div:
            // A zero divisor gives 0 rather than failing a whole filter walk.
            return Value::Number(y.IsZero() ? Decimal{}
                                            : Decimal::FromDouble(x.ToDouble() / y.ToDouble()));
        case Op::Mod: {
            if (y.IsZero()) {
                return Value::Number(Decimal{});
            }
            // Whole numbers that fit 64 bits are exact; larger ones would
            // saturate there, so they take the double path too.
            if (x.IsInteger() && y.IsInteger() && x.DigitCount() <= 18 && y.DigitCount() <= 18) {
                // Eighteen digits stay below 10^18 and fit int64_t; nineteen may not. The result
                // takes the sign of the left side, as fmod's does: -7 % 3 gives -1.
                return Value::Number(x.ToInt() % y.ToInt());
            }
            return Value::Number(Decimal::FromDouble(std::fmod(x.ToDouble(), y.ToDouble())));
        }
        case Op::Pow:
            // An infinite result or one that is not a number, as from 0 ^ -1 or (-8) ^ 0.5, makes
            // FromDouble throw.
            return Value::Number(Decimal::FromDouble(std::pow(x.ToDouble(), y.ToDouble())));
        default:
            return Value::Number(Decimal{});
    }
}

Value Combine(Op op, const Value& a, const Value& b, Run& run) {
    switch (op) {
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
        default:
            return Arithmetic(op, a, b, run);
    }
}

Value Eval(const Node& n, Run& run);

Value Field(const Node& n, Run& run) {
    int32_t element = 0;
    if (!n.aKids.empty()) {
        // Subscripts count from 1, elements from 0. ToInt truncates, so X[2.7] reads element 1,
        // and saturates, so a huge subscript fails the range check instead of wrapping round.
        int64_t i = Eval(*n.aKids[0], run).AsNumber().ToInt();
        if (i < 1 || i > run.scope.FieldElements(n.nHandle)) {
            Fail(ErrorCode::InvalidExpression, n,
                 "subscript " + std::to_string(i) + " out of range");
        }
        element = static_cast<int32_t>(i - 1);
    }
    run.nAt = n.nPos;
    return run.scope.ReadField(n.nHandle, element);
}

Value Call(const Node& n, Run& run) {
    // The scope is asked again here, so the names bound at evaluation time decide, not those at
    // Bind.
    if (run.scope.IsBound(n.sName) && !n.aKids.empty()) {
        std::string name = Eval(*n.aKids[0], run).AsText();
        std::vector<std::string> args;
        for (size_t i = 1; i < n.aKids.size(); ++i) {
            args.push_back(Eval(*n.aKids[i], run).AsText());
        }
        run.nAt = n.nPos;
        return run.scope.CallBound(name, args);
    }
    if (n.sName == "NULL") {
        return Value::Bool(run.scope.IsNull(n.aKids[0]->nHandle));
    }
    size_t minArgs = 0;
    size_t maxArgs = 0;
    if (!Builtins::Find(n.sName, minArgs, maxArgs)) {
        Fail(ErrorCode::UnknownName, n, n.sName);
    }
    std::vector<Value> args;
    args.reserve(n.aKids.size());
    for (const auto& kid : n.aKids) {
        args.push_back(Eval(*kid, run));
    }
    run.nAt = n.nPos;
    return Builtins::Call(n.sName, args);
}

// Left to right; AND and OR look at their right side only when they must,
// and a run of & appends to one text.
Value Chain(const Node& n, Run& run) {
    Value acc = Eval(*n.aKids[0], run);
    for (size_t i = 0; i < n.aOps.size(); ++i) {
        const Node& right = *n.aKids[i + 1];
        const Op op = n.aOps[i].eOp;
        if (op == Op::And || op == Op::Or) {
            const bool left = acc.IsTrue();
            // A skipped right side costs no work and cannot fail, but the loop still goes on: in a
            // OR b XOR c with a and c true, b is skipped and the XOR then gives false.
            acc = Value::Bool((op == Op::And ? !left : left) ? left : Eval(right, run).IsTrue());
            continue;
        }
        if (op == Op::Concat) {
            std::string text = acc.AsText();
            // Shares its index with the outer loop. The length is checked before appending, so the
            // text never grows past the limit.
            for (; i < n.aOps.size() && n.aOps[i].eOp == Op::Concat; ++i) {
                const std::string more = Eval(*n.aKids[i + 1], run).AsText();
                run.nAt = n.aOps[i].nPos;
                Value::CheckTextLength(text.size() + more.size());
                text += more;
                run.Charge(more.size());
            }
            // Steps back to the last & of the run because the outer loop adds one: after three
            // operators i is 3, becomes 2 here and 3 again there.
            --i;
            acc = Value::Text(std::move(text));
            continue;
        }
        const Value b = Eval(right, run);
        run.nAt = n.aOps[i].nPos;
        acc = Combine(op, acc, b, run);
    }
    return acc;
}

Value Eval(const Node& n, Run& run) {
    Value v;
    switch (n.eKind) {
        case Node::Kind::Literal:
            v = n.literal;
            break;
        case Node::Kind::Field:
            v = Field(n, run);
            break;
        case Node::Kind::Call:
            v = Call(n, run);
            break;
        case Node::Kind::Unary: {
            const Value operand = Eval(*n.aKids[0], run);
            run.nAt = n.nPos;
            if (n.eOp == Op::Not) {
                v = Value::Bool(!operand.IsTrue());
            } else {
                v = Value::Number(n.eOp == Op::Neg ? -operand.AsNumber() : operand.AsNumber());
            }
            break;
        }
        case Node::Kind::Chain:
            v = Chain(n, run);
            break;
    }
    // A node pays once its value is known, after its operands have paid; nAt then still names the
    // last operation applied.
    run.Charge(v);
    return v;
}

}  // namespace

Expression Expression::Parse(std::string_view text) {
    Expression e;
    e.m_sSource = std::string(text);
    e.m_pRoot = std::shared_ptr<Node>(Parser::Parse(text));
    return e;
}

// The handles are written into the tree that copies share, so binding one copy rebinds the others
// too.
void Expression::Bind(IEvalScope& scope) { BindNode(*m_pRoot, scope); }

Value Expression::Evaluate(IEvalScope& scope) const {
    Run run{scope};
    try {
        return Eval(*m_pRoot, run);
    } catch (const ExprLimits::LimitError& e) {
        // Only LimitError is caught, as errors from Fail carry their position already. It leaves
        // as a plain EngineError with the same code.
        Fail(e.Code(), run.nAt, e.Detail());
    }
}

}  // namespace TavorenDrv
