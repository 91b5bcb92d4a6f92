/*
 * Moves a customer between its typed fields and the flat record buffer, and declares the file
 * whose records have that layout. Store and Retrieve use the same offsets, so a new field has to
 * go into both, into the copy, into the header's offsets and into the field list of Declare.
 */
#include "CustomerFile.h"

#include "Catalog.h"
#include "RecordLayout.h"

namespace OrderEntry {

using namespace Tavoren;

void CustomerRecord::__TAV___Store(CGroupBuffer& buf) const {
    buf.SetSystem_Int32(Id, kIdOffset);
    buf.SetTavoren_TavString(Name, kNameOffset);
    buf.SetTavoren_TavString(City, kCityOffset);
    buf.SetTavoren_TavDecimal(CreditLimit, kCreditLimitOffset);
    buf.SetTavoren_TavDate(Since, kSinceOffset);
}

void CustomerRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(Id, kIdOffset);
    buf.GetTavoren_TavString(Name, kNameOffset);
    buf.GetTavoren_TavString(City, kCityOffset);
    buf.GetTavoren_TavDecimal(CreditLimit, kCreditLimitOffset);
    buf.GetTavoren_TavDate(Since, kSinceOffset);
}

void CustomerRecord::___TAV_CopyFrom(const CGroup& grp) {
    const auto& other = static_cast<const CustomerRecord&>(grp);
    Id = other.Id;
    Name = other.Name;
    City = other.City;
    CreditLimit.Assign(other.CreditLimit);
    Since = other.Since;
}

TavorenCompilerFile::FileDeclaration CustomerFile::Declare(std::string_view driver) {
    TavorenCompilerFile::FileDeclaration d("Customer");
    d.Prefix("CUS").Driver(driver).Name("customers").Create();
    // The sizes in this order give the offsets: 4 + 30 + 20 puts CreditLimit at 54, and its 6
    // bytes put Since at 60.
    d.Long("Id").String("Name", 30).String("City", 20).Decimal("CreditLimit", 11, 2).Date("Since");
    d.Key("IdKey", {"+Id"}).Primary();
    d.Key("NameKey", {"+Name"}).Dup().NoCase();
    // Third key declared, matching the number 3 that the CityKey member carries.
    d.Key("CityKey", {"+City", "+Name"}).Dup();
    d.Memo("Notes", 200);
    return d;
}

CustomerFile::CustomerFile(const Catalog& catalog)
    : CFile(catalog.Customers().blob, &catalog.Customers().name, catalog.Owner(), nullptr) {
    RequireRecordLength(*this, CustomerRecord::kSize, "CustomerFile");
}

}  // namespace OrderEntry
