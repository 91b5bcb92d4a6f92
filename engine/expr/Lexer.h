// Splits an expression text into tokens. Positions count characters from 1.
#pragma once

#include <string>
#include <string_view>

namespace TavorenDrv {

struct Token {
    enum class Kind { End, Number, String, Name, Op, LParen, RParen, Comma, LBracket, RBracket };
    Kind eKind = Kind::End;
    std::string sText;  // a string's content with '' undoubled; an operator's spelling (upper case
                        // for words)
    size_t nPos = 0;
};

class Lexer {
public:
    explicit Lexer(std::string_view text) : m_text(text) {}
    // Throws EngineError(InvalidExpression) for a character that starts no
    // token and for a string left open.
    Token Next();

private:
    std::string_view m_text;
    size_t m_i = 0;
};

}  // namespace TavorenDrv
