// The record layout of one file as the engine sees it: fields with their
// numbers, offsets, types and labels; keys with their components; memos and
// blobs. Built from a TavFile (its type-descriptor stream, keys and memos)
// during a request that passes the TavFile, and kept by the open file, so no
// descriptor is read again after that request.
//
// Field numbering: field k is the k-th entry of the stream after the root, in
// pre-order, leaving out an overlay group entry and its members. A group is a
// field; a date-time pair (a STRING(8) entry with its overlay group of a DATE
// and a TIME) is one field of kind DateTime.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/TavWire.h"

namespace TavorenDrv {

enum class FieldKind : uint8_t {
    Byte,
    Short,
    UShort,
    Date,
    Time,
    Long,
    ULong,
    SReal,
    Real,
    Decimal,
    PDecimal,
    BFloat4,
    BFloat8,
    String,
    CString,
    PString,
    Group,
    DateTime,    // 8 bytes: DATE then TIME
    Undescribed  // takes no bytes (unknown codes, ASTRING)
};

// The kind's declaration keyword ("LONG", "DATETIME" ...); "" for Undescribed.
const char* FieldKindName(FieldKind k);

struct FieldDef {
    int32_t nNumber = 0;  // 1.. in the numbering above
    uint8_t nType = 0;    // native type code of the entry
    FieldKind eKind = FieldKind::Undescribed;
    std::string sLabel;  // as declared, e.g. "CUS:NAME"; may be empty
    std::string sName;   // external name; may be empty
    std::string sPicture;
    int32_t nOffset = 0;         // from the start of the record
    int32_t nSize = 0;           // bytes of one element
    int32_t nScale = 0;          // decimal places of DECIMAL and PDECIMAL
    std::vector<int32_t> aDims;  // outermost first; empty for a scalar
    int32_t nElements = 1;       // product of the dimensions
    int32_t nParent = 0;         // field number of the enclosing group; 0: the record
    int32_t nMembers = 0;        // fields directly inside a group

    bool IsGroup() const { return eKind == FieldKind::Group; }
    bool IsString() const;   // STRING, CSTRING, PSTRING
    bool IsNumeric() const;  // every kind a number is stored in
    int32_t TotalSize() const { return nSize * nElements; }
    // The label without its prefix ("NAME" for "CUS:NAME"): the column name
    // SQL drivers use.
    std::string_view BareLabel() const;
};

struct KeyComponent {
    int32_t nField = 0;  // field number
    bool bDescending = false;
};

struct KeyDef {
    int32_t nNumber = 0;  // 1.. in declaration order
    std::string sLabel;
    std::string sName;
    int32_t nFlags = 0;  // TAV_KEY_*
    std::vector<KeyComponent> aComps;
    bool bDynamic = false;  // declared without components; Build gives them
    std::string sFilter;    // Build's filter expression; empty: none. The engine skips
                            // the records it rejects; drivers index every record
    // Bumps whenever Build gives the key new components.
    uint32_t nRevision = 0;

    bool IsDup() const { return (nFlags & TAV_KEY_DUP) != 0; }
    bool IsOpt() const { return (nFlags & TAV_KEY_OPT) != 0; }
    bool IsNoCase() const { return (nFlags & TAV_KEY_NOCASE) != 0; }
    bool IsPrimary() const { return (nFlags & TAV_KEY_PRIMARY) != 0; }
    // Every PRIMARY key and every key without DUP is unique.
    bool IsUnique() const { return IsPrimary() || !IsDup(); }
    // Text that tells two keys with the same order and rules apart from any
    // other: flags and components (not the filter). Drivers name shared
    // indexes by it.
    std::string Signature() const;
};

struct MemoDef {
    int32_t nNumber = 0;  // 1.. in declaration order, MEMOs and BLOBs together
    std::string sLabel;
    std::string sName;
    uint8_t nFlags = 0;   // TAV_MEMO_*
    int32_t nLength = 0;  // declared size; 0 when none

    bool IsBlob() const { return (nFlags & TAV_MEMO_BLOB) != 0; }
    bool IsBinary() const { return (nFlags & (TAV_MEMO_BINARY | TAV_MEMO_BLOB)) != 0; }
    std::string_view BareLabel() const;
};

class Catalog {
public:
    // Reads the layout. Throws EngineError(InvalidDeclaration) when the
    // stream, the keys or the memos are inconsistent (sizes that disagree with
    // nRecLen or with the stream's own nNext, texts that run out of the
    // stream, components that name no field ...).
    static Catalog FromTavFile(const TavFile& file);

    int32_t RecordLength() const { return m_nRecLen; }
    const std::vector<FieldDef>& Fields() const { return m_aFields; }
    int32_t FieldCount() const { return static_cast<int32_t>(m_aFields.size()); }
    // Null when there is no field of that number.
    const FieldDef* Field(int32_t number) const;
    // Case-insensitive match of the whole label ("cus:name").
    const FieldDef* FindLabel(std::string_view label) const;

    const std::vector<KeyDef>& Keys() const { return m_aKeys; }
    const KeyDef* Key(int32_t number) const;
    KeyDef* MutableKey(int32_t number);
    const std::vector<MemoDef>& Memos() const { return m_aMemos; }
    const MemoDef* Memo(int32_t number) const;

    // The stored shape of the record: every field's kind, offset, size,
    // scale and dimensions. Two declarations with the same signature store
    // the same table; labels and keys do not take part.
    std::string LayoutSignature() const;

private:
    int32_t m_nRecLen = 0;
    std::vector<FieldDef> m_aFields;
    std::vector<KeyDef> m_aKeys;
    std::vector<MemoDef> m_aMemos;
};

}  // namespace TavorenDrv
