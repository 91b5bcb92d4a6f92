/*
 * Binds one file object to the record layout of the shape it is constructed with. ShapeFor picks
 * two functions for a shape: one yields the declaration that BlobFor turns into bytes, the other
 * makes a ShapeRecord around the typed record. A store copies ItemFile::Record through ToRecord
 * into that record and then into the group buffer; a retrieve takes the same path backwards.
 */
#include "ItemFile.h"

#include <type_traits>

#include "ItemExtraFieldFile.h"
#include "ItemFewerFieldsFile.h"
#include "ItemLongerLabelFile.h"
#include "ItemNoCreateFile.h"
#include "ItemRenamedLabelFile.h"
#include "ItemRetypedQtyFile.h"
#include "ItemStoredFile.h"
#include "descriptors/FileDeclaration.h"

namespace TavorenSqlite {

using Tavoren::CGroupBuffer;
using Tavoren::TavString;
using TavorenCompilerFile::FileDeclaration;

namespace {

namespace Items = TavorenSqlite::Generated;

// Copies between the values and a shape's record, by the members the
// shape declares. A text member and its value have the same size, so
// assignment keeps both as declared.
template <typename Record>
void ToRecord(const ItemValues& v, Record& r) {
    r.Id = v.Id;
    // The requires test depends on Record, so a shape without the member drops the copy at compile
    // time instead of failing to build.
    if constexpr (requires { r.Label; }) r.Label = v.Label;
    if constexpr (requires { r.Title; }) r.Title = v.Label;
    if constexpr (requires { r.Qty; }) {
        // decltype gives the declared type, so a double Qty is fed from RealQty and any other type
        // from the integer.
        if constexpr (std::is_same_v<decltype(r.Qty), double>) {
            r.Qty = v.RealQty;
        } else {
            r.Qty = v.Qty;
        }
    }
    if constexpr (requires { r.Note; }) r.Note = v.Note;
}

// Fields the shape does not declare keep what ItemValues already held: a retrieve with FewerFields
// leaves Qty and RealQty as they were.
template <typename Record>
void FromRecord(const Record& r, ItemValues& v) {
    v.Id = r.Id;
    if constexpr (requires { r.Label; }) v.Label = r.Label;
    if constexpr (requires { r.Title; }) v.Label = r.Title;
    if constexpr (requires { r.Qty; }) {
        if constexpr (std::is_same_v<decltype(r.Qty), double>) {
            v.RealQty = r.Qty;
        } else {
            v.Qty = r.Qty;
        }
    }
    if constexpr (requires { r.Note; }) v.Note = r.Note;
}

template <typename Record>
class ShapeRecord final : public ItemShapeRecord {
public:
    explicit ShapeRecord(Tavoren::CFile* file) : m_record(file) {}

    void Store(const ItemValues& values, CGroupBuffer& buffer) override {
        ToRecord(values, m_record);
        m_record.__TAV___Store(buffer);
    }
    void Retrieve(ItemValues& values, CGroupBuffer& buffer) override {
        // The buffer is unpacked first; copying before that would hand out the record's previous
        // contents.
        m_record.__TAV___Retrieve(buffer);
        FromRecord(m_record, values);
    }
    Tavoren::CGroup& Group() override { return m_record; }

private:
    Record m_record;
};

// What a shape is made of: its declaration and its record.
struct Shape {
    FileDeclaration (*declare)(std::string_view driver);
    std::unique_ptr<ItemShapeRecord> (*record)(Tavoren::CFile* file);
};

template <typename File, typename Record>
Shape ShapeOf() {
    return {&File::Declare, [](Tavoren::CFile* file) -> std::unique_ptr<ItemShapeRecord> {
                return std::make_unique<ShapeRecord<Record>>(file);
            }};
}

Shape ShapeFor(ItemShape shape) {
    switch (shape) {
        case ItemShape::Stored:
            return ShapeOf<Items::ItemStoredFile, Items::ItemStoredRecord>();
        case ItemShape::NoCreate:
            return ShapeOf<Items::ItemNoCreateFile, Items::ItemNoCreateRecord>();
        case ItemShape::LongerLabel:
            return ShapeOf<Items::ItemLongerLabelFile, Items::ItemLongerLabelRecord>();
        case ItemShape::RetypedQty:
            return ShapeOf<Items::ItemRetypedQtyFile, Items::ItemRetypedQtyRecord>();
        case ItemShape::RenamedLabel:
            return ShapeOf<Items::ItemRenamedLabelFile, Items::ItemRenamedLabelRecord>();
        case ItemShape::ExtraField:
            return ShapeOf<Items::ItemExtraFieldFile, Items::ItemExtraFieldRecord>();
        case ItemShape::FewerFields:
            return ShapeOf<Items::ItemFewerFieldsFile, Items::ItemFewerFieldsRecord>();
    }
    // Each enumerator returns above, so only a value outside the enum gets here, and it is treated
    // as Stored.
    return ShapeOf<Items::ItemStoredFile, Items::ItemStoredRecord>();
}

std::vector<std::uint8_t> BlobFor(ItemShape shape, const std::string& name) {
    FileDeclaration d = ShapeFor(shape).declare({});
    // Replaces the declared name before the bytes are taken, so all shapes given one name describe
    // the same table.
    d.Name(name);
    return d.Blob();
}

}  // namespace

// Label also carries Title, so the sizes must match the declarations: 30 for LongerLabel, 12
// otherwise. Note exists at size 8 whatever the shape.
ItemValues::ItemValues(ItemShape shape)
    : Label(TavString::String(shape == ItemShape::LongerLabel ? 30 : 12)),
      Note(TavString::String(8)) {}

ItemParts::ItemParts(ItemShape shape, const std::string& name, const std::string& owner)
    : m_blob(BlobFor(shape, name)), m_nameText(name), m_ownerText(owner) {}

// Initialization follows declaration order: ItemParts, CFile, Record, IdKey, then m_shapeRecord,
// so the shape record receives a CFile base that is already constructed.
ItemFile::ItemFile(ItemShape shape, const std::string& name, const std::string& owner)
    : ItemParts(shape, name, owner),
      CFile(m_blob, &m_nameText, &m_ownerText, nullptr),
      Record(shape),
      m_shapeRecord(ShapeFor(shape).record(this)) {}

void ItemFile::__TAV_Store(CGroupBuffer& buffer) { m_shapeRecord->Store(Record, buffer); }

void ItemFile::__TAV_Retrieve(CGroupBuffer& buffer) { m_shapeRecord->Retrieve(Record, buffer); }

Tavoren::CGroup* ItemFile::__TAV_GetRecord() { return &m_shapeRecord->Group(); }

}  // namespace TavorenSqlite
