// The FILE and VIEW declarations of one declaration file (TOML, described
// in docs/declarations.md), read into the project's declaration builders.
// Everything a declaration says is checked while it is read: a set that
// loads can be written into descriptors and generated into classes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "declarations/DeclarationError.h"
#include "declarations/Overlay.h"
#include "descriptors/FileDeclaration.h"
#include "descriptors/ViewDeclaration.h"

namespace TavorenDeclarations {

class DeclarationReader;

class DeclarationSet {
public:
    // Throw DeclarationError for a file that cannot be read, is not TOML or
    // declares something impossible; `sourceName` names the text in messages.
    static DeclarationSet Load(const std::filesystem::path& path);
    static DeclarationSet Parse(std::string_view tomlText, std::string_view sourceName);

    DeclarationSet(DeclarationSet&&) noexcept = default;
    DeclarationSet& operator=(DeclarationSet&&) noexcept = default;
    DeclarationSet(const DeclarationSet&) = delete;
    DeclarationSet& operator=(const DeclarationSet&) = delete;
    ~DeclarationSet();

    // Files and views in declaration order; labels as declared. A view
    // has been written once, so its Components() are known.
    const std::vector<std::unique_ptr<TavorenCompilerFile::FileDeclaration>>& Files() const {
        return m_files;
    }
    const std::vector<std::unique_ptr<TavorenCompilerFile::ViewDeclaration>>& Views() const {
        return m_views;
    }
    // Case-insensitive by label; nullptr when absent.
    const TavorenCompilerFile::FileDeclaration* FindFile(std::string_view label) const;
    const TavorenCompilerFile::ViewDeclaration* FindView(std::string_view label) const;

    // The OVER fields of a file, which share the bytes of a declared field
    // and so are no part of its descriptor.
    const std::vector<Overlay>& Overlays(const TavorenCompilerFile::FileDeclaration& file) const;

    // The name the set was read from.
    const std::string& SourceName() const { return m_sourceName; }

private:
    friend class DeclarationReader;
    explicit DeclarationSet(std::string sourceName) : m_sourceName(std::move(sourceName)) {}

    std::string m_sourceName;
    std::vector<std::unique_ptr<TavorenCompilerFile::FileDeclaration>> m_files;
    // One list per file, in the order of m_files.
    std::vector<std::vector<Overlay>> m_overlays;
    std::vector<std::unique_ptr<TavorenCompilerFile::ViewDeclaration>> m_views;
};

}  // namespace TavorenDeclarations
