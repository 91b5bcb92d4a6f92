/*
 * Holds one join of a view and answers the view writer's questions from it. A key join takes its
 * file and projection from the key, and finds its linking fields in the enclosing file. Files and
 * keys are kept as plain pointers, so they must outlive the join and stay in place.
 */
#include "descriptors/JoinDeclaration.h"

#include "descriptors/FileDeclaration.h"

namespace TavorenCompilerFile {

JoinDeclaration::JoinDeclaration(const KeyDeclaration& key, const FileDeclaration& outer,
                                 FieldReferences links)
    : m_pFile(&key.File()),
      m_pKey(&key),
      m_pOuter(&outer),
      m_links(std::move(links)),
      m_proj(key.File()) {}

JoinDeclaration::JoinDeclaration(const FileDeclaration& file, std::string expression)
    : m_pFile(&file), m_sExpr(std::move(expression)), m_proj(file) {}

JoinDeclaration& JoinDeclaration::AddJoin(std::unique_ptr<JoinDeclaration> join) {
    // Owned through pointers, nested joins keep their address when the list grows, so earlier
    // returned references stay valid.
    m_joins.push_back(std::move(join));
    return *m_joins.back();
}

FileHandle JoinDeclaration::GetFile() const { return m_pFile; }

IntArray JoinDeclaration::GetFields() const {
    if (m_pOuter == nullptr) return std::nullopt;
    return m_links.Resolve(*m_pOuter);
}

Collection<IASTViewJoin> JoinDeclaration::GetJoins() const { return JoinCollection(m_joins); }

Collection<IASTViewJoin> JoinCollection(
    const std::vector<std::unique_ptr<JoinDeclaration>>& joins) {
    if (joins.empty()) return std::nullopt;
    std::vector<const IASTViewJoin*> list;
    list.reserve(joins.size());
    for (const auto& join : joins) {
        list.push_back(join.get());
    }
    return list;
}

}  // namespace TavorenCompilerFile
