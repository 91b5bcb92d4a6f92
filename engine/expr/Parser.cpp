#include "engine/expr/Parser.h"

#include <algorithm>

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"

namespace TavorenDrv {

namespace {

// Nesting beyond this is taken for garbage rather than risking the stack.
constexpr int kMaxDepth = 200;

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
    return m_tok.eKind == Token::Kind::Op && m_tok.sText == op;
}

void Parser::Fail(const std::string& what) const {
    throw EngineError(ErrorCode::InvalidExpression,
                      "position " + std::to_string(m_tok.nPos) + ": " + what);
}

std::unique_ptr<Node> Parser::Seal(std::unique_ptr<Node> n) const {
    for (const auto& kid : n->aKids) {
        n->nHeight = std::max(n->nHeight, kid->nHeight + 1);
    }
    if (n->nHeight > kMaxDepth) {
        Fail("the expression nests too deeply");
    }
    return n;
}

std::unique_ptr<Node> Parser::Binary(Op op, size_t pos, std::unique_ptr<Node> l,
                                     std::unique_ptr<Node> r) const {
    auto n = std::make_unique<Node>();
    n->eKind = Node::Kind::Binary;
    n->eOp = op;
    n->nPos = pos;
    n->aKids.push_back(std::move(l));
    n->aKids.push_back(std::move(r));
    return Seal(std::move(n));
}

std::unique_ptr<Node> Parser::ParseOr() {
    if (++m_nDepth > kMaxDepth) {
        Fail("the expression nests too deeply");
    }
    auto left = ParseAnd();
    while (AtOp("OR") || AtOp("XOR")) {
        Op op = AtOp("OR") ? Op::Or : Op::Xor;
        size_t pos = m_tok.nPos;
        Advance();
        left = Binary(op, pos, std::move(left), ParseAnd());
    }
    --m_nDepth;
    return left;
}

std::unique_ptr<Node> Parser::ParseAnd() {
    auto left = ParseNot();
    while (AtOp("AND")) {
        size_t pos = m_tok.nPos;
        Advance();
        left = Binary(Op::And, pos, std::move(left), ParseNot());
    }
    return left;
}

std::unique_ptr<Node> Parser::ParseNot() {
    if (AtOp("NOT") || AtOp("~")) {
        if (++m_nDepth > kMaxDepth) {
            Fail("the expression nests too deeply");
        }
        auto n = std::make_unique<Node>();
        n->eKind = Node::Kind::Unary;
        n->eOp = Op::Not;
        n->nPos = m_tok.nPos;
        Advance();
        n->aKids.push_back(ParseNot());
        --m_nDepth;
        return Seal(std::move(n));
    }
    return ParseComparison();
}

std::unique_ptr<Node> Parser::ParseComparison() {
    auto left = ParseConcat();
    for (;;) {
        Op op;
        if (AtOp("=")) {
            op = Op::Eq;
        } else if (AtOp("<>") || AtOp("~=")) {
            op = Op::Ne;
        } else if (AtOp("<")) {
            op = Op::Lt;
        } else if (AtOp(">")) {
            op = Op::Gt;
        } else if (AtOp("<=") || AtOp("=<") || AtOp("~>")) {
            op = Op::Le;
        } else if (AtOp(">=") || AtOp("=>") || AtOp("~<")) {
            op = Op::Ge;
        } else {
            return left;
        }
        size_t pos = m_tok.nPos;
        Advance();
        left = Binary(op, pos, std::move(left), ParseConcat());
    }
}

std::unique_ptr<Node> Parser::ParseConcat() {
    auto left = ParseAdditive();
    while (AtOp("&")) {
        size_t pos = m_tok.nPos;
        Advance();
        left = Binary(Op::Concat, pos, std::move(left), ParseAdditive());
    }
    return left;
}

std::unique_ptr<Node> Parser::ParseAdditive() {
    auto left = ParseMultiplicative();
    while (AtOp("+") || AtOp("-")) {
        Op op = AtOp("+") ? Op::Add : Op::Sub;
        size_t pos = m_tok.nPos;
        Advance();
        left = Binary(op, pos, std::move(left), ParseMultiplicative());
    }
    return left;
}

std::unique_ptr<Node> Parser::ParseMultiplicative() {
    auto left = ParsePower();
    while (AtOp("*") || AtOp("/") || AtOp("%")) {
        Op op = AtOp("*") ? Op::Mul : (AtOp("/") ? Op::Div : Op::Mod);
        size_t pos = m_tok.nPos;
        Advance();
        left = Binary(op, pos, std::move(left), ParsePower());
    }
    return left;
}

std::unique_ptr<Node> Parser::ParsePower() {
    auto left = ParseUnary();
    while (AtOp("^")) {
        size_t pos = m_tok.nPos;
        Advance();
        left = Binary(Op::Pow, pos, std::move(left), ParseUnary());
    }
    return left;
}

std::unique_ptr<Node> Parser::ParseUnary() {
    if (AtOp("-") || AtOp("+")) {
        if (++m_nDepth > kMaxDepth) {
            Fail("the expression nests too deeply");
        }
        auto n = std::make_unique<Node>();
        n->eKind = Node::Kind::Unary;
        n->eOp = AtOp("-") ? Op::Neg : Op::Plus;
        n->nPos = m_tok.nPos;
        Advance();
        n->aKids.push_back(ParseUnary());
        --m_nDepth;
        return Seal(std::move(n));
    }
    return ParsePrimary();
}

std::unique_ptr<Node> Parser::ParsePrimary() {
    auto n = std::make_unique<Node>();
    n->nPos = m_tok.nPos;
    switch (m_tok.eKind) {
        case Token::Kind::Number:
            n->literal = Value::Number(Decimal::Parse(m_tok.sText).value_or(Decimal{}));
            Advance();
            return n;
        case Token::Kind::String:
            n->literal = Value::Text(m_tok.sText);
            Advance();
            return n;
        case Token::Kind::LParen: {
            Advance();
            auto inner = ParseOr();
            if (m_tok.eKind != Token::Kind::RParen) {
                Fail("')' expected");
            }
            Advance();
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
        n->sName = Text::Upper(n->sName);
        Advance();
        while (m_tok.eKind != Token::Kind::RParen) {
            n->aKids.push_back(ParseOr());
            if (m_tok.eKind == Token::Kind::Comma) {
                Advance();
            } else if (m_tok.eKind != Token::Kind::RParen) {
                Fail("',' or ')' expected");
            }
        }
        Advance();
        return Seal(std::move(n));
    }
    n->eKind = Node::Kind::Field;
    if (m_tok.eKind == Token::Kind::LBracket) {
        Advance();
        n->aKids.push_back(ParseOr());
        if (m_tok.eKind != Token::Kind::RBracket) {
            Fail("']' expected");
        }
        Advance();
    }
    return Seal(std::move(n));
}

}  // namespace TavorenDrv
