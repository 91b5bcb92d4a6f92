/*
 * Holds labels or numbers as given and turns them into field numbers only when Resolve is called
 * with a file.
 */
#include "descriptors/FieldReferences.h"

#include "descriptors/FileDeclaration.h"

namespace TavorenCompilerFile {

FieldReferences::FieldReferences(std::initializer_list<std::string_view> labels)
    : m_refs(std::vector<std::string>(labels.begin(), labels.end())) {}

FieldReferences::FieldReferences(std::vector<std::string> labels) : m_refs(std::move(labels)) {}

FieldReferences::FieldReferences(std::vector<int32_t> numbers) : m_refs(std::move(numbers)) {}

IntArray FieldReferences::Resolve(const FileDeclaration& file) const {
    if (!m_refs) return std::nullopt;
    // Numbers are returned unchanged, without being checked against `file`.
    if (const auto* numbers = std::get_if<std::vector<int32_t>>(&*m_refs)) return *numbers;
    std::vector<int32_t> resolved;
    // Order and repeated labels are kept, so result i belongs to label i.
    for (const std::string& label : std::get<std::vector<std::string>>(*m_refs)) {
        resolved.push_back(file.FieldNumber(label));
    }
    return resolved;
}

}  // namespace TavorenCompilerFile
