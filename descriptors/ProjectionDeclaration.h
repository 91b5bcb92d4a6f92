// The PROJECT list of a view's file or of a join.
#pragma once

#include "descriptors/FieldReferences.h"
#include "descriptors/IASTViewProject.h"

namespace TavorenCompilerFile {

class ProjectionDeclaration final : public IASTViewProject {
public:
    explicit ProjectionDeclaration(const FileDeclaration& file) : m_pFile(&file) {}

    void Set(FieldReferences fields) { m_fields = std::move(fields); }

    IntArray GetFields() const override { return m_fields.Resolve(*m_pFile); }

private:
    const FileDeclaration* m_pFile;
    FieldReferences m_fields;
};

}  // namespace TavorenCompilerFile
