// The two files the SQLITE benchmarks work on, generated from bench.toml.
// As in a compiled program, NAME and OWNER are texts the file object
// borrows; the benchmarks give each object its table and database file.
#pragma once

#include <string_view>

#include "ArticleFile.h"
#include "SaleFile.h"
#include "descriptors/FileDeclaration.h"
#include "platform/TavString.h"

namespace TavorenBench {

// The NAME and OWNER texts, built before CFile is handed their addresses.
class FilePlaceTexts {
protected:
    FilePlaceTexts(std::string_view name, std::string_view owner)
        : m_sName(name), m_sOwner(owner) {}
    const Tavoren::TavString* NameText() const { return &m_sName; }
    const Tavoren::TavString* OwnerText() const { return &m_sOwner; }

private:
    Tavoren::TavString m_sName;
    Tavoren::TavString m_sOwner;
};

// A generated file class on a table of a database file.
template <typename GeneratedFile>
class PlacedFile : private FilePlaceTexts, public GeneratedFile {
public:
    PlacedFile(std::string_view table, std::string_view database)
        : FilePlaceTexts(table, database), GeneratedFile(NameText(), OwnerText()) {}

    // The declaration its descriptor is written from, for views over it.
    static const TavorenCompilerFile::FileDeclaration& Declaration() {
        static const TavorenCompilerFile::FileDeclaration declaration = GeneratedFile::Declare();
        return declaration;
    }
};

using ArticleRecord = Generated::ArticleRecord;
using ArticleFile = PlacedFile<Generated::ArticleFile>;
using SaleRecord = Generated::SaleRecord;
using SaleFile = PlacedFile<Generated::SaleFile>;

}  // namespace TavorenBench
