// The workload's two files in the shape the compiler emits for their FILE
// declarations, for any driver:
//
//   file Customer, prefix CUS
//     keys     1 IdKey    (+Id), PRIMARY
//              2 NameKey  (+Name), DUP, NOCASE
//     record   Id LONG @0, Name STRING(40) @4, City STRING(24) @44,
//              Code STRING(16) @68, Qty LONG @84, Price DECIMAL(11,2) @88,
//              Balance DECIMAL(13,2) @94, Since DATE @101, Weight REAL @105,
//              Status SHORT @113, Checked TIME @115, Active BYTE @119
//
//   file Line, prefix LIN
//     keys     1 IdKey        (+Id), PRIMARY
//              2 CustomerKey  (+CustomerId,+Id)
//     record   Id LONG @0, CustomerId LONG @4, Qty SHORT @8,
//              Amount DECIMAL(11,2) @10, Day DATE @16
//
// NAME and OWNER are texts the file object borrows; each object owns its
// own, built before CFile is handed their addresses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "WorkloadRows.h"
#include "descriptors/FileDeclaration.h"
#include "files/CFile.h"
#include "files/CKey.h"
#include "platform/TavDate.h"
#include "platform/TavDecimal.h"
#include "platform/TavString.h"
#include "platform/TavTime.h"
#include "record/CGroup.h"
#include "record/CGroupBuffer.h"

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

class CustomerRecord : public Tavoren::CGroup {
public:
    explicit CustomerRecord(Tavoren::CFile* file) : CGroup("CUS"), m_file(file) {}

    std::int32_t Id = 0;
    Tavoren::TavString Name = Tavoren::TavString::String(40);
    Tavoren::TavString City = Tavoren::TavString::String(24);
    Tavoren::TavString Code = Tavoren::TavString::String(16);
    std::int32_t Qty = 0;
    Tavoren::TavDecimal Price{11, 2, std::int64_t{0}};
    Tavoren::TavDecimal Balance{13, 2, std::int64_t{0}};
    Tavoren::TavDate Since;
    double Weight = 0;
    std::int16_t Status = 0;
    Tavoren::TavTime Checked;
    std::uint8_t Active = 0;

    void __TAV___Store(Tavoren::CGroupBuffer& buf) const override;
    void __TAV___Retrieve(Tavoren::CGroupBuffer& buf) override;
    std::int32_t __TAV___GetSize() const override {
        return static_cast<std::int32_t>(kCustomerRecordSize);
    }
    Tavoren::CFile* __TAV____GetFile() const override { return m_file; }

    void Fill(const Customer& c);
    // Every member as the plain record; reading it is what a program that
    // uses each value does.
    Customer Values() const;
    // Folds every member straight from the fields, as Fold(Values()) would.
    std::uint64_t Fold(std::uint64_t h) const;

private:
    Tavoren::CFile* m_file;
};

class CustomerFile : private FilePlace, public Tavoren::CFile {
public:
    CustomerFile(std::string_view driver, std::string_view table, std::string_view owner);

    static const TavorenCompilerFile::FileDeclaration& Declaration(std::string_view driver);

    CustomerRecord Record{this};
    Tavoren::CKey IdKey{1, *this};
    Tavoren::CKey NameKey{2, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

class LineRecord : public Tavoren::CGroup {
public:
    static constexpr std::int32_t kSize = 20;

    explicit LineRecord(Tavoren::CFile* file) : CGroup("LIN"), m_file(file) {}

    std::int32_t Id = 0;
    std::int32_t CustomerId = 0;
    std::int16_t Qty = 0;
    Tavoren::TavDecimal Amount{11, 2, std::int64_t{0}};
    Tavoren::TavDate Day;

    void __TAV___Store(Tavoren::CGroupBuffer& buf) const override;
    void __TAV___Retrieve(Tavoren::CGroupBuffer& buf) override;
    std::int32_t __TAV___GetSize() const override { return kSize; }
    Tavoren::CFile* __TAV____GetFile() const override { return m_file; }

    void Fill(const Line& l);
    Line Values() const;
    std::uint64_t Fold(std::uint64_t h) const;

private:
    Tavoren::CFile* m_file;
};

class LineFile : private FilePlace, public Tavoren::CFile {
public:
    LineFile(std::string_view driver, std::string_view table, std::string_view owner);

    static const TavorenCompilerFile::FileDeclaration& Declaration(std::string_view driver);

    LineRecord Record{this};
    Tavoren::CKey IdKey{1, *this};
    Tavoren::CKey CustomerKey{2, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

}  // namespace TavorenWorkload
