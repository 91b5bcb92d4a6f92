// The product file, in the shape the compiler emits for its declaration:
//
//   file Product, prefix PRO, NAME products, OWNER the database, CREATE
//   keys     1 IdKey    (+Id), PRIMARY
//            2 CodeKey  (+Code), NOCASE
//   record   Id           LONG           offset 0
//            Code         STRING(12)     offset 4
//            Description  STRING(40)     offset 16
//            Price        DECIMAL(9,2)   offset 56, 5 bytes
//            Stock        LONG           offset 61
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "descriptors/FileDeclaration.h"
#include "files/CFile.h"
#include "files/CKey.h"
#include "platform/TavDecimal.h"
#include "platform/TavString.h"
#include "record/CGroup.h"
#include "record/CGroupBuffer.h"

namespace OrderEntry {

class Catalog;

class ProductRecord : public Tavoren::CGroup {
public:
    static constexpr std::int32_t kIdOffset = 0;
    static constexpr std::int32_t kCodeOffset = 4;
    static constexpr std::int32_t kDescriptionOffset = 16;
    static constexpr std::int32_t kPriceOffset = 56;
    static constexpr std::int32_t kStockOffset = 61;
    static constexpr std::int32_t kSize = 65;

    explicit ProductRecord(Tavoren::CFile* file = nullptr) : CGroup("PRO"), m_file(file) {}
    ProductRecord(const ProductRecord& other) = default;

    std::int32_t Id = 0;
    Tavoren::TavString Code = Tavoren::TavString::String(12);
    Tavoren::TavString Description = Tavoren::TavString::String(40);
    Tavoren::TavDecimal Price{9, 2, std::int64_t{0}};
    std::int32_t Stock = 0;

    void __TAV___Store(Tavoren::CGroupBuffer& buf) const override;
    void __TAV___Retrieve(Tavoren::CGroupBuffer& buf) override;
    std::int32_t __TAV___GetSize() const override { return kSize; }
    std::unique_ptr<Tavoren::CGroup> __TAV____Clone() const override {
        return CloneAs<ProductRecord>();
    }
    void ___TAV_CopyFrom(const Tavoren::CGroup& grp) override;
    Tavoren::CFile* __TAV____GetFile() const override { return m_file; }

private:
    Tavoren::CFile* m_file;
};

class ProductFile : public Tavoren::CFile {
public:
    static TavorenCompilerFile::FileDeclaration Declare(std::string_view driver);

    explicit ProductFile(const Catalog& catalog);

    ProductRecord Record{this};
    Tavoren::CKey IdKey{1, *this};
    Tavoren::CKey CodeKey{2, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

}  // namespace OrderEntry
