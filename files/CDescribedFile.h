// A file object built at run time from a FileDeclaration, for tools and
// scripts that have no generated class: the record is described by the
// descriptor the declaration writes, and its fields are reached by label.
//
//   CDescribedFile customers(declaration, {"SQLITE", "customers", "shop.db", ""});
//   customers.Open(0x42);
//   customers.Field("CUS:NAME").SetText("Ada");     // or Field("name")
//   customers.Field("Scores[2]").Set(Value(17));    // an array element
//   customers.Add();
//
// Labels match without regard to case, with or without the file's prefix.
// An element of an array, or a member of a dimensioned group, takes one index
// per dimension in brackets ("Grid[2,3]"), outermost first, from 1. Keys,
// MEMOs and BLOBs have objects of their own, found by label too.
//
// The object is a CFile in every other respect: requests, errors in ErrData,
// properties. The record lives in the object (Record()); requests move it to
// and from the descriptor's native buffer as with a generated class.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "descriptors/DescriptorLayout.h"
#include "descriptors/FileDeclaration.h"
#include "files/CBlob.h"
#include "files/CFile.h"
#include "files/CKey.h"
#include "files/DescribedField.h"
#include "record/CGroup.h"

namespace Tavoren {

// The record group of a described file: the record's bytes themselves.
class CDescribedRecord : public CGroup {
public:
    CDescribedRecord(std::string prefix, std::int32_t length, CFile* file);
    CDescribedRecord(const CDescribedRecord& other) = default;

    std::span<std::uint8_t> Bytes() { return m_bytes; }
    std::span<const std::uint8_t> Bytes() const { return m_bytes; }

    void __TAV___Store(CGroupBuffer& buf) const override;
    void __TAV___Retrieve(CGroupBuffer& buf) override;
    std::int32_t __TAV___GetSize() const override {
        return static_cast<std::int32_t>(m_bytes.size());
    }
    std::unique_ptr<CGroup> __TAV____Clone() const override { return CloneAs<CDescribedRecord>(); }
    void ___TAV_CopyFrom(const CGroup& grp) override;
    CFile* __TAV____GetFile() const override { return m_file; }

private:
    std::vector<std::uint8_t> m_bytes;
    // The bytes cross a CGroupBuffer as one binary STRING of the record's size.
    mutable TavString m_transfer;
    CFile* m_file;
};

// Where the described file is stored; an empty text keeps the declaration's.
// The owner may carry a password: the object sends it to the engine and
// never shows it.
struct DescribedFileLocation {
    std::string sDriver;
    std::string sName;
    std::string sOwner;
    std::string sDriverString;
    // False drops the declaration's CREATE attribute: a missing table is
    // then an error, never made by an Open (for tools that only read).
    bool bCreate = true;
};

namespace Detail {
// The texts a CFile borrows, made before the CFile that borrows them.
struct DescribedFileTexts {
    TavString sName;
    TavString sOwner;
    TavString sDriverString;
};
}  // namespace Detail

class CDescribedFile : private Detail::DescribedFileTexts, public CFile {
public:
    // Throws std::invalid_argument when the declaration cannot be made into
    // a descriptor (CFile's constructor) or names an unknown driver.
    explicit CDescribedFile(const TavorenCompilerFile::FileDeclaration& declaration,
                            const DescribedFileLocation& where = {});

    const DescriptorLayout& Layout() const { return m_layout; }
    // The driver requests are sent to.
    std::string_view DriverName() const { return m_sDrvName == nullptr ? "" : m_sDrvName; }
    CDescribedRecord& Record() { return m_record; }

    // Throws std::invalid_argument for a label the record does not have, and
    // std::out_of_range for indexes that do not fit the field's dimensions.
    DescribedField Field(std::string_view label);
    DescribedField Field(std::string_view label, std::span<const std::int32_t> indexes);
    // Every element of every field that is not a group, in record order: the
    // record's values one by one. Members of overlays are left out.
    std::vector<DescribedField> Elements();

    // An OVER field: a second typed view of the bytes of the top-level field
    // labelled `over`, which the descriptor cannot describe (a declaration
    // set keeps such fields beside the file). `length` and `places` as a
    // FieldDeclaration has them (a DECIMAL's length is its byte count).
    // Field() finds it by label from then on; Elements() does not list it,
    // its bytes being listed already. Throws std::invalid_argument when
    // `over` names no top-level field, the overlay would reach past its
    // bytes, or the type has no bytes of its own.
    void AddOverlay(std::string_view label, TavorenCompilerFile::FieldType type,
                    std::int32_t length, std::int32_t places, std::vector<std::int32_t> dims,
                    std::string_view over);

    // Null for a label no key or memo has.
    CKey* FindKey(std::string_view label) const;
    CBlob* FindMemo(std::string_view label) const;
    // Declaration order, numbered from 1 like the declaration's.
    const std::vector<std::unique_ptr<CKey>>& Keys() const { return m_keys; }
    const std::vector<std::unique_ptr<CBlob>>& Memos() const { return m_memos; }
    // A key's or memo's label as the descriptor holds it ("CUS:NAMEKEY").
    std::string KeyLabel(const CKey& key) const;
    std::string MemoLabel(const CBlob& memo) const;

    // The content of a MEMO or BLOB of the current record, byte for byte.
    std::vector<std::uint8_t> MemoBytes(CBlob& memo);
    void SetMemoBytes(CBlob& memo, std::span<const std::uint8_t> bytes);

    void __TAV_Store(CGroupBuffer& buffer) override { m_record.__TAV___Store(buffer); }
    void __TAV_Retrieve(CGroupBuffer& buffer) override { m_record.__TAV___Retrieve(buffer); }
    CGroup* __TAV_GetRecord() override { return &m_record; }

private:
    void UseDriver(std::string_view driver);
    DescribedField ElementOf(const RecordField& field, std::span<const std::int32_t> indexes);

    DescriptorLayout m_layout;
    // Stable addresses: the fields handed out point at them.
    std::deque<RecordField> m_overlays;
    CDescribedRecord m_record;
    std::vector<std::unique_ptr<CKey>> m_keys;
    std::vector<std::unique_ptr<CBlob>> m_memos;
};

}  // namespace Tavoren
