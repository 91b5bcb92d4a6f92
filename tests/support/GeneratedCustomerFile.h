// A file class in the shape the compiler emits for the customer file:
//
//   file Customer, prefix CUS, driver MEMORY, NAME customers, CREATE
//   keys     1 IdKey      (+Id), PRIMARY
//            2 NameKey    (+Name), DUP, NOCASE
//            3 CityIndex  an INDEX whose components come at run time; no key object
//   memos    1 Notes      MEMO of 10 bytes
//            2 Photo      BLOB, BINARY
//   record   Id       LONG            offset 0
//            Name     STRING(20)      offset 4
//            Balance  DECIMAL(11,2)   offset 24, 6 bytes
//            Since    DATE            offset 30
//
// The record group stores and retrieves its fields at their offsets; the
// file class passes its blob and texts to CFile, holds its key and memo
// objects as members (they register themselves after the base is built) and
// routes the three hooks to the record. Tests, views and the sample
// application follow this shape for their own files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "descriptors/FileDeclaration.h"
#include "files/CBlob.h"
#include "files/CFile.h"
#include "files/CKey.h"
#include "files/CMemo.h"
#include "platform/TavDate.h"
#include "platform/TavDecimal.h"
#include "platform/TavString.h"
#include "record/CGroup.h"
#include "record/CGroupBuffer.h"

namespace TavorenTest {

class CustomerRecord : public Tavoren::CGroup {
public:
    static constexpr std::int32_t kIdOffset = 0;
    static constexpr std::int32_t kNameOffset = 4;
    static constexpr std::int32_t kBalanceOffset = 24;
    static constexpr std::int32_t kSinceOffset = 30;
    static constexpr std::int32_t kSize = 34;

    explicit CustomerRecord(Tavoren::CFile* file = nullptr);
    CustomerRecord(const CustomerRecord& other) = default;

    std::int32_t Id = 0;
    Tavoren::TavString Name = Tavoren::TavString::String(20);
    Tavoren::TavDecimal Balance{11, 2, std::int64_t{0}};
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

class GeneratedCustomerFile : public Tavoren::CFile {
public:
    // The declaration's NAME('customers'), no OWNER, no driver string.
    GeneratedCustomerFile();
    // The texts are borrowed; any may be null.
    GeneratedCustomerFile(const Tavoren::TavString* name, const Tavoren::TavString* owner,
                          const Tavoren::TavString* driverString);

    // The declaration the blob is written from (field numbers, labels).
    static const TavorenCompilerFile::FileDeclaration& Declaration();
    static const std::vector<std::uint8_t>& Descriptor();
    static const Tavoren::TavString& DeclaredName();

    CustomerRecord Record{this};
    Tavoren::CKey IdKey{1, *this};
    Tavoren::CKey NameKey{2, *this};
    Tavoren::CMemo Notes{1, *this};
    Tavoren::CBlob Photo{2, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

}  // namespace TavorenTest
