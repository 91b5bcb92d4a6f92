// The customer file, in the shape the compiler emits for its declaration:
//
//   file Customer, prefix CUS, NAME customers, OWNER the database, CREATE
//   keys     1 IdKey    (+Id), PRIMARY
//            2 NameKey  (+Name), DUP, NOCASE
//            3 CityKey  (+City, +Name), DUP
//   memos    1 Notes    MEMO of 200 bytes
//   record   Id           LONG            offset 0
//            Name         STRING(30)      offset 4
//            City         STRING(20)      offset 34
//            CreditLimit  DECIMAL(11,2)   offset 54, 6 bytes
//            Since        DATE            offset 60
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "descriptors/FileDeclaration.h"
#include "files/CFile.h"
#include "files/CKey.h"
#include "files/CMemo.h"
#include "platform/TavDate.h"
#include "platform/TavDecimal.h"
#include "platform/TavString.h"
#include "record/CGroup.h"
#include "record/CGroupBuffer.h"

namespace OrderEntry {

class Catalog;

class CustomerRecord : public Tavoren::CGroup {
public:
    static constexpr std::int32_t kIdOffset = 0;
    static constexpr std::int32_t kNameOffset = 4;
    static constexpr std::int32_t kCityOffset = 34;
    static constexpr std::int32_t kCreditLimitOffset = 54;
    static constexpr std::int32_t kSinceOffset = 60;
    static constexpr std::int32_t kSize = 64;

    explicit CustomerRecord(Tavoren::CFile* file = nullptr) : CGroup("CUS"), m_file(file) {}
    CustomerRecord(const CustomerRecord& other) = default;

    std::int32_t Id = 0;
    Tavoren::TavString Name = Tavoren::TavString::String(30);
    Tavoren::TavString City = Tavoren::TavString::String(20);
    Tavoren::TavDecimal CreditLimit{11, 2, std::int64_t{0}};
    Tavoren::TavDate Since;

    void __TAV___Store(Tavoren::CGroupBuffer& buf) const override;
    void __TAV___Retrieve(Tavoren::CGroupBuffer& buf) override;
    std::int32_t __TAV___GetSize() const override { return kSize; }
    std::unique_ptr<Tavoren::CGroup> __TAV____Clone() const override {
        return CloneAs<CustomerRecord>();
    }
    void ___TAV_CopyFrom(const Tavoren::CGroup& grp) override;
    Tavoren::CFile* __TAV____GetFile() const override { return m_file; }

private:
    Tavoren::CFile* m_file;
};

class CustomerFile : public Tavoren::CFile {
public:
    static TavorenCompilerFile::FileDeclaration Declare(std::string_view driver);

    explicit CustomerFile(const Catalog& catalog);

    CustomerRecord Record{this};
    Tavoren::CKey IdKey{1, *this};
    Tavoren::CKey NameKey{2, *this};
    Tavoren::CKey CityKey{3, *this};
    Tavoren::CMemo Notes{1, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

}  // namespace OrderEntry
