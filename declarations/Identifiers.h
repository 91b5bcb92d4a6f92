// Labels become C++ names in generated code, so a label must be a name the
// compiler takes as it is: an identifier that is no keyword and not one of
// the names the implementation reserves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace TavorenDeclarations {

// Why `label` cannot be used, or nothing when it can.
std::optional<std::string> IdentifierFault(std::string_view label);

}  // namespace TavorenDeclarations
