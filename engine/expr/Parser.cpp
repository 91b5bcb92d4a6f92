/*
 * Builds the tree by recursive descent with one token of lookahead in m_tok. Each precedence level
 * has a method that parses its operands with the next tighter one: OR and XOR, AND, NOT,
 * comparison, &, + and -, then * / %, ^, signs, and last literals, names and parentheses.
 * ParseChain does the work for the levels with binary operators, and ParseNested leads back to the
 * loosest level while counting depth. A method finds its first token in m_tok and leaves the token
 * after its part there.
 */
#include "engine/expr/Parser.h"

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"
#include "engine/expr/Limits.h"

namespace TavorenDrv {

namespace {

std::unique_ptr<Node> Unary(Op op, size_t pos, std::unique_ptr<Node> operand) {
    auto n = std::make_unique<Node>();
    n->eKind = Node::Kind::Unary;
    n->eOp = op;
    n->nPos = pos;
    n->aKids.push_back(std::move(operand));
    return n;
}

}  // namespace

Parser::Parser(std::string_view text) : m_lexer(text) { Advance(); }

std::unique_ptr<Node> Parser::Parse(std::string_view text) {
    Parser p(text);
    if (p.m_tok.eKind == Token::Kind::End) {
        p.Fail("the expression is empty");
    }
    auto root = p.ParseOr();
    if (p.m_tok.eKind != Token::Kind::End) {
        p.Fail("unexpected '" + p.m_tok.sText + "'");
    }
    return root;
}

void Parser::Advance() { m_tok = m_lexer.Next(); }

bool Parser::AtOp(std::string_view op) const {
    // The kind is tested too, so the string literal '+' is not taken for an operator.
    return m_tok.eKind == Token::Kind::Op && m_tok.sText == op;
}

void Parser::Fail(const std::string& what) const { Fail(ErrorCode::InvalidExpression, what); }

void Parser::Fail(ErrorCode code, const std::string& what) const {
    // The position is that of the current token, so a caller must fail before advancing past the
    // token at fault.
    throw EngineError(code, "position " + std::to_string(m_tok.nPos) + ": " + what);
}

std::unique_ptr<Node> Parser::ParseChain(Operand operand, Operator op) {
    auto first = (this->*operand)();
    std::optional<Op> next = (this->*op)();
    if (!next) {
        // Without an operator the operand passes through unwrapped, so a lone literal rises
        // through the levels without gaining a node.
        return first;
    }
    auto chain = std::make_unique<Node>();
    chain->eKind = Node::Kind::Chain;
    chain->nPos = first->nPos;
    chain->aKids.push_back(std::move(first));
    while (next) {
        // m_tok is still the operator, so its position is taken before Advance: 1 + 2 - 3 gives
        // three operands with Add at 3 and Sub at 7. Evaluation runs left to right, so 2 ^ 3 ^ 2
        // is 64.
        chain->aOps.push_back({*next, m_tok.nPos});
        Advance();
        chain->aKids.push_back((this->*operand)());
        next = (this->*op)();
    }
    return chain;
}

std::unique_ptr<Node> Parser::ParseNested() {
    // The parser's recursion passes through here, so this count bounds its stack and that of later
    // walks over the tree. Level 200 is accepted and 201 fails.
    if (++m_nDepth > ExprLimits::kMaxNesting) {
        Fail("the expression nests more than " + std::to_string(ExprLimits::kMaxNesting) +
             " levels deep");
    }
    auto inner = ParseOr();
    --m_nDepth;
    return inner;
}

std::optional<Op> Parser::OrOp() const {
    if (AtOp("OR")) {
        return Op::Or;
    }
    if (AtOp("XOR")) {
        return Op::Xor;
    }
    return std::nullopt;
}

std::optional<Op> Parser::AndOp() const {
    return AtOp("AND") ? std::optional<Op>(Op::And) : std::nullopt;
}

std::optional<Op> Parser::ComparisonOp() const {
    if (AtOp("=")) {
        return Op::Eq;
    }
    if (AtOp("<>") || AtOp("~=")) {
        return Op::Ne;
    }
    if (AtOp("<")) {
        return Op::Lt;
    }
    if (AtOp(">")) {
        return Op::Gt;
    }
    if (AtOp("<=") || AtOp("=<") || AtOp("~>")) {
        // ~> reads as "not greater" and so joins <=; likewise ~< joins >= below.
        return Op::Le;
    }
    if (AtOp(">=") || AtOp("=>") || AtOp("~<")) {
        return Op::Ge;
    }
    return std::nullopt;
}

std::optional<Op> Parser::ConcatOp() const {
    return AtOp("&") ? std::optional<Op>(Op::Concat) : std::nullopt;
}

std::optional<Op> Parser::AdditiveOp() const {
    if (AtOp("+")) {
        return Op::Add;
    }
    return AtOp("-") ? std::optional<Op>(Op::Sub) : std::nullopt;
}

std::optional<Op> Parser::MultiplicativeOp() const {
    if (AtOp("*")) {
        return Op::Mul;
    }
    if (AtOp("/")) {
        return Op::Div;
    }
    return AtOp("%") ? std::optional<Op>(Op::Mod) : std::nullopt;
}

std::optional<Op> Parser::PowerOp() const {
    return AtOp("^") ? std::optional<Op>(Op::Pow) : std::nullopt;
}

std::unique_ptr<Node> Parser::ParseOr() { return ParseChain(&Parser::ParseAnd, &Parser::OrOp); }

std::unique_ptr<Node> Parser::ParseAnd() { return ParseChain(&Parser::ParseNot, &Parser::AndOp); }

// A run of NOTs is read as one or two: NOT NOT x is the truth of x.
std::unique_ptr<Node> Parser::ParseNot() {
    if (!AtOp("NOT") && !AtOp("~")) {
        return ParseComparison();
    }
    const size_t pos = m_tok.nPos;
    size_t count = 0;
    while (AtOp("NOT") || AtOp("~")) {
        ++count;
        Advance();
    }
    // NOT takes a whole comparison: NOT a = b negates a = b. An even run keeps two nodes instead
    // of none, so that the result is a truth value and not the operand itself; three NOTs become
    // one.
    auto n = Unary(Op::Not, pos, ParseComparison());
    return count % 2 == 0 ? Unary(Op::Not, pos, std::move(n)) : std::move(n);
}

std::unique_ptr<Node> Parser::ParseComparison() {
    return ParseChain(&Parser::ParseConcat, &Parser::ComparisonOp);
}

std::unique_ptr<Node> Parser::ParseConcat() {
    return ParseChain(&Parser::ParseAdditive, &Parser::ConcatOp);
}

std::unique_ptr<Node> Parser::ParseAdditive() {
    return ParseChain(&Parser::ParseMultiplicative, &Parser::AdditiveOp);
}

std::unique_ptr<Node> Parser::ParseMultiplicative() {
    return ParseChain(&Parser::ParsePower, &Parser::MultiplicativeOp);
}

std::unique_ptr<Node> Parser::ParsePower() {
    // Operands may be signed, so -2 ^ 2 is (-2) ^ 2, which gives 4, and 2 ^ -1 needs no
    // parentheses.
    return ParseChain(&Parser::ParseUnary, &Parser::PowerOp);
}

// A run of signs is read as one: its minus signs decide.
std::unique_ptr<Node> Parser::ParseUnary() {
    if (!AtOp("-") && !AtOp("+")) {
        return ParsePrimary();
    }
    const size_t pos = m_tok.nPos;
    bool negative = false;
    while (AtOp("-") || AtOp("+")) {
        // Flips at each minus: - + - 5 goes true, true, false and ends as Plus, which stays a node
        // because it turns its operand into a number.
        negative = negative != AtOp("-");
        Advance();
    }
    return Unary(negative ? Op::Neg : Op::Plus, pos, ParsePrimary());
}

Decimal Parser::Number() const {
    try {
        if (const std::optional<Decimal> d = Decimal::Parse(m_tok.sText)) {
            return *d;
        }
    } catch (const ExprLimits::LimitError& e) {
        Fail(e.Code(), e.Detail());
    }
    Fail("'" + m_tok.sText + "' is not a number");
}

std::unique_ptr<Node> Parser::ParsePrimary() {
    auto n = std::make_unique<Node>();
    n->nPos = m_tok.nPos;
    switch (m_tok.eKind) {
        case Token::Kind::Number:
            n->literal = Value::Number(Number());
            Advance();
            return n;
        case Token::Kind::String:
            if (m_tok.sText.size() > ExprLimits::kMaxTextBytes) {
                Fail(ErrorCode::ExpressionLimit, "the text is longer than " +
                                                     std::to_string(ExprLimits::kMaxTextBytes) +
                                                     " bytes");
            }
            n->literal = Value::Text(m_tok.sText);
            Advance();
            return n;
        case Token::Kind::LParen: {
            Advance();
            auto inner = ParseNested();
            if (m_tok.eKind != Token::Kind::RParen) {
                Fail("')' expected");
            }
            Advance();
            // The parentheses leave no node of their own; the place of the inner node in the tree
            // keeps the grouping.
            return inner;
        }
        case Token::Kind::Name:
            return ParseName();
        case Token::Kind::End:
            Fail("the expression ends too early");
        default:
            Fail("unexpected '" + m_tok.sText + "'");
    }
}

// A field label, optionally subscripted, or a call NAME(args...). A call may
// end its list with a comma (the pre-parser writes F('F',) for F()).
std::unique_ptr<Node> Parser::ParseName() {
    auto n = std::make_unique<Node>();
    n->nPos = m_tok.nPos;
    n->sName = m_tok.sText;
    Advance();
    if (m_tok.eKind == Token::Kind::LParen) {
        n->eKind = Node::Kind::Call;
        // Call names are compared in upper case; a field label keeps its spelling, as ResolveField
        // ignores case.
        n->sName = Text::Upper(n->sName);
        Advance();
        // Accepts F() with no arguments and F(a,) with one; F(,) fails because ParseNested finds a
        // comma where an operand must start.
        while (m_tok.eKind != Token::Kind::RParen) {
            n->aKids.push_back(ParseNested());
            if (m_tok.eKind == Token::Kind::Comma) {
                Advance();
            } else if (m_tok.eKind != Token::Kind::RParen) {
                Fail("',' or ')' expected");
            }
        }
        Advance();
        return n;
    }
    n->eKind = Node::Kind::Field;
    if (m_tok.eKind == Token::Kind::LBracket) {
        Advance();
        // One subscript only: X[1,2] fails at the comma. Its range is checked at evaluation.
        n->aKids.push_back(ParseNested());
        if (m_tok.eKind != Token::Kind::RBracket) {
            Fail("']' expected");
        }
        Advance();
    }
    return n;
}

}  // namespace TavorenDrv
