// The parsed form of an expression: a tree of literals, field references,
// calls and operators. Operands of one precedence level that follow each
// other (`a OR b OR c`, `1 + 2 - 3`) form one Chain node, so the tree is only
// as deep as the text nests (parentheses, calls, subscripts), however long it
// is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/expr/Value.h"

namespace TavorenDrv {

enum class Op : uint8_t {
    Or,
    Xor,
    And,
    Not,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Concat,
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Pow,
    Neg,
    Plus
};

// An operator of a Chain and where it stands in the text.
struct ChainOp {
    Op eOp;
    size_t nPos;
};

struct Node {
    enum class Kind : uint8_t { Literal, Field, Call, Unary, Chain };

    Kind eKind = Kind::Literal;
    size_t nPos = 0;       // where the node starts in the text, from 1
    Value literal;         // Literal
    std::string sName;     // Field: the label; Call: the name in upper case
    int32_t nHandle = -1;  // Field: resolved by Expression::Bind
    Op eOp = Op::Add;      // Unary
    // Operands, call arguments, a field's subscript. A Chain applies aOps[i]
    // to what its operands up to i give and operand i + 1, left to right.
    std::vector<std::unique_ptr<Node>> aKids;
    std::vector<ChainOp> aOps;  // Chain: one fewer than aKids
};

}  // namespace TavorenDrv
