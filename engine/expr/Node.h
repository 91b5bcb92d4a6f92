// The parsed form of an expression: a tree of literals, field references,
// calls and operators.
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

struct Node {
    enum class Kind : uint8_t { Literal, Field, Call, Unary, Binary };

    Kind eKind = Kind::Literal;
    size_t nPos = 0;                           // where the node starts in the text, from 1
    Value literal;                             // Literal
    std::string sName;                         // Field: the label; Call: the name in upper case
    int32_t nHandle = -1;                      // Field: resolved by Expression::Bind
    Op eOp = Op::Add;                          // Unary, Binary
    std::vector<std::unique_ptr<Node>> aKids;  // operands, call arguments, a field's subscript
    int32_t nHeight = 1;                       // levels of the tree below and including this node
};

}  // namespace TavorenDrv
