// The text-file tests' file (notes.toml), for one driver, NAME and driver
// string, with or without its MEMO: one class over the two declarations,
// whose records are the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "PlainTextNoteFile.h"
#include "SuiteFiles.h"
#include "TextNoteFile.h"

namespace TavorenText {

using NoteRecord = Generated::TextNoteRecord;
static_assert(NoteRecord::kSize == Generated::PlainTextNoteRecord::kSize);

// The declaration's blob, kept for the file object's life.
class NoteBlob {
protected:
    NoteBlob(std::string_view driver, std::string_view name, std::string_view driverString,
             bool memo);
    std::vector<std::uint8_t> m_blob;
    Tavoren::TavString m_sPath;
};

class NoteFile : private NoteBlob, public Tavoren::CFile {
public:
    // Without `memo`, the declaration has no MEMO (and Notes no storage).
    NoteFile(std::string_view driver, std::string_view path, std::string_view driverString = {},
             bool memo = true);

    NoteRecord Record{this};
    std::optional<Tavoren::CMemo> Notes;

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

}  // namespace TavorenText
