// One KEY or INDEX of a FileDeclaration. Components are given by field
// label ("+Id", "-CUS:NAME"; no sign means ascending) or by field number
// (negative for descending), and labels are resolved against the file when
// the writer asks for them, so keys may be declared before their fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "descriptors/IASTFileKey.h"

namespace TavorenCompilerFile {

class FileDeclaration;

class KeyDeclaration final : public IASTFileKey {
public:
    using Components = std::variant<std::vector<std::string>, std::vector<int32_t>>;

    // Without components the key gets them at run time (a dynamic index).
    KeyDeclaration(const FileDeclaration& file, std::string label,
                   std::optional<Components> components, bool index, int32_t id);

    void SetPrimary() { m_bPrimary = true; }
    void SetDup() { m_bDup = true; }
    void SetOpt() { m_bOpt = true; }
    void SetNoCase() { m_bNoCase = true; }
    void SetName(std::string name) { m_sName = std::move(name); }
    // The file a moved FileDeclaration now lives in.
    void Rebind(const FileDeclaration& file) { m_pFile = &file; }
    const FileDeclaration& File() const { return *m_pFile; }

    bool IsIndex() const override { return m_bIndex; }
    bool IsPrimary() const override { return m_bPrimary; }
    bool IsOpt() const override { return m_bOpt; }
    bool IsDup() const override { return m_bDup; }
    Text GetLabel() const override { return m_sLabel; }
    Text GetName() const override { return m_sName; }
    // Throws std::invalid_argument for a label the file does not declare.
    IntArray GetFields() const override;
    BoolArray GetSortOrderDesc() const override;
    int32_t GetId() const override { return m_nId; }
    const IASTFile* GetFile() const override;
    bool IsSortNoCase() const override { return m_bNoCase; }

private:
    const FileDeclaration* m_pFile;
    Text m_sLabel;
    Text m_sName;
    std::optional<Components> m_components;
    bool m_bIndex;
    bool m_bPrimary = false;
    bool m_bDup = false;
    bool m_bOpt = false;
    bool m_bNoCase = false;
    int32_t m_nId;
};

}  // namespace TavorenCompilerFile
