// A list of fields of one file, named by label or by number, resolved to
// field numbers when the writer asks: a projection or a join's linking
// fields.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "descriptors/ASTTypes.h"

namespace TavorenCompilerFile {

class FileDeclaration;

class FieldReferences {
public:
    // No list at all.
    FieldReferences() = default;
    explicit FieldReferences(std::initializer_list<std::string_view> labels);
    explicit FieldReferences(std::vector<std::string> labels);
    explicit FieldReferences(std::vector<int32_t> numbers);

    // Labels are looked up in `file`; throws std::invalid_argument for one
    // it does not declare.
    IntArray Resolve(const FileDeclaration& file) const;

private:
    std::optional<std::variant<std::vector<std::string>, std::vector<int32_t>>> m_refs;
};

}  // namespace TavorenCompilerFile
