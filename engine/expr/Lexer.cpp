/*
 * Turns the text into tokens on demand: each call of Next skips blanks, lets the first character
 * choose the kind of token and leaves m_i just behind it. At the end of the text it returns End,
 * however often it is called. Grammar is left to the parser, so a sign is an operator and not part
 * of the number after it.
 */
#include "engine/expr/Lexer.h"

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"

namespace TavorenDrv {

namespace {

bool IsNameStart(unsigned char c) {
    // Bytes from 0xC0 up count as letters, which is where Windows-1252 and Latin-1 keep accented
    // ones. The argument has to be unsigned: a plain char may be negative there and would fail the
    // test.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0xC0;
}

bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == ':'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Token Lexer::Next() {
    while (m_i < m_text.size() && (m_text[m_i] == ' ' || m_text[m_i] == '\t' ||
                                   m_text[m_i] == '\r' || m_text[m_i] == '\n')) {
        ++m_i;
    }
    Token t;
    t.nPos = m_i + 1;
    if (m_i >= m_text.size()) {
        return t;
    }
    const char c = m_text[m_i];
    const auto c1 = static_cast<unsigned char>(c);
    // A point starts a number only before a digit, so .5 is one token. There is no exponent: 1E5
    // gives the number 1 and the name E5.
    if (IsDigit(c) || (c == '.' && m_i + 1 < m_text.size() && IsDigit(m_text[m_i + 1]))) {
        size_t start = m_i;
        while (m_i < m_text.size() && IsDigit(m_text[m_i])) {
            ++m_i;
        }
        if (m_i < m_text.size() && m_text[m_i] == '.') {
            ++m_i;
            while (m_i < m_text.size() && IsDigit(m_text[m_i])) {
                ++m_i;
            }
        }
        t.eKind = Token::Kind::Number;
        t.sText = std::string(m_text.substr(start, m_i - start));
        return t;
    }
    if (c == '\'') {
        ++m_i;
        for (;;) {
            if (m_i >= m_text.size()) {
                throw EngineError(
                    ErrorCode::InvalidExpression,
                    "position " + std::to_string(t.nPos) + ": the string is not closed");
            }
            // Two quotes together stand for one and do not end the string: 'it''s' gives it's.
            if (m_text[m_i] == '\'') {
                if (m_i + 1 < m_text.size() && m_text[m_i + 1] == '\'') {
                    t.sText.push_back('\'');
                    m_i += 2;
                    continue;
                }
                ++m_i;
                break;
            }
            t.sText.push_back(m_text[m_i++]);
        }
        t.eKind = Token::Kind::String;
        return t;
    }
    if (IsNameStart(c1)) {
        size_t start = m_i;
        while (m_i < m_text.size() && IsNameChar(static_cast<unsigned char>(m_text[m_i]))) {
            ++m_i;
        }
        t.sText = std::string(m_text.substr(start, m_i - start));
        // Only the whole word counts, in upper or lower case: or is an operator, while ORDER is a
        // name and keeps its spelling.
        const std::string upper = Text::Upper(t.sText);
        if (upper == "AND" || upper == "OR" || upper == "XOR" || upper == "NOT") {
            t.eKind = Token::Kind::Op;
            t.sText = upper;
        } else {
            t.eKind = Token::Kind::Name;
        }
        return t;
    }
    ++m_i;
    switch (c) {
        case '(':
            t.eKind = Token::Kind::LParen;
            return t;
        case ')':
            t.eKind = Token::Kind::RParen;
            return t;
        case ',':
            t.eKind = Token::Kind::Comma;
            return t;
        case '[':
            t.eKind = Token::Kind::LBracket;
            return t;
        case ']':
            t.eKind = Token::Kind::RBracket;
            return t;
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '^':
        case '&':
            t.eKind = Token::Kind::Op;
            t.sText = std::string(1, c);
            return t;
        case '=':
        case '<':
        case '>':
        case '~': {
            t.eKind = Token::Kind::Op;
            t.sText = std::string(1, c);
            const char n = m_i < m_text.size() ? m_text[m_i] : '\0';
            // A pair must stand without a blank between: <= is one token, < = two. At the end of
            // the text n is '\0', which completes no pair.
            const bool pair = (c == '<' && (n == '>' || n == '=')) || (c == '>' && n == '=') ||
                              (c == '=' && (n == '<' || n == '>')) ||
                              (c == '~' && (n == '=' || n == '<' || n == '>'));
            if (pair) {
                t.sText.push_back(n);
                ++m_i;
            }
            return t;
        }
        default:
            break;
    }
    throw EngineError(ErrorCode::InvalidExpression, "position " + std::to_string(t.nPos) +
                                                        ": unexpected character '" +
                                                        std::string(1, c) + "'");
}

}  // namespace TavorenDrv
