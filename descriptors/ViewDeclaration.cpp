/*
 * Builds a view as a tree of joins under a primary file, one chained call at a time, and turns it
 * into a blob. m_joins owns the top-level joins, while m_openJoins is a stack of plain pointers to
 * the joins not yet ended; its back decides where Project, Inner and the next join go. Blob gives
 * the tree to CViewInfo, which announces the components back through RegisterFile and RegisterKey.
 */
#include "descriptors/ViewDeclaration.h"

#include <stdexcept>

#include "descriptors/CViewInfo.h"

namespace TavorenCompilerFile {

ViewDeclaration::ViewDeclaration(const FileDeclaration& primary)
    : m_pPrimary(&primary), m_proj(primary) {}

ViewDeclaration& ViewDeclaration::Label(std::string_view label) {
    m_sLabel = std::string(label);
    return *this;
}

ViewDeclaration& ViewDeclaration::Filter(std::string_view filter) {
    m_sFilter = std::string(filter);
    return *this;
}

ViewDeclaration& ViewDeclaration::Order(std::string_view order) {
    m_sOrder = std::string(order);
    return *this;
}

// With joins A and B opened in that order, this sets the projection of B; after one End it sets
// that of A, and after two the view's own.
ViewDeclaration& ViewDeclaration::Project(std::initializer_list<std::string_view> labels) {
    (m_openJoins.empty() ? m_proj : m_openJoins.back()->Projection()).Set(FieldReferences(labels));
    return *this;
}

ViewDeclaration& ViewDeclaration::Project(std::vector<int32_t> numbers) {
    (m_openJoins.empty() ? m_proj : m_openJoins.back()->Projection())
        .Set(FieldReferences(std::move(numbers)));
    return *this;
}

ViewDeclaration& ViewDeclaration::ProjectLabels(std::vector<std::string> labels) {
    (m_openJoins.empty() ? m_proj : m_openJoins.back()->Projection())
        .Set(FieldReferences(std::move(labels)));
    return *this;
}

// OuterFile() is evaluated before AddJoin pushes the new join, so the links are resolved for the
// enclosing file. Pushing first would make the join link to itself.
ViewDeclaration& ViewDeclaration::JoinKey(const FileDeclaration& file, std::string_view keyLabel,
                                          std::initializer_list<std::string_view> links) {
    return AddJoin(std::make_unique<JoinDeclaration>(file.KeyByLabel(keyLabel), OuterFile(),
                                                     FieldReferences(links)));
}

ViewDeclaration& ViewDeclaration::JoinKey(const FileDeclaration& file, std::string_view keyLabel,
                                          std::vector<int32_t> links) {
    return AddJoin(std::make_unique<JoinDeclaration>(file.KeyByLabel(keyLabel), OuterFile(),
                                                     FieldReferences(std::move(links))));
}

ViewDeclaration& ViewDeclaration::JoinKeyLabels(const FileDeclaration& file,
                                                std::string_view keyLabel,
                                                std::vector<std::string> links) {
    return AddJoin(std::make_unique<JoinDeclaration>(file.KeyByLabel(keyLabel), OuterFile(),
                                                     FieldReferences(std::move(links))));
}

ViewDeclaration& ViewDeclaration::JoinFile(const FileDeclaration& file,
                                           std::string_view expression) {
    return AddJoin(std::make_unique<JoinDeclaration>(file, std::string(expression)));
}

ViewDeclaration& ViewDeclaration::Inner() {
    InnermostJoin("Inner()").SetInner();
    return *this;
}

// The check comes first because pop_back on an empty vector is undefined. Only the scope closes;
// the join stays in the tree.
ViewDeclaration& ViewDeclaration::End() {
    InnermostJoin("End()");
    m_openJoins.pop_back();
    return *this;
}

// Clearing first keeps a second call from adding its components to those of the first. A join
// without an End is still part of the tree, since AddJoin attaches it when it opens.
std::vector<uint8_t> ViewDeclaration::Blob() {
    m_components.clear();
    return CViewInfo(*this).m_arrViewInfo;
}

// The handle must be a FileDeclaration pointer, as GetPrimary() gives out; the cast checks
// nothing.
void ViewDeclaration::RegisterFile(FileHandle oFile) {
    m_components.push_back({static_cast<const FileDeclaration*>(oFile), nullptr});
}

void ViewDeclaration::RegisterKey(const IASTFileKey& oKey) {
    // Every key this view hands out is one of its declarations' keys.
    const auto& key = static_cast<const KeyDeclaration&>(oKey);
    m_components.push_back({&key.File(), &key});
}

// A top-level join lives behind a unique_ptr, so its address in m_openJoins stays valid when
// m_joins grows.
ViewDeclaration& ViewDeclaration::AddJoin(std::unique_ptr<JoinDeclaration> join) {
    JoinDeclaration& added = m_openJoins.empty() ? *m_joins.emplace_back(std::move(join))
                                                 : m_openJoins.back()->AddJoin(std::move(join));
    m_openJoins.push_back(&added);
    return *this;
}

const FileDeclaration& ViewDeclaration::OuterFile() const {
    return m_openJoins.empty() ? *m_pPrimary : m_openJoins.back()->File();
}

// `modifier` only serves the message, as in "view: End() needs an open join".
JoinDeclaration& ViewDeclaration::InnermostJoin(const char* modifier) const {
    if (m_openJoins.empty()) {
        throw std::logic_error(std::string("view: ") + modifier + " needs an open join");
    }
    return *m_openJoins.back();
}

}  // namespace TavorenCompilerFile
