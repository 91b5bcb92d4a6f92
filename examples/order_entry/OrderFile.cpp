/*
 * Moves an order between its typed fields and the flat record buffer, and declares the order file
 * with its keys and invoice blob. Store, Retrieve and Declare have to agree on the layout in the
 * header.
 */
#include "OrderFile.h"

#include "Catalog.h"
#include "RecordLayout.h"

namespace OrderEntry {

using namespace Tavoren;

void OrderRecord::__TAV___Store(CGroupBuffer& buf) const {
    buf.SetSystem_Int32(Id, kIdOffset);
    buf.SetSystem_Int32(CustomerId, kCustomerIdOffset);
    buf.SetTavoren_TavDate(OrderDate, kOrderDateOffset);
    buf.SetTavoren_TavString(Status, kStatusOffset);
    buf.SetTavoren_TavDecimal(Total, kTotalOffset);
}

void OrderRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(Id, kIdOffset);
    buf.GetSystem_Int32(CustomerId, kCustomerIdOffset);
    buf.GetTavoren_TavDate(OrderDate, kOrderDateOffset);
    buf.GetTavoren_TavString(Status, kStatusOffset);
    buf.GetTavoren_TavDecimal(Total, kTotalOffset);
}

void OrderRecord::___TAV_CopyFrom(const CGroup& grp) {
    // The cast isn't checked, so the group passed in must be an OrderRecord. The record keeps its
    // own file pointer; only the data fields are copied.
    const auto& other = static_cast<const OrderRecord&>(grp);
    Id = other.Id;
    CustomerId = other.CustomerId;
    OrderDate = other.OrderDate;
    Status = other.Status;
    Total.Assign(other.Total);
}

TavorenCompilerFile::FileDeclaration OrderFile::Declare(std::string_view driver) {
    TavorenCompilerFile::FileDeclaration d("Order");
    d.Prefix("ORD").Driver(driver).Name("orders").Create();
    d.Long("Id").Long("CustomerId").Date("OrderDate").String("Status", 10).Decimal("Total", 13, 2);
    d.Key("IdKey", {"+Id"}).Primary();
    // Needs no Dup although a customer can have many orders, because the Id makes each entry
    // distinct.
    d.Key("CustomerKey", {"+CustomerId", "+Id"});
    d.Key("DateKey", {"+OrderDate"}).Dup();
    // The blob isn't part of the 29-byte record, so Store and Retrieve leave it out.
    d.Blob("Invoice").Binary();
    return d;
}

OrderFile::OrderFile(const Catalog& catalog)
    : CFile(catalog.Orders().blob, &catalog.Orders().name, catalog.Owner(), nullptr) {
    RequireRecordLength(*this, OrderRecord::kSize, "OrderFile");
}

}  // namespace OrderEntry
