// One table in several declared shapes (items.toml) that share one NAME, so
// that a table made from one shape can be opened with another. The file
// object is one class for every shape: it holds the fields of all shapes as
// plain values, and its hooks move them through the generated record of the
// shape it was made with, which knows the offsets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SuiteFiles.h"
#include "files/CFile.h"
#include "files/CKey.h"
#include "platform/TavString.h"

namespace TavorenSqlite {

enum class ItemShape {
    Stored,
    NoCreate,      // no CREATE attribute
    LongerLabel,   // Label STRING(30): another size, the same column
    RetypedQty,    // Qty REAL
    RenamedLabel,  // Title STRING(12) in place of Label
    ExtraField,    // Note STRING(8) after Qty
    FewerFields,   // no Qty
};

// The fields of every shape; a shape stores those it declares.
struct ItemValues {
    explicit ItemValues(ItemShape shape);

    std::int32_t Id = 0;
    Tavoren::TavString Label;  // Label, or Title
    std::int32_t Qty = 0;      // LONG shapes
    double RealQty = 0;        // RetypedQty
    Tavoren::TavString Note;   // ExtraField
};

// The generated record of a shape, filled from and read into ItemValues.
class ItemShapeRecord {
public:
    virtual ~ItemShapeRecord() = default;
    virtual void Store(const ItemValues& values, Tavoren::CGroupBuffer& buffer) = 0;
    virtual void Retrieve(ItemValues& values, Tavoren::CGroupBuffer& buffer) = 0;
    virtual Tavoren::CGroup& Group() = 0;
};

// The declaration's blob and the NAME and OWNER texts, made before the CFile
// base that borrows them.
class ItemParts {
protected:
    ItemParts(ItemShape shape, const std::string& name, const std::string& owner);
    std::vector<std::uint8_t> m_blob;
    Tavoren::TavString m_nameText;
    Tavoren::TavString m_ownerText;
};

class ItemFile : private ItemParts, public Tavoren::CFile {
public:
    ItemFile(ItemShape shape, const std::string& name, const std::string& owner);

    ItemValues Record;
    Tavoren::CKey IdKey{1, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override;
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override;
    Tavoren::CGroup* __TAV_GetRecord() override;

private:
    std::unique_ptr<ItemShapeRecord> m_shapeRecord;
};

}  // namespace TavorenSqlite
