// File classes in the shape the compiler emits, for the four files the
// driver suite works on. Unlike a compiled program, the suite runs the same
// declarations on every driver, so each class keeps one declaration (and its
// blob) per driver name, and takes its NAME and OWNER texts at construction:
//
//   Customer  CUS  Id LONG, Name STRING(20), City STRING(16),
//                  Balance DECIMAL(11,2), Since DATE
//                  1 IdKey (+Id) PRIMARY
//                  2 NameKey (+Name) DUP NOCASE
//                  3 CityKey (+City) DUP OPT
//                  4 BalanceKey (-Balance,+Id)
//                  memos 1 Notes MEMO(100), 2 Photo BLOB BINARY
//   Order     ORD  Id LONG, CustId LONG, Placed DATE, Total DECIMAL(9,2)
//                  1 IdKey (+Id) PRIMARY
//                  2 CustKey (+CustId,+Id)
//   OrderLine LIN  OrderId LONG, LineNo SHORT, ProductId LONG, Qty LONG
//                  1 LineKey (+OrderId,+LineNo) PRIMARY
//   Product   PRO  Id LONG, Name STRING(24), Price DECIMAL(7,2)
//                  1 IdKey (+Id) PRIMARY
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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

// ---- Customer ----------------------------------------------------------------

class CustomerRecord : public Tavoren::CGroup {
public:
    static constexpr std::int32_t kIdOffset = 0;
    static constexpr std::int32_t kNameOffset = 4;
    static constexpr std::int32_t kCityOffset = 24;
    static constexpr std::int32_t kBalanceOffset = 40;
    static constexpr std::int32_t kSinceOffset = 46;
    static constexpr std::int32_t kSize = 50;

    explicit CustomerRecord(Tavoren::CFile* file = nullptr) : CGroup("CUS"), m_file(file) {}
    CustomerRecord(const CustomerRecord& other) = default;

    std::int32_t Id = 0;
    Tavoren::TavString Name = Tavoren::TavString::String(20);
    Tavoren::TavString City = Tavoren::TavString::String(16);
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

class CustomerFile : private FileTexts, public Tavoren::CFile {
public:
    explicit CustomerFile(const FilePlace& place);

    // The declaration for a driver, with the NAME attribute when one is given.
    static const Declared& For(std::string_view driver, std::string_view name = {});

    CustomerRecord Record{this};
    Tavoren::CKey IdKey{1, *this};
    Tavoren::CKey NameKey{2, *this};
    Tavoren::CKey CityKey{3, *this};
    Tavoren::CKey BalanceKey{4, *this};
    Tavoren::CMemo Notes{1, *this};
    Tavoren::CBlob Photo{2, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

// ---- Order -------------------------------------------------------------------

class OrderRecord : public Tavoren::CGroup {
public:
    static constexpr std::int32_t kIdOffset = 0;
    static constexpr std::int32_t kCustIdOffset = 4;
    static constexpr std::int32_t kPlacedOffset = 8;
    static constexpr std::int32_t kTotalOffset = 12;
    static constexpr std::int32_t kSize = 17;

    explicit OrderRecord(Tavoren::CFile* file = nullptr) : CGroup("ORD"), m_file(file) {}
    OrderRecord(const OrderRecord& other) = default;

    std::int32_t Id = 0;
    std::int32_t CustId = 0;
    Tavoren::TavDate Placed;
    Tavoren::TavDecimal Total{9, 2, std::int64_t{0}};

    void __TAV___Store(Tavoren::CGroupBuffer& buf) const override;
    void __TAV___Retrieve(Tavoren::CGroupBuffer& buf) override;
    std::int32_t __TAV___GetSize() const override { return kSize; }
    std::unique_ptr<Tavoren::CGroup> __TAV____Clone() const override {
        return CloneAs<OrderRecord>();
    }
    void ___TAV_CopyFrom(const Tavoren::CGroup& grp) override;
    Tavoren::CFile* __TAV____GetFile() const override { return m_file; }

private:
    Tavoren::CFile* m_file;
};

class OrderFile : private FileTexts, public Tavoren::CFile {
public:
    explicit OrderFile(const FilePlace& place);

    // The declaration for a driver, with the NAME attribute when one is given.
    static const Declared& For(std::string_view driver, std::string_view name = {});

    OrderRecord Record{this};
    Tavoren::CKey IdKey{1, *this};
    Tavoren::CKey CustKey{2, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

// ---- OrderLine -----------------------------------------------------------------

class OrderLineRecord : public Tavoren::CGroup {
public:
    static constexpr std::int32_t kOrderIdOffset = 0;
    static constexpr std::int32_t kLineNoOffset = 4;
    static constexpr std::int32_t kProductIdOffset = 6;
    static constexpr std::int32_t kQtyOffset = 10;
    static constexpr std::int32_t kSize = 14;

    explicit OrderLineRecord(Tavoren::CFile* file = nullptr) : CGroup("LIN"), m_file(file) {}
    OrderLineRecord(const OrderLineRecord& other) = default;

    std::int32_t OrderId = 0;
    std::int16_t LineNo = 0;
    std::int32_t ProductId = 0;
    std::int32_t Qty = 0;

    void __TAV___Store(Tavoren::CGroupBuffer& buf) const override;
    void __TAV___Retrieve(Tavoren::CGroupBuffer& buf) override;
    std::int32_t __TAV___GetSize() const override { return kSize; }
    std::unique_ptr<Tavoren::CGroup> __TAV____Clone() const override {
        return CloneAs<OrderLineRecord>();
    }
    void ___TAV_CopyFrom(const Tavoren::CGroup& grp) override;
    Tavoren::CFile* __TAV____GetFile() const override { return m_file; }

private:
    Tavoren::CFile* m_file;
};

class OrderLineFile : private FileTexts, public Tavoren::CFile {
public:
    explicit OrderLineFile(const FilePlace& place);

    // The declaration for a driver, with the NAME attribute when one is given.
    static const Declared& For(std::string_view driver, std::string_view name = {});

    OrderLineRecord Record{this};
    Tavoren::CKey LineKey{1, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

// ---- Product -----------------------------------------------------------------

class ProductRecord : public Tavoren::CGroup {
public:
    static constexpr std::int32_t kIdOffset = 0;
    static constexpr std::int32_t kNameOffset = 4;
    static constexpr std::int32_t kPriceOffset = 28;
    static constexpr std::int32_t kSize = 32;

    explicit ProductRecord(Tavoren::CFile* file = nullptr) : CGroup("PRO"), m_file(file) {}
    ProductRecord(const ProductRecord& other) = default;

    std::int32_t Id = 0;
    Tavoren::TavString Name = Tavoren::TavString::String(24);
    Tavoren::TavDecimal Price{7, 2, std::int64_t{0}};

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

class ProductFile : private FileTexts, public Tavoren::CFile {
public:
    explicit ProductFile(const FilePlace& place);

    // The declaration for a driver, with the NAME attribute when one is given.
    static const Declared& For(std::string_view driver, std::string_view name = {});

    ProductRecord Record{this};
    Tavoren::CKey IdKey{1, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

}  // namespace TavorenSuite
