// Builds the tree of an expression text; operators from lowest to highest:
// OR XOR; AND; NOT ~; comparisons; &; + -; * / %; ^; unary - +.
#pragma once

#include <memory>
#include <string_view>

#include "engine/expr/Lexer.h"
#include "engine/expr/Node.h"

namespace TavorenDrv {

class Parser {
public:
    // Throws EngineError(InvalidExpression) with the position in the detail.
    static std::unique_ptr<Node> Parse(std::string_view text);

private:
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

    bool AtOp(std::string_view op) const;
    void Advance();
    [[noreturn]] void Fail(const std::string& what) const;
    std::unique_ptr<Node> Binary(Op op, size_t pos, std::unique_ptr<Node> l,
                                 std::unique_ptr<Node> r) const;
    // Records the node's height; a tree too deep to walk safely fails.
    std::unique_ptr<Node> Seal(std::unique_ptr<Node> n) const;

    Lexer m_lexer;
    Token m_tok;
    int m_nDepth = 0;
};

}  // namespace TavorenDrv
