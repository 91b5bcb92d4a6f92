#include "ItemFile.h"

#include "descriptors/FileDeclaration.h"

namespace TavorenSqlite {

using Tavoren::CGroupBuffer;
using Tavoren::TavString;
using TavorenCompilerFile::FileDeclaration;

namespace {

constexpr std::int32_t kNoteLength = 8;

std::int32_t LabelLength(ItemShape shape) { return shape == ItemShape::LongerLabel ? 30 : 12; }

std::vector<std::uint8_t> BlobFor(ItemShape shape, const std::string& name) {
    FileDeclaration d("Item");
    d.Driver("SQLITE").Prefix("ITM").Name(name);
    if (shape != ItemShape::NoCreate) d.Create();
    d.Long("Id");
    d.String(shape == ItemShape::RenamedLabel ? "Title" : "Label", LabelLength(shape));
    if (shape == ItemShape::RetypedQty) {
        d.Real("Qty");
    } else if (shape != ItemShape::FewerFields) {
        d.Long("Qty");
    }
    if (shape == ItemShape::ExtraField) d.String("Note", kNoteLength);
    d.Key("IdKey", {"+Id"}).Primary();
    return d.Blob();
}

}  // namespace

ItemRecord::ItemRecord(Tavoren::CFile* file, ItemShape shape)
    : CGroup("ITM"),
      Label(TavString::String(LabelLength(shape))),
      Note(TavString::String(kNoteLength)),
      m_file(file),
      m_shape(shape) {}

void ItemRecord::__TAV___Store(CGroupBuffer& buf) const {
    buf.SetSystem_Int32(Id, 0);
    buf.SetTavoren_TavString(Label, 4);
    if (m_shape == ItemShape::RetypedQty) {
        buf.SetSystem_Double(RealQty, QtyOffset());
    } else if (m_shape != ItemShape::FewerFields) {
        buf.SetSystem_Int32(Qty, QtyOffset());
    }
    if (m_shape == ItemShape::ExtraField) buf.SetTavoren_TavString(Note, QtyOffset() + 4);
}

void ItemRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(Id, 0);
    buf.GetTavoren_TavString(Label, 4);
    if (m_shape == ItemShape::RetypedQty) {
        buf.GetSystem_Double(RealQty, QtyOffset());
    } else if (m_shape != ItemShape::FewerFields) {
        buf.GetSystem_Int32(Qty, QtyOffset());
    }
    if (m_shape == ItemShape::ExtraField) buf.GetTavoren_TavString(Note, QtyOffset() + 4);
}

std::int32_t ItemRecord::__TAV___GetSize() const {
    switch (m_shape) {
        case ItemShape::RetypedQty:
            return QtyOffset() + 8;
        case ItemShape::FewerFields:
            return QtyOffset();
        case ItemShape::ExtraField:
            return QtyOffset() + 4 + kNoteLength;
        default:
            return QtyOffset() + 4;
    }
}

void ItemRecord::___TAV_CopyFrom(const CGroup& grp) {
    const auto& other = static_cast<const ItemRecord&>(grp);
    Id = other.Id;
    Label = other.Label;
    Qty = other.Qty;
    RealQty = other.RealQty;
    Note = other.Note;
}

ItemParts::ItemParts(ItemShape shape, const std::string& name, const std::string& owner)
    : m_blob(BlobFor(shape, name)), m_nameText(name), m_ownerText(owner) {}

ItemFile::ItemFile(ItemShape shape, const std::string& name, const std::string& owner)
    : ItemParts(shape, name, owner),
      CFile(m_blob, &m_nameText, &m_ownerText, nullptr),
      Record(this, shape) {}

}  // namespace TavorenSqlite
