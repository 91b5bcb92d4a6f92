// An in-memory VIEW declaration with a fluent interface, over
// FileDeclarations that must outlive it:
//
//   ViewDeclaration(customers).Project({"Id", "Name"}).Filter("CUS:Balance > 0")
//       .JoinKey(orders, "CustKey", {"CUS:ID"}).Inner().Project({"Total"})
//       .End()
//       .Blob();
//
// A join opens a scope like the language's JOIN ... END: the joins declared
// until its End are nested in it, and Project and Inner apply to the
// innermost open join (Project to the primary file when none is open).
// Linking fields are fields of the file the join hangs from. While Blob()
// runs, the writer announces the components; Components() then lists the
// file and key declarations whose objects the view object is given, in order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "descriptors/FileDeclaration.h"
#include "descriptors/IASTView.h"
#include "descriptors/JoinDeclaration.h"
#include "descriptors/ProjectionDeclaration.h"

namespace TavorenCompilerFile {

// One component of a view: a file, or a key (whose file is `file`).
struct ViewComponent {
    const FileDeclaration* file = nullptr;
    const KeyDeclaration* key = nullptr;

    bool IsKey() const { return key != nullptr; }
};

class ViewDeclaration final : public IASTView {
public:
    explicit ViewDeclaration(const FileDeclaration& primary);

    // The view's own label; the writer does not store it.
    ViewDeclaration& Label(std::string_view label);
    const std::string& Label() const { return m_sLabel; }

    ViewDeclaration& Filter(std::string_view filter);
    ViewDeclaration& Order(std::string_view order);
    ViewDeclaration& Project(std::initializer_list<std::string_view> labels);
    ViewDeclaration& Project(std::vector<int32_t> numbers);
    // Labels as a list built at run time.
    ViewDeclaration& ProjectLabels(std::vector<std::string> labels);
    // A join through the key labelled `keyLabel` of `file`.
    ViewDeclaration& JoinKey(const FileDeclaration& file, std::string_view keyLabel,
                             std::initializer_list<std::string_view> links);
    ViewDeclaration& JoinKey(const FileDeclaration& file, std::string_view keyLabel,
                             std::vector<int32_t> links);
    ViewDeclaration& JoinKeyLabels(const FileDeclaration& file, std::string_view keyLabel,
                                   std::vector<std::string> links);
    ViewDeclaration& JoinFile(const FileDeclaration& file, std::string_view expression);
    ViewDeclaration& Inner();
    ViewDeclaration& End();

    // The view-descriptor blob; refreshes Components().
    std::vector<uint8_t> Blob();
    const std::vector<ViewComponent>& Components() const { return m_components; }

    FileHandle GetPrimary() const override { return m_pPrimary; }
    Text GetFilter() const override { return m_sFilter; }
    Text GetOrder() const override { return m_sOrder; }
    const IASTViewProject* GetProj() const override { return &m_proj; }
    Collection<IASTViewJoin> GetJoins() const override { return JoinCollection(m_joins); }
    void RegisterFile(FileHandle oFile) override;
    void RegisterKey(const IASTFileKey& oKey) override;

private:
    ViewDeclaration& AddJoin(std::unique_ptr<JoinDeclaration> join);
    const FileDeclaration& OuterFile() const;
    JoinDeclaration& InnermostJoin(const char* modifier) const;

    std::string m_sLabel;
    const FileDeclaration* m_pPrimary;
    Text m_sFilter;
    Text m_sOrder;
    ProjectionDeclaration m_proj;
    std::vector<std::unique_ptr<JoinDeclaration>> m_joins;
    std::vector<JoinDeclaration*> m_openJoins;
    std::vector<ViewComponent> m_components;
};

}  // namespace TavorenCompilerFile
