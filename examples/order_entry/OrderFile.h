// The order file, in the shape the compiler emits for its declaration:
//
//   file Order, prefix ORD, NAME orders, OWNER the database, CREATE
//   keys     1 IdKey        (+Id), PRIMARY
//            2 CustomerKey  (+CustomerId, +Id)
//            3 DateKey      (+OrderDate), DUP
//   memos    1 Invoice      BLOB, BINARY: the printed invoice document
//   record   Id          LONG            offset 0
//            CustomerId  LONG            offset 4
//            OrderDate   DATE            offset 8
//            Status      STRING(10)      offset 12
//            Total       DECIMAL(13,2)   offset 22, 7 bytes
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "descriptors/FileDeclaration.h"
#include "files/CBlob.h"
#include "files/CFile.h"
#include "files/CKey.h"
#include "platform/TavDate.h"
#include "platform/TavDecimal.h"
#include "platform/TavString.h"
#include "record/CGroup.h"
#include "record/CGroupBuffer.h"

namespace OrderEntry {

class Catalog;

class OrderRecord : public Tavoren::CGroup {
public:
    static constexpr std::int32_t kIdOffset = 0;
    static constexpr std::int32_t kCustomerIdOffset = 4;
    static constexpr std::int32_t kOrderDateOffset = 8;
    static constexpr std::int32_t kStatusOffset = 12;
    static constexpr std::int32_t kTotalOffset = 22;
    static constexpr std::int32_t kSize = 29;

    explicit OrderRecord(Tavoren::CFile* file = nullptr) : CGroup("ORD"), m_file(file) {}
    OrderRecord(const OrderRecord& other) = default;

    std::int32_t Id = 0;
    std::int32_t CustomerId = 0;
    Tavoren::TavDate OrderDate;
    Tavoren::TavString Status = Tavoren::TavString::String(10);
    Tavoren::TavDecimal Total{13, 2, std::int64_t{0}};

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

class OrderFile : public Tavoren::CFile {
public:
    static TavorenCompilerFile::FileDeclaration Declare(std::string_view driver);

    explicit OrderFile(const Catalog& catalog);

    OrderRecord Record{this};
    Tavoren::CKey IdKey{1, *this};
    Tavoren::CKey CustomerKey{2, *this};
    Tavoren::CKey DateKey{3, *this};
    Tavoren::CBlob Invoice{1, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

}  // namespace OrderEntry
