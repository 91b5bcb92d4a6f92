#include "NoteFile.h"

#include "descriptors/FileDeclaration.h"

namespace TavorenText {

using Tavoren::CGroup;
using Tavoren::CGroupBuffer;

void NoteRecord::__TAV___Store(CGroupBuffer& buf) const {
    buf.SetSystem_Int32(Id, kIdOffset);
    buf.SetTavoren_TavString(Text, kTextOffset);
    buf.SetTavoren_TavDate(Day, kDayOffset);
    buf.SetTavoren_TavTime(At, kAtOffset);
    buf.SetTavoren_TavDecimal(Amount, kAmountOffset);
    buf.SetSystem_Double(Ratio, kRatioOffset);
    buf.SetSystem_Int16(Count, kCountOffset);
}

void NoteRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(Id, kIdOffset);
    buf.GetTavoren_TavString(Text, kTextOffset);
    buf.GetTavoren_TavDate(Day, kDayOffset);
    buf.GetTavoren_TavTime(At, kAtOffset);
    buf.GetTavoren_TavDecimal(Amount, kAmountOffset);
    buf.GetSystem_Double(Ratio, kRatioOffset);
    buf.GetSystem_Int16(Count, kCountOffset);
}

void NoteRecord::___TAV_CopyFrom(const CGroup& grp) {
    const auto& other = static_cast<const NoteRecord&>(grp);
    Id = other.Id;
    Text = other.Text;
    Day = other.Day;
    At = other.At;
    Amount.Assign(other.Amount);
    Ratio = other.Ratio;
    Count = other.Count;
}

NoteBlob::NoteBlob(std::string_view driver, std::string_view name, std::string_view driverString,
                   bool memo)
    : m_sPath(name) {
    TavorenCompilerFile::FileDeclaration d("Note");
    d.Driver(driver).DriverString(driverString).Prefix("NOT").Create().Name(name);
    d.Long("Id").String("Text", 30).Date("Day").Time("At").Decimal("Amount", 9, 2);
    d.Real("Ratio").Short("Count");
    if (memo) {
        d.Memo("Notes", 200);
    }
    m_blob = d.Blob();
}

NoteFile::NoteFile(std::string_view driver, std::string_view path, std::string_view driverString,
                   bool memo)
    : NoteBlob(driver, path, driverString, memo), CFile(m_blob, &m_sPath, nullptr, nullptr) {
    if (memo) {
        Notes.emplace(1, *this);
    }
}

}  // namespace TavorenText
