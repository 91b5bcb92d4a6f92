// The workload's two files (workload.toml), generated, placed on any driver:
// each file object gets the declaration for its driver, and its own NAME and
// OWNER texts, built before CFile is handed their addresses. Filling a record
// from the plain values and folding it back are the program's own code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CustomerFile.h"
#include "LineFile.h"
#include "WorkloadRows.h"
#include "descriptors/FileDeclaration.h"
#include "platform/TavString.h"

namespace TavorenWorkload {

// The NAME and OWNER texts (no OWNER when it is empty) and the descriptor
// blob, which must outlive the CFile built on them.
class FilePlace {
protected:
    FilePlace(std::vector<std::uint8_t> blob, std::string_view name, std::string_view owner)
        : m_blob(std::move(blob)), m_sName(name), m_sOwner(owner), m_bOwner(!owner.empty()) {}
    const std::vector<std::uint8_t>& Blob() const { return m_blob; }
    const Tavoren::TavString* NameText() const { return &m_sName; }
    const Tavoren::TavString* OwnerText() const { return m_bOwner ? &m_sOwner : nullptr; }

private:
    std::vector<std::uint8_t> m_blob;
    Tavoren::TavString m_sName;
    Tavoren::TavString m_sOwner;
    bool m_bOwner;
};

// A generated file class on a table of one driver.
template <typename GeneratedFile>
class PlacedFile : private FilePlace, public GeneratedFile {
public:
    PlacedFile(std::string_view driver, std::string_view table, std::string_view owner)
        : FilePlace(Declaration(driver).Blob(), table, owner),
          GeneratedFile(Blob(), NameText(), OwnerText()) {}

    // The declaration for a driver, made on first use and kept for the run.
    static const TavorenCompilerFile::FileDeclaration& Declaration(std::string_view driver);
};

using CustomerRecord = Generated::CustomerRecord;
using CustomerFile = PlacedFile<Generated::CustomerFile>;
using LineRecord = Generated::LineRecord;
using LineFile = PlacedFile<Generated::LineFile>;

void Fill(CustomerRecord& r, const Customer& c);
// Every member as the plain record; reading it is what a program that uses
// each value does.
Customer Values(const CustomerRecord& r);
// Folds every member straight from the fields, as Fold(Values(r)) would.
std::uint64_t Fold(const CustomerRecord& r, std::uint64_t h);

void Fill(LineRecord& r, const Line& l);
Line Values(const LineRecord& r);
std::uint64_t Fold(const LineRecord& r, std::uint64_t h);

}  // namespace TavorenWorkload
