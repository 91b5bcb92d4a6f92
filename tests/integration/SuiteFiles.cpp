/*
 * Builds and keeps file declarations on demand, under a lock, and strips blank padding from field
 * text.
 */
#include "SuiteFiles.h"

namespace TavorenSuite {

using TavorenCompilerFile::FileDeclaration;

const Declared& DeclarationCache::For(std::string_view driver, std::string_view name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The newline keeps the two parts apart: "ab" with "c" differs from "a" with "bc".
    const std::string id = std::string(driver) + '\n' + std::string(name);
    auto it = m_entries.find(id);
    if (it == m_entries.end()) {
        FileDeclaration d = m_declare(driver);
        if (!name.empty()) d.Name(name);
        it = m_entries.emplace(id, std::make_unique<Declared>(std::move(d))).first;
    }
    return *it->second;
}

std::string Trimmed(const Tavoren::TavString& s) {
    std::string text = s.ToString();
    const auto end = text.find_last_not_of(' ');
    // All-blank text finds no last character and is erased from 0; "ab  " is cut from 2.
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

}  // namespace TavorenSuite
