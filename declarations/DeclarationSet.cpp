/*
 * Turns a declaration file into a set and answers lookups on the result. Loading reads the whole
 * file into memory and then takes the same path as text handed in directly, through a
 * DeclarationReader that fills the vectors. Lookups are linear scans over those vectors, in
 * declaration order.
 */
#include "declarations/DeclarationSet.h"

#include <fstream>
#include <sstream>

#include "declarations/DeclarationReader.h"
#include "platform/TextCodec.h"

namespace TavorenDeclarations {

namespace {

// A declaration without a label matches nothing, not even an empty label.
bool SameLabel(const std::optional<std::string>& declared, std::string_view label) {
    return declared && Tavoren::TextCodec::ToUpper(*declared) == Tavoren::TextCodec::ToUpper(label);
}

}  // namespace

DeclarationSet DeclarationSet::Load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DeclarationError(path.string(), 0, "cannot be opened for reading");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw DeclarationError(path.string(), 0, "cannot be read");
    return Parse(text.str(), path.string());
}

DeclarationSet DeclarationSet::Parse(std::string_view tomlText, std::string_view sourceName) {
    return DeclarationReader(sourceName).Read(tomlText);
}

DeclarationSet::~DeclarationSet() = default;

const TavorenCompilerFile::FileDeclaration* DeclarationSet::FindFile(std::string_view label) const {
    for (const auto& file : m_files) {
        if (SameLabel(file->GetLabel(), label)) return file.get();
    }
    return nullptr;
}

const TavorenCompilerFile::ViewDeclaration* DeclarationSet::FindView(std::string_view label) const {
    for (const auto& view : m_views) {
        if (SameLabel(view->Label(), label)) return view.get();
    }
    return nullptr;
}

const std::vector<Overlay>& DeclarationSet::Overlays(
    const TavorenCompilerFile::FileDeclaration& file) const {
    // Files are compared by address, so `file` must be an object this set owns; a copy, or a file
    // of another set, gets the empty list below.
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i].get() == &file) return m_overlays[i];
    }
    static const std::vector<Overlay> none;
    return none;
}

}  // namespace TavorenDeclarations
