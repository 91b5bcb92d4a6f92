// Reads the TOML text of a declaration file into a DeclarationSet: every
// table and key is checked against what it may hold, every label against
// what it may name, and the first fault stops reading with a
// DeclarationError at the line of the item it is in.
#pragma once

#include <string>
#include <string_view>

#include "declarations/DeclarationSet.h"

namespace TavorenDeclarations {

class DeclarationReader {
public:
    explicit DeclarationReader(std::string_view sourceName) : m_sourceName(sourceName) {}

    DeclarationSet Read(std::string_view tomlText) const;

private:
    std::string m_sourceName;
};

}  // namespace TavorenDeclarations
