/*
 * Keeps a declaration tree in which a group owns its members and shows them to the syntax-tree
 * interface as plain pointers.
 */
#include "descriptors/FieldDeclaration.h"

namespace TavorenCompilerFile {

FieldDeclaration::FieldDeclaration(FieldType type, Text label, int32_t length, int32_t precision,
                                   int32_t number)
    : m_type(type),
      m_sLabel(std::move(label)),
      m_nLength(length),
      m_nPrecision(precision),
      m_nNumber(number) {}

// `member` must not be null. The returned reference stays valid when more members are added, as
// the vector moves only the owning pointers.
FieldDeclaration& FieldDeclaration::AddMember(std::unique_ptr<FieldDeclaration> member) {
    m_members.push_back(std::move(member));
    return *m_members.back();
}

Collection<IASTFileField> FieldDeclaration::GetFields() const {
    // Only groups and the record have a member collection.
    if (m_type != FieldType::GROUP) return std::nullopt;
    // An empty group yields an empty list, not nullopt.
    std::vector<const IASTFileField*> fields;
    fields.reserve(m_members.size());
    for (const auto& member : m_members) {
        fields.push_back(member.get());
    }
    return fields;
}

}  // namespace TavorenCompilerFile
