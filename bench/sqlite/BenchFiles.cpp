/*
 * Connects the two benchmark record types to the library: it moves their members to and from a
 * group buffer, copies one record to another, and declares the fields and keys of each table. A
 * file object is constructed from a descriptor blob, which comes from the declaration; both are
 * built on first use and then shared by all objects of that class. Storing and retrieving use the
 * same offset constants, so a field has to change in both methods, in the copy and in the
 * declaration together.
 */
#include "BenchFiles.h"

// The driver both files are declared with: SQLITE unless the benchmark that
// builds this file names another.
#ifndef TAVOREN_BENCH_DRIVER
#define TAVOREN_BENCH_DRIVER "SQLITE"
#endif

namespace TavorenBench {

using namespace Tavoren;

// ---- Article -------------------------------------------------------------------

void ArticleRecord::__TAV___Store(CGroupBuffer& buf) const {
    // Each member goes to its own fixed offset with the setter for its type. The getter in
    // __TAV___Retrieve must match in both type and offset, or the member reads back bytes of
    // another shape.
    buf.SetSystem_Int32(Id, kIdOffset);
    buf.SetTavoren_TavString(Code, kCodeOffset);
    buf.SetTavoren_TavString(Name, kNameOffset);
    buf.SetSystem_Int16(Category, kCategoryOffset);
    buf.SetTavoren_TavDecimal(Price, kPriceOffset);
    buf.SetSystem_Int32(Stock, kStockOffset);
    buf.SetSystem_Double(Weight, kWeightOffset);
    buf.SetTavoren_TavDate(Created, kCreatedOffset);
    buf.SetTavoren_TavTime(Checked, kCheckedOffset);
    buf.SetSystem_Byte(Active, kActiveOffset);
}

void ArticleRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    // Mirrors __TAV___Store member for member, overwriting the whole record from the buffer.
    buf.GetSystem_Int32(Id, kIdOffset);
    buf.GetTavoren_TavString(Code, kCodeOffset);
    buf.GetTavoren_TavString(Name, kNameOffset);
    buf.GetSystem_Int16(Category, kCategoryOffset);
    buf.GetTavoren_TavDecimal(Price, kPriceOffset);
    buf.GetSystem_Int32(Stock, kStockOffset);
    buf.GetSystem_Double(Weight, kWeightOffset);
    buf.GetTavoren_TavDate(Created, kCreatedOffset);
    buf.GetTavoren_TavTime(Checked, kCheckedOffset);
    buf.GetSystem_Byte(Active, kActiveOffset);
}

void ArticleRecord::___TAV_CopyFrom(const CGroup& grp) {
    // The downcast is unchecked, so the caller must pass a group that really is an ArticleRecord.
    const auto& other = static_cast<const ArticleRecord&>(grp);
    Id = other.Id;
    Code = other.Code;
    Name = other.Name;
    Category = other.Category;
    Price.Assign(other.Price);
    Stock = other.Stock;
    Weight = other.Weight;
    Created = other.Created;
    Checked = other.Checked;
    Active = other.Active;
}

// NameText and OwnerText give out addresses of texts held in the FilePlaceTexts base, so that base
// must be constructed before CFile. The order is set by the class's base list, not by this
// initializer list.
ArticleFile::ArticleFile(std::string_view table, std::string_view database)
    : FilePlaceTexts(table, database), CFile(Descriptor(), NameText(), OwnerText(), nullptr) {}

const TavorenCompilerFile::FileDeclaration& ArticleFile::Declaration() {
    // The lambda runs once, on the first call, and the language makes that initialization
    // thread-safe. Later calls return the same object.
    static const TavorenCompilerFile::FileDeclaration declaration = [] {
        TavorenCompilerFile::FileDeclaration d("Article");
        d.Prefix("ART").Driver(TAVOREN_BENCH_DRIVER);
        // The lengths leave room for the generated data: codes have 9 characters and names at most
        // 18. The field order is also the order of the column list and binder on the raw SQLite
        // side.
        d.Long("Id").String("Code", 12).String("Name", 30).Short("Category");
        // The 9 and 2 of Price are repeated where Fill builds the decimal, so change them
        // together.
        d.Decimal("Price", 9, 2).Long("Stock").Real("Weight").Date("Created").Time("Checked");
        d.Byte("Active");
        d.Key("IdKey", {"+Id"}).Primary();
        // Generated names mix upper and lower case and are not checked for repeats, which this
        // key's options have to allow for.
        d.Key("NameKey", {"+Name"}).Dup().NoCase();
        return d;
    }();
    return declaration;
}

const std::vector<std::uint8_t>& ArticleFile::Descriptor() {
    // Kept static because the function returns a reference; the blob is made from the declaration
    // once and outlives every caller's use during the run.
    static const std::vector<std::uint8_t> blob = Declaration().Blob();
    return blob;
}

// ---- Sale ----------------------------------------------------------------------

void SaleRecord::__TAV___Store(CGroupBuffer& buf) const {
    // Same scheme as the article record: setter type and offset must agree with the getters below.
    // Both decimals have offsets of their own, although Amount is declared wider than UnitPrice.
    buf.SetSystem_Int32(Id, kIdOffset);
    buf.SetSystem_Int32(ArticleId, kArticleIdOffset);
    buf.SetTavoren_TavString(Customer, kCustomerOffset);
    buf.SetTavoren_TavString(Region, kRegionOffset);
    buf.SetSystem_Int16(Qty, kQtyOffset);
    buf.SetTavoren_TavDecimal(UnitPrice, kUnitPriceOffset);
    buf.SetTavoren_TavDecimal(Amount, kAmountOffset);
    buf.SetTavoren_TavDate(SoldOn, kSoldOnOffset);
    buf.SetTavoren_TavTime(SoldAt, kSoldAtOffset);
    buf.SetSystem_Byte(Status, kStatusOffset);
}

void SaleRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(Id, kIdOffset);
    buf.GetSystem_Int32(ArticleId, kArticleIdOffset);
    buf.GetTavoren_TavString(Customer, kCustomerOffset);
    buf.GetTavoren_TavString(Region, kRegionOffset);
    buf.GetSystem_Int16(Qty, kQtyOffset);
    buf.GetTavoren_TavDecimal(UnitPrice, kUnitPriceOffset);
    buf.GetTavoren_TavDecimal(Amount, kAmountOffset);
    buf.GetTavoren_TavDate(SoldOn, kSoldOnOffset);
    buf.GetTavoren_TavTime(SoldAt, kSoldAtOffset);
    buf.GetSystem_Byte(Status, kStatusOffset);
}

void SaleRecord::___TAV_CopyFrom(const CGroup& grp) {
    // Requires a SaleRecord behind the reference, since nothing here checks the type.
    const auto& other = static_cast<const SaleRecord&>(grp);
    Id = other.Id;
    ArticleId = other.ArticleId;
    Customer = other.Customer;
    Region = other.Region;
    Qty = other.Qty;
    UnitPrice.Assign(other.UnitPrice);
    Amount.Assign(other.Amount);
    SoldOn = other.SoldOn;
    SoldAt = other.SoldAt;
    Status = other.Status;
}

// Relies on the same base order as ArticleFile: the texts must exist before CFile receives their
// addresses.
SaleFile::SaleFile(std::string_view table, std::string_view database)
    : FilePlaceTexts(table, database), CFile(Descriptor(), NameText(), OwnerText(), nullptr) {}

const TavorenCompilerFile::FileDeclaration& SaleFile::Declaration() {
    static const TavorenCompilerFile::FileDeclaration declaration = [] {
        TavorenCompilerFile::FileDeclaration d("Sale");
        d.Prefix("SAL").Driver(TAVOREN_BENCH_DRIVER);
        // The longest generated customer, "Beatriz Fonseca", takes 15 of the 20 characters, and
        // "CENTRAL" takes 7 of the 8 for Region.
        d.Long("Id").Long("ArticleId").String("Customer", 20).String("Region", 8).Short("Qty");
        d.Decimal("UnitPrice", 9, 2).Decimal("Amount", 11, 2).Date("SoldOn").Time("SoldAt");
        d.Byte("Status");
        d.Key("IdKey", {"+Id"}).Primary();
        // Id as the second part gives the sales of one article a fixed order and makes each key
        // entry distinct, as long as ids are.
        d.Key("ArticleKey", {"+ArticleId", "+Id"});
        return d;
    }();
    return declaration;
}

const std::vector<std::uint8_t>& SaleFile::Descriptor() {
    static const std::vector<std::uint8_t> blob = Declaration().Blob();
    return blob;
}

}  // namespace TavorenBench
