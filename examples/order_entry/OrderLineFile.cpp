/*
 * Moves an order line between its typed fields and the flat record buffer, and declares the file
 * that ties lines to orders and products by number. The line carries its own price and amount, and
 * nothing here computes either one, so the code that fills the record must set both.
 */
#include "OrderLineFile.h"

#include "Catalog.h"
#include "RecordLayout.h"

namespace OrderEntry {

using namespace Tavoren;

void OrderLineRecord::__TAV___Store(CGroupBuffer& buf) const {
    buf.SetSystem_Int32(OrderId, kOrderIdOffset);
    buf.SetSystem_Int16(LineNo, kLineNoOffset);
    buf.SetSystem_Int32(ProductId, kProductIdOffset);
    buf.SetSystem_Int32(Quantity, kQuantityOffset);
    buf.SetTavoren_TavDecimal(Price, kPriceOffset);
    buf.SetTavoren_TavDecimal(Amount, kAmountOffset);
}

void OrderLineRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(OrderId, kOrderIdOffset);
    buf.GetSystem_Int16(LineNo, kLineNoOffset);
    buf.GetSystem_Int32(ProductId, kProductIdOffset);
    buf.GetSystem_Int32(Quantity, kQuantityOffset);
    buf.GetTavoren_TavDecimal(Price, kPriceOffset);
    buf.GetTavoren_TavDecimal(Amount, kAmountOffset);
}

void OrderLineRecord::___TAV_CopyFrom(const CGroup& grp) {
    const auto& other = static_cast<const OrderLineRecord&>(grp);
    OrderId = other.OrderId;
    LineNo = other.LineNo;
    ProductId = other.ProductId;
    Quantity = other.Quantity;
    Price.Assign(other.Price);
    Amount.Assign(other.Amount);
}

TavorenCompilerFile::FileDeclaration OrderLineFile::Declare(std::string_view driver) {
    TavorenCompilerFile::FileDeclaration d("OrderLine");
    d.Prefix("LIN").Driver(driver).Name("order_lines").Create();
    // The short takes 2 bytes and nothing is padded, so ProductId starts at 6. With the decimals
    // at 14 and 19, the record ends at 25.
    d.Long("OrderId").Short("LineNo").Long("ProductId").Long("Quantity");
    d.Decimal("Price", 9, 2).Decimal("Amount", 11, 2);
    // LineNo needs to be unique only within its order, and lines sort by it there.
    d.Key("OrderKey", {"+OrderId", "+LineNo"}).Primary();
    d.Key("ProductKey", {"+ProductId"}).Dup();
    return d;
}

OrderLineFile::OrderLineFile(const Catalog& catalog)
    : CFile(catalog.OrderLines().blob, &catalog.OrderLines().name, catalog.Owner(), nullptr) {
    RequireRecordLength(*this, OrderLineRecord::kSize, "OrderLineFile");
}

}  // namespace OrderEntry
