// A small file class in the shape the compiler emits, declared in several
// shapes that share one NAME, so that a table made from one shape can be
// opened with another:
//
//   Item  ITM  Id LONG, Label STRING(12), Qty LONG      1 IdKey (+Id) PRIMARY
//
// Stored is that declaration with the CREATE attribute; the other shapes
// change one thing about it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SuiteFiles.h"
#include "files/CKey.h"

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

class ItemRecord : public Tavoren::CGroup {
public:
    ItemRecord(Tavoren::CFile* file, ItemShape shape);
    ItemRecord(const ItemRecord& other) = default;

    std::int32_t Id = 0;
    Tavoren::TavString Label;
    std::int32_t Qty = 0;     // LONG shapes
    double RealQty = 0;       // RetypedQty
    Tavoren::TavString Note;  // ExtraField

    void __TAV___Store(Tavoren::CGroupBuffer& buf) const override;
    void __TAV___Retrieve(Tavoren::CGroupBuffer& buf) override;
    std::int32_t __TAV___GetSize() const override;
    std::unique_ptr<Tavoren::CGroup> __TAV____Clone() const override {
        return CloneAs<ItemRecord>();
    }
    void ___TAV_CopyFrom(const Tavoren::CGroup& grp) override;
    Tavoren::CFile* __TAV____GetFile() const override { return m_file; }

private:
    std::int32_t QtyOffset() const { return 4 + Label.Length(); }

    Tavoren::CFile* m_file;
    ItemShape m_shape;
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

    ItemRecord Record;
    Tavoren::CKey IdKey{1, *this};

    void __TAV_Store(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Store(buffer); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer& buffer) override { Record.__TAV___Retrieve(buffer); }
    Tavoren::CGroup* __TAV_GetRecord() override { return &Record; }
};

}  // namespace TavorenSqlite
