/*
 * Supplies a customer file for the tests, declared in code. The declaration is built on first use
 * and turned into a descriptor blob, which each file object hands to CFile. The record moves its
 * fields between members and a group buffer at fixed offsets, which Store and Retrieve must share.
 */
#include "support/GeneratedCustomerFile.h"

namespace TavorenTest {

using namespace Tavoren;

CustomerRecord::CustomerRecord(CFile* file) : CGroup("CUS"), m_file(file) {}

void CustomerRecord::__TAV___Store(CGroupBuffer& buf) const {
    buf.SetSystem_Int32(Id, kIdOffset);
    buf.SetTavoren_TavString(Name, kNameOffset);
    buf.SetTavoren_TavDecimal(Balance, kBalanceOffset);
    buf.SetTavoren_TavDate(Since, kSinceOffset);
}

void CustomerRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(Id, kIdOffset);
    buf.GetTavoren_TavString(Name, kNameOffset);
    buf.GetTavoren_TavDecimal(Balance, kBalanceOffset);
    buf.GetTavoren_TavDate(Since, kSinceOffset);
}

// The cast is unchecked, so grp must be a CustomerRecord. The file pointer is left alone: the
// record stays with its own file.
void CustomerRecord::___TAV_CopyFrom(const CGroup& grp) {
    const auto& other = static_cast<const CustomerRecord&>(grp);
    Id = other.Id;
    Name = other.Name;
    Balance.Assign(other.Balance);
    Since = other.Since;
}

GeneratedCustomerFile::GeneratedCustomerFile()
    : GeneratedCustomerFile(&DeclaredName(), nullptr, nullptr) {}

GeneratedCustomerFile::GeneratedCustomerFile(const TavString* name, const TavString* owner,
                                             const TavString* driverString)
    : CFile(Descriptor(), name, owner, driverString) {}

const TavorenCompilerFile::FileDeclaration& GeneratedCustomerFile::Declaration() {
    static const TavorenCompilerFile::FileDeclaration declaration = [] {
        TavorenCompilerFile::FileDeclaration d("Customer");
        d.Prefix("CUS").Driver("MEMORY").Name("customers").Create();
        d.Long("Id").String("Name", 20).Decimal("Balance", 11, 2).Date("Since");
        d.Key("IdKey", {"+Id"}).Primary();
        d.Key("NameKey", {"+Name"}).Dup().NoCase();
        d.Index("CityIndex");
        d.Memo("Notes", 10);
        d.Blob("Photo").Binary();
        return d;
    }();
    return declaration;
}

const std::vector<std::uint8_t>& GeneratedCustomerFile::Descriptor() {
    // Made once from the declaration, so later files share the same bytes.
    static const std::vector<std::uint8_t> blob = Declaration().Blob();
    return blob;
}

const TavString& GeneratedCustomerFile::DeclaredName() {
    static const TavString name("customers");
    return name;
}

}  // namespace TavorenTest
