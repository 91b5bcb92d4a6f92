// Rewrites an expression text before it goes to the engine: every bound
// name becomes a call that carries the name itself as its first argument
// (X -> X('X'), A[2] -> A('A',2), F(x) -> F('F',X('X'))), and bound
// expressions are expanded in place. Names are looked up upper-cased in one
// name table; unbound names and literals pass unchanged.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "eval/NameTable.h"

namespace Tavoren {

// Expression texts being expanded at the moment; an expression that reaches
// itself again expands to nothing there.
using ParsedSet = std::set<std::string>;

class ExpressionPreParser {
public:
    explicit ExpressionPreParser(const NameTable& table) : m_table(table) {}

    // Reports nothing: malformed text is rewritten by the same rules.
    std::string Parse(std::string_view e, ParsedSet& parsed) const;

private:
    using Text = std::u32string;
    using TextView = std::u32string_view;

    Text Rewrite(TextView in, ParsedSet& parsed) const;
    // Writes the rewritten name in[begin, end) and answers where scanning
    // goes on.
    std::size_t RewriteName(TextView in, std::size_t begin, std::size_t end, Text& out,
                            ParsedSet& parsed) const;

    const NameTable& m_table;
};

}  // namespace Tavoren
