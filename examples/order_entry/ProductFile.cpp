/*
 * Moves a product between its typed fields and the flat record buffer, and declares the product
 * file with a key by number and one by code. The constructor takes the blob, name and owner from
 * the catalog, then has the record length checked against kSize.
 */
#include "ProductFile.h"

#include "Catalog.h"
#include "RecordLayout.h"

namespace OrderEntry {

using namespace Tavoren;

void ProductRecord::__TAV___Store(CGroupBuffer& buf) const {
    buf.SetSystem_Int32(Id, kIdOffset);
    buf.SetTavoren_TavString(Code, kCodeOffset);
    buf.SetTavoren_TavString(Description, kDescriptionOffset);
    buf.SetTavoren_TavDecimal(Price, kPriceOffset);
    buf.SetSystem_Int32(Stock, kStockOffset);
}

void ProductRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(Id, kIdOffset);
    buf.GetTavoren_TavString(Code, kCodeOffset);
    buf.GetTavoren_TavString(Description, kDescriptionOffset);
    buf.GetTavoren_TavDecimal(Price, kPriceOffset);
    buf.GetSystem_Int32(Stock, kStockOffset);
}

void ProductRecord::___TAV_CopyFrom(const CGroup& grp) {
    const auto& other = static_cast<const ProductRecord&>(grp);
    Id = other.Id;
    Code = other.Code;
    Description = other.Description;
    Price.Assign(other.Price);
    Stock = other.Stock;
}

TavorenCompilerFile::FileDeclaration ProductFile::Declare(std::string_view driver) {
    TavorenCompilerFile::FileDeclaration d("Product");
    d.Prefix("PRO").Driver(driver).Name("products").Create();
    // The widths lead to the header's offsets: 4 + 12 + 40 puts Price at 56, and its 5 bytes put
    // Stock at 61.
    d.Long("Id").String("Code", 12).String("Description", 40).Decimal("Price", 9, 2).Long("Stock");
    d.Key("IdKey", {"+Id"}).Primary();
    // Has no Dup, unlike the customer's name key, so each product needs a code of its own.
    d.Key("CodeKey", {"+Code"}).NoCase();
    return d;
}

ProductFile::ProductFile(const Catalog& catalog)
    : CFile(catalog.Products().blob, &catalog.Products().name, catalog.Owner(), nullptr) {
    RequireRecordLength(*this, ProductRecord::kSize, "ProductFile");
}

}  // namespace OrderEntry
