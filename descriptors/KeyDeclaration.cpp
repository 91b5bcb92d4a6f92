/*
 * Turns a key's component list into field numbers and sort directions. The list holds either
 * signed labels or signed numbers, and GetFields and GetSortOrderDesc walk it in the same order,
 * so entry n of both results describes the same component. A key without components gives an
 * absent result from both, while an empty list gives an empty one.
 */
#include "descriptors/KeyDeclaration.h"

#include "descriptors/FileDeclaration.h"

namespace TavorenCompilerFile {

namespace {

struct Component {
    std::string_view label;
    bool descending;
};

// "-CUS:NAME" gives the label "CUS:NAME" and descending true. The label is a view into the
// caller's text, which must outlive it.
Component Split(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        return {text.substr(1), text.front() == '-'};
    }
    return {text, false};
}

}  // namespace

KeyDeclaration::KeyDeclaration(const FileDeclaration& file, std::string label,
                               std::optional<Components> components, bool index, int32_t id)
    : m_pFile(&file),
      m_sLabel(label.empty() ? Text() : Text(std::move(label))),
      m_components(std::move(components)),
      m_bIndex(index),
      m_nId(id) {}

IntArray KeyDeclaration::GetFields() const {
    if (!m_components) return std::nullopt;
    std::vector<int32_t> fields;
    if (const auto* labels = std::get_if<std::vector<std::string>>(&*m_components)) {
        for (const std::string& text : *labels) {
            fields.push_back(m_pFile->FieldNumber(Split(text).label));
        }
    } else {
        for (const int32_t number : std::get<std::vector<int32_t>>(*m_components)) {
            // The sign only carries the direction: -3 is field 3 here, and GetSortOrderDesc
            // reports it as descending.
            fields.push_back(number < 0 ? -number : number);
        }
    }
    return fields;
}

BoolArray KeyDeclaration::GetSortOrderDesc() const {
    if (!m_components) return std::nullopt;
    std::vector<bool> descending;
    if (const auto* labels = std::get_if<std::vector<std::string>>(&*m_components)) {
        for (const std::string& text : *labels) {
            descending.push_back(Split(text).descending);
        }
    } else {
        for (const int32_t number : std::get<std::vector<int32_t>>(*m_components)) {
            descending.push_back(number < 0);
        }
    }
    return descending;
}

const IASTFile* KeyDeclaration::GetFile() const { return m_pFile; }

}  // namespace TavorenCompilerFile
