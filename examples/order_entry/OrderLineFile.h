// The order-line file, in the shape the compiler emits for its declaration:
//
//   file OrderLine, prefix LIN, NAME order_lines, OWNER the database, CREATE
//   keys     1 OrderKey    (+OrderId, +LineNo), PRIMARY
//            2 ProductKey  (+ProductId), DUP
//   record   OrderId    LONG            offset 0
//            LineNo     SHORT           offset 4
//            ProductId  LONG            offset 6
//            Quantity   LONG            offset 10
//            Price      DECIMAL(9,2)    offset 14, 5 bytes
//            Amount     DECIMAL(11,2)   offset 19, 6 bytes
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "descriptors/FileDeclaration.h"
#include "files/CFile.h"
#include "files/CKey.h"
#include "platform/TavDecimal.h"
#include "record/CGroup.h"
#include "record/CGroupBuffer.h"

namespace OrderEntry {

class Catalog;

class OrderLineRecord : public Tavoren::CGroup {
public:
    static constexpr std::int32_t kOrderIdOffset = 0;
    static constexpr std::int32_t kLineNoOffset = 4;
    static constexpr std::int32_t kProductIdOffset = 6;
    static constexpr std::int32_t kQuantityOffset = 10;
    static constexpr std::int32_t kPriceOffset = 14;
    static constexpr std::int32_t kAmountOffset = 19;
    static constexpr std::int32_t kSize = 25;

    explicit OrderLineRecord(Tavoren::CFile* file = nullptr) : CGroup("LIN"), m_file(file) {}
    OrderLineRecord(const OrderLineRecord& other) = default;

    std::int32_t OrderId = 0;
    std::int16_t LineNo = 0;
    std::int32_t ProductId = 0;
    std::int32_t Quantity = 0;
    Tavoren::TavDecimal Price{9, 2, std::int64_t{0}};
    Tavoren::TavDecimal Amount{11, 2, std::int64_t{0}};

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

class OrderLineFile : public Tavoren::CFile {
public:
    static TavorenCompilerFile::FileDeclaration Declare(std::string_view driver);

    explicit OrderLineFile(const Catalog& catalog);

    OrderLineRecord Record{this};
    Tavoren::CKey OrderKey{1, *this};
    Tavoren::CKey ProductKey{2, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

}  // namespace OrderEntry
