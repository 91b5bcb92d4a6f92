// Builds the tree of an expression text; operators from lowest to highest:
// OR XOR; AND; NOT ~; comparisons; &; + -; * / %; ^; unary - +. The parse
// takes time linear in the text; only real nesting (parentheses, calls,
// subscripts) deepens the tree and the parser's recursion.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/EngineError.h"
#include "engine/expr/Lexer.h"
#include "engine/expr/Node.h"

namespace TavorenDrv {

class Parser {
public:
    // Throws EngineError(InvalidExpression) with the position in the detail.
    static std::unique_ptr<Node> Parse(std::string_view text);

private:
    using Operand = std::unique_ptr<Node> (Parser::*)();
    using Operator = std::optional<Op> (Parser::*)() const;

    explicit Parser(std::string_view text);

    std::unique_ptr<Node> ParseOr();
    std::unique_ptr<Node> ParseAnd();
    std::unique_ptr<Node> ParseNot();
    std::unique_ptr<Node> ParseComparison();
    std::unique_ptr<Node> ParseConcat();
    std::unique_ptr<Node> ParseAdditive();
    std::unique_ptr<Node> ParseMultiplicative();
    std::unique_ptr<Node> ParsePower();
    std::unique_ptr<Node> ParseUnary();
    std::unique_ptr<Node> ParsePrimary();
    std::unique_ptr<Node> ParseName();
    // The number token's value; out of range it fails with its position.
    Decimal Number() const;
    // The operands of one level and the operators between them, as one
    // Chain node (the operand alone when no operator follows it).
    std::unique_ptr<Node> ParseChain(Operand operand, Operator op);
    // An expression inside parentheses, an argument list or a subscript.
    std::unique_ptr<Node> ParseNested();

    std::optional<Op> OrOp() const;
    std::optional<Op> AndOp() const;
    std::optional<Op> ComparisonOp() const;
    std::optional<Op> ConcatOp() const;
    std::optional<Op> AdditiveOp() const;
    std::optional<Op> MultiplicativeOp() const;
    std::optional<Op> PowerOp() const;

    bool AtOp(std::string_view op) const;
    void Advance();
    [[noreturn]] void Fail(const std::string& what) const;
    [[noreturn]] void Fail(ErrorCode code, const std::string& what) const;

    Lexer m_lexer;
    Token m_tok;
    int m_nDepth = 0;
};

}  // namespace TavorenDrv
