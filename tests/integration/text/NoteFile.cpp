/*
 * Builds a note file's declaration at run time, with or without a memo, and opens the CFile base
 * on it.
 */
#include "NoteFile.h"

namespace TavorenText {

NoteBlob::NoteBlob(std::string_view driver, std::string_view name, std::string_view driverString,
                   bool memo)
    : m_sPath(name) {
    TavorenCompilerFile::FileDeclaration d = memo ? Generated::TextNoteFile::Declare(driver)
                                                  : Generated::PlainTextNoteFile::Declare(driver);
    d.DriverString(driverString).Name(name);
    m_blob = d.Blob();
}

// CFile is handed m_blob and a pointer to m_sPath, so NoteBlob must be constructed first.
NoteFile::NoteFile(std::string_view driver, std::string_view path, std::string_view driverString,
                   bool memo)
    : NoteBlob(driver, path, driverString, memo), CFile(m_blob, &m_sPath, nullptr, nullptr) {
    if (memo) {
        Notes.emplace(1, *this);
    }
}

}  // namespace TavorenText
