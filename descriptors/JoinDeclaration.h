// One JOIN of a ViewDeclaration: through a key of the joined file with
// linking fields of the enclosing file, or on a file and an expression.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "descriptors/FieldReferences.h"
#include "descriptors/IASTViewJoin.h"
#include "descriptors/KeyDeclaration.h"
#include "descriptors/ProjectionDeclaration.h"

namespace TavorenCompilerFile {

class JoinDeclaration final : public IASTViewJoin {
public:
    // A key join. Link labels are looked up in `outer`, the file the join
    // hangs from.
    JoinDeclaration(const KeyDeclaration& key, const FileDeclaration& outer, FieldReferences links);
    // A file join.
    JoinDeclaration(const FileDeclaration& file, std::string expression);

    const FileDeclaration& File() const { return *m_pFile; }
    ProjectionDeclaration& Projection() { return m_proj; }
    void SetInner() { m_bInner = true; }
    JoinDeclaration& AddJoin(std::unique_ptr<JoinDeclaration> join);

    const IASTViewProject* GetProj() const override { return &m_proj; }
    FileHandle GetFile() const override;
    const IASTFileKey* GetKey() const override { return m_pKey; }
    IntArray GetFields() const override;
    Text GetExpr() const override { return m_sExpr; }
    Collection<IASTViewJoin> GetJoins() const override;
    bool IsInner() const override { return m_bInner; }

private:
    const FileDeclaration* m_pFile;
    const KeyDeclaration* m_pKey = nullptr;
    const FileDeclaration* m_pOuter = nullptr;
    FieldReferences m_links;
    Text m_sExpr;
    ProjectionDeclaration m_proj;
    std::vector<std::unique_ptr<JoinDeclaration>> m_joins;
    bool m_bInner = false;
};

// The join list of a view or of a join, as the syntax tree gives it: absent
// when empty.
Collection<IASTViewJoin> JoinCollection(const std::vector<std::unique_ptr<JoinDeclaration>>& joins);

}  // namespace TavorenCompilerFile
