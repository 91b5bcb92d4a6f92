// The two files the SQLITE benchmarks work on, in the shape the compiler
// emits for their FILE declarations:
//
//   file Article, prefix ART, driver SQLITE (or the benchmark's own)
//     keys     1 IdKey    (+Id), PRIMARY
//              2 NameKey  (+Name), DUP, NOCASE
//     record   Id       LONG           offset  0
//              Code     STRING(12)     offset  4
//              Name     STRING(30)     offset 16
//              Category SHORT          offset 46
//              Price    DECIMAL(9,2)   offset 48, 5 bytes
//              Stock    LONG           offset 53
//              Weight   REAL           offset 57
//              Created  DATE           offset 65
//              Checked  TIME           offset 69
//              Active   BYTE           offset 73
//
//   file Sale, prefix SAL, driver SQLITE (or the benchmark's own)
//     keys     1 IdKey       (+Id), PRIMARY
//              2 ArticleKey  (+ArticleId,+Id)
//     record   Id        LONG           offset  0
//              ArticleId LONG           offset  4
//              Customer  STRING(20)     offset  8
//              Region    STRING(8)      offset 28
//              Qty       SHORT          offset 36
//              UnitPrice DECIMAL(9,2)   offset 38, 5 bytes
//              Amount    DECIMAL(11,2)  offset 43, 6 bytes
//              SoldOn    DATE           offset 49
//              SoldAt    TIME           offset 53
//              Status    BYTE           offset 57
//
// As in a compiled program, NAME and OWNER are texts the file object
// borrows; the benchmarks give each object its table and database file.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "descriptors/FileDeclaration.h"
#include "files/CFile.h"
#include "files/CKey.h"
#include "platform/TavDate.h"
#include "platform/TavDecimal.h"
#include "platform/TavString.h"
#include "platform/TavTime.h"
#include "record/CGroup.h"
#include "record/CGroupBuffer.h"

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

// ---- Article -------------------------------------------------------------------

class ArticleRecord : public Tavoren::CGroup {
public:
    static constexpr std::int32_t kIdOffset = 0;
    static constexpr std::int32_t kCodeOffset = 4;
    static constexpr std::int32_t kNameOffset = 16;
    static constexpr std::int32_t kCategoryOffset = 46;
    static constexpr std::int32_t kPriceOffset = 48;
    static constexpr std::int32_t kStockOffset = 53;
    static constexpr std::int32_t kWeightOffset = 57;
    static constexpr std::int32_t kCreatedOffset = 65;
    static constexpr std::int32_t kCheckedOffset = 69;
    static constexpr std::int32_t kActiveOffset = 73;
    static constexpr std::int32_t kSize = 74;

    explicit ArticleRecord(Tavoren::CFile* file = nullptr) : CGroup("ART"), m_file(file) {}
    ArticleRecord(const ArticleRecord& other) = default;

    std::int32_t Id = 0;
    Tavoren::TavString Code = Tavoren::TavString::String(12);
    Tavoren::TavString Name = Tavoren::TavString::String(30);
    std::int16_t Category = 0;
    Tavoren::TavDecimal Price{9, 2, std::int64_t{0}};
    std::int32_t Stock = 0;
    double Weight = 0;
    Tavoren::TavDate Created;
    Tavoren::TavTime Checked;
    std::uint8_t Active = 0;

    void __TAV___Store(Tavoren::CGroupBuffer& buf) const override;
    void __TAV___Retrieve(Tavoren::CGroupBuffer& buf) override;
    std::int32_t __TAV___GetSize() const override { return kSize; }
    std::unique_ptr<Tavoren::CGroup> __TAV____Clone() const override {
        return CloneAs<ArticleRecord>();
    }
    void ___TAV_CopyFrom(const Tavoren::CGroup& grp) override;
    Tavoren::CFile* __TAV____GetFile() const override { return m_file; }

private:
    Tavoren::CFile* m_file;
};

class ArticleFile : private FilePlaceTexts, public Tavoren::CFile {
public:
    ArticleFile(std::string_view table, std::string_view database);

    static const TavorenCompilerFile::FileDeclaration& Declaration();
    static const std::vector<std::uint8_t>& Descriptor();

    ArticleRecord Record{this};
    Tavoren::CKey IdKey{1, *this};
    Tavoren::CKey NameKey{2, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

// ---- Sale ----------------------------------------------------------------------

class SaleRecord : public Tavoren::CGroup {
public:
    static constexpr std::int32_t kIdOffset = 0;
    static constexpr std::int32_t kArticleIdOffset = 4;
    static constexpr std::int32_t kCustomerOffset = 8;
    static constexpr std::int32_t kRegionOffset = 28;
    static constexpr std::int32_t kQtyOffset = 36;
    static constexpr std::int32_t kUnitPriceOffset = 38;
    static constexpr std::int32_t kAmountOffset = 43;
    static constexpr std::int32_t kSoldOnOffset = 49;
    static constexpr std::int32_t kSoldAtOffset = 53;
    static constexpr std::int32_t kStatusOffset = 57;
    static constexpr std::int32_t kSize = 58;

    explicit SaleRecord(Tavoren::CFile* file = nullptr) : CGroup("SAL"), m_file(file) {}
    SaleRecord(const SaleRecord& other) = default;

    std::int32_t Id = 0;
    std::int32_t ArticleId = 0;
    Tavoren::TavString Customer = Tavoren::TavString::String(20);
    Tavoren::TavString Region = Tavoren::TavString::String(8);
    std::int16_t Qty = 0;
    Tavoren::TavDecimal UnitPrice{9, 2, std::int64_t{0}};
    Tavoren::TavDecimal Amount{11, 2, std::int64_t{0}};
    Tavoren::TavDate SoldOn;
    Tavoren::TavTime SoldAt;
    std::uint8_t Status = 0;

    void __TAV___Store(Tavoren::CGroupBuffer& buf) const override;
    void __TAV___Retrieve(Tavoren::CGroupBuffer& buf) override;
    std::int32_t __TAV___GetSize() const override { return kSize; }
    std::unique_ptr<Tavoren::CGroup> __TAV____Clone() const override {
        return CloneAs<SaleRecord>();
    }
    void ___TAV_CopyFrom(const Tavoren::CGroup& grp) override;
    Tavoren::CFile* __TAV____GetFile() const override { return m_file; }

private:
    Tavoren::CFile* m_file;
};

class SaleFile : private FilePlaceTexts, public Tavoren::CFile {
public:
    SaleFile(std::string_view table, std::string_view database);

    static const TavorenCompilerFile::FileDeclaration& Declaration();
    static const std::vector<std::uint8_t>& Descriptor();

    SaleRecord Record{this};
    Tavoren::CKey IdKey{1, *this};
    Tavoren::CKey ArticleKey{2, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

}  // namespace TavorenBench
