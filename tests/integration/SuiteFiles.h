// The four files the driver suite works on, generated from suite.toml.
// Unlike a compiled program, the suite runs the same declarations on every
// driver, so each file keeps one declaration (and its blob) per driver name,
// and takes its NAME and OWNER texts at construction.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CustomerFile.h"
#include "OrderFile.h"
#include "OrderLineFile.h"
#include "ProductFile.h"
#include "descriptors/FileDeclaration.h"
#include "platform/TavString.h"

namespace TavorenSuite {

// Where a file of the suite lives: the driver, the table's NAME and the
// OWNER (the database file for SQLITE, empty for MEMORY). As in a compiled
// program, the NAME is both the declaration's attribute and the text the
// file object sends; declaredName, when set, gives the declaration another
// one, so a test can tell which of the two chose the table.
struct FilePlace {
    std::string driver;
    std::string name;
    std::string owner;
    std::string declaredName;

    const std::string& DeclaredName() const { return declaredName.empty() ? name : declaredName; }
};

// A declaration and the blob written from it. The declarations of a driver
// without a NAME serve views, whose blobs name fields, not tables.
struct Declared {
    explicit Declared(TavorenCompilerFile::FileDeclaration&& d)
        : declaration(std::move(d)), blob(declaration.Blob()) {}

    TavorenCompilerFile::FileDeclaration declaration;
    std::vector<std::uint8_t> blob;
};

// The NAME and OWNER texts a file object borrows. A base of each file class,
// so the texts exist before CFile is built with their addresses.
class FileTexts {
protected:
    explicit FileTexts(const FilePlace& place) : m_sName(place.name), m_sOwner(place.owner) {}
    const Tavoren::TavString* NameText() const { return &m_sName; }
    // Null when empty: MEMORY has no use for an OWNER.
    const Tavoren::TavString* OwnerText() const {
        return m_sOwner.Length() > 0 ? &m_sOwner : nullptr;
    }

private:
    Tavoren::TavString m_sName;
    Tavoren::TavString m_sOwner;
};

// Text of a STRING field without its blank padding.
std::string Trimmed(const Tavoren::TavString& s);

// One declaration per driver and NAME, built on first use. The thread test
// builds file objects on several threads at once, hence the lock; entries
// are never removed, so the references handed out stay valid.
class DeclarationCache {
public:
    using Declare = TavorenCompilerFile::FileDeclaration (*)(std::string_view driver);
    explicit DeclarationCache(Declare declare) : m_declare(declare) {}

    const Declared& For(std::string_view driver, std::string_view name);

private:
    Declare m_declare;
    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<Declared>, std::less<>> m_entries;
};

// A generated file class placed where a FilePlace says: its declaration for
// the place's driver and NAME, and the place's texts.
template <typename GeneratedFile>
class SuiteFile : private FileTexts, public GeneratedFile {
public:
    explicit SuiteFile(const FilePlace& place)
        : FileTexts(place),
          GeneratedFile(For(place.driver, place.DeclaredName()).blob, NameText(), OwnerText()) {}

    // The declaration for a driver, with the NAME attribute when one is given.
    static const Declared& For(std::string_view driver, std::string_view name = {}) {
        static DeclarationCache cache(&GeneratedFile::Declare);
        return cache.For(driver, name);
    }
};

using CustomerRecord = Generated::CustomerRecord;
using CustomerFile = SuiteFile<Generated::CustomerFile>;
using OrderRecord = Generated::OrderRecord;
using OrderFile = SuiteFile<Generated::OrderFile>;
using OrderLineRecord = Generated::OrderLineRecord;
using OrderLineFile = SuiteFile<Generated::OrderLineFile>;
using ProductRecord = Generated::ProductRecord;
using ProductFile = SuiteFile<Generated::ProductFile>;

}  // namespace TavorenSuite
