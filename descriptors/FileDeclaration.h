// An in-memory FILE declaration with a fluent interface, for programs,
// tests and tools that need a file-descriptor blob without a compiler:
//
//   FileDeclaration("Customer").Prefix("CUS").Driver("SQLITE").Name("customers").Create()
//       .Long("Id").String("Name", 40).Decimal("Balance", 11, 2).DateTime("Stamp")
//       .Key("IdKey", {"+Id"}).Primary()
//       .Key("NameKey", {"+Name"}).Dup().NoCase()
//       .Memo("Notes", 1000).Blob("Invoice").Binary()
//       .Blob();   // the blob bytes
//
// Fields are declared in order; Group opens a group that End closes. The
// modifiers Dim, Picture and ExternalName apply to the item declared last
// (Primary, Dup, Opt and NoCase to the last key, Binary to the last MEMO or
// BLOB) and throw std::logic_error when that item is of another kind. Every
// field, group and date-time pair gets the field number the engine uses
// (pre-order from 1); keys and memos are numbered from 1 in declaration
// order. Labels are looked up without regard to case, with or without the
// prefix ("Id" or "CUS:ID").
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "descriptors/BlobDeclaration.h"
#include "descriptors/FieldDeclaration.h"
#include "descriptors/IASTFile.h"
#include "descriptors/KeyDeclaration.h"

namespace TavorenCompilerFile {

class FileDeclaration final : public IASTFile {
public:
    // An empty label declares none.
    explicit FileDeclaration(std::string_view label = {});
    // Keys follow the declaration they belong to; a view that refers to the
    // moved-from declaration does not.
    FileDeclaration(FileDeclaration&& other) noexcept;
    FileDeclaration& operator=(FileDeclaration&&) = delete;
    FileDeclaration(const FileDeclaration&) = delete;
    FileDeclaration& operator=(const FileDeclaration&) = delete;
    ~FileDeclaration() override;

    // ---- file attributes ---------------------------------------------
    FileDeclaration& Prefix(std::string_view prefix);
    FileDeclaration& Driver(std::string_view driver);
    FileDeclaration& DriverString(std::string_view options);
    // The NAME attribute, kept in its case.
    FileDeclaration& Name(std::string_view name);
    FileDeclaration& Owner(std::string_view owner);
    FileDeclaration& Create();
    FileDeclaration& Reclaim();
    FileDeclaration& Encrypt();
    FileDeclaration& Bindable();
    FileDeclaration& Thread();
    FileDeclaration& Oem();

    // ---- fields ------------------------------------------------------
    // Any syntax-tree type; types the descriptor does not describe are
    // stored as code 0 with their label, name and dimensions.
    FileDeclaration& Field(FieldType type, std::string_view label, int32_t length = 0,
                           int32_t precision = 0);
    FileDeclaration& Byte(std::string_view label);
    FileDeclaration& SByte(std::string_view label);
    FileDeclaration& Short(std::string_view label);
    FileDeclaration& UShort(std::string_view label);
    FileDeclaration& Long(std::string_view label);
    FileDeclaration& ULong(std::string_view label);
    FileDeclaration& SReal(std::string_view label);
    FileDeclaration& Real(std::string_view label);
    FileDeclaration& BFloat4(std::string_view label);
    FileDeclaration& BFloat8(std::string_view label);
    FileDeclaration& Date(std::string_view label);
    FileDeclaration& Time(std::string_view label);
    // The language's date-time kind: 8 bytes, a DATE then a TIME.
    FileDeclaration& DateTime(std::string_view label);
    // `digits` 1 to 31 in (digits / 2 + 1) bytes, `places` 0 to digits.
    FileDeclaration& Decimal(std::string_view label, int32_t digits, int32_t places = 0);
    FileDeclaration& PDecimal(std::string_view label, int32_t digits, int32_t places = 0);
    FileDeclaration& String(std::string_view label, int32_t length);
    FileDeclaration& CString(std::string_view label, int32_t length);
    FileDeclaration& PString(std::string_view label, int32_t length);
    FileDeclaration& AString(std::string_view label, int32_t length);
    // Opens a group: the fields that follow are its members until End.
    FileDeclaration& Group(std::string_view label);
    FileDeclaration& End();

    // ---- modifiers of the last item ----------------------------------
    FileDeclaration& Dim(std::initializer_list<int32_t> dims);
    FileDeclaration& Dim(const std::vector<int32_t>& dims);
    FileDeclaration& Picture(std::string_view picture);
    FileDeclaration& ExternalName(std::string_view name);

    // ---- keys --------------------------------------------------------
    // Components by label ("+Id", "-Name") or by number (negative for
    // descending); without components the key is built at run time.
    FileDeclaration& Key(std::string_view label,
                         std::initializer_list<std::string_view> components);
    FileDeclaration& Key(std::string_view label, const std::vector<int32_t>& components);
    // Components by label, as a list built at run time.
    FileDeclaration& KeyLabels(std::string_view label, std::vector<std::string> components);
    FileDeclaration& Key(std::string_view label);
    FileDeclaration& Index(std::string_view label,
                           std::initializer_list<std::string_view> components);
    FileDeclaration& Index(std::string_view label, const std::vector<int32_t>& components);
    FileDeclaration& IndexLabels(std::string_view label, std::vector<std::string> components);
    FileDeclaration& Index(std::string_view label);
    FileDeclaration& Primary();
    FileDeclaration& Dup();
    FileDeclaration& Opt();
    FileDeclaration& NoCase();
    // Without a key or memo, the file has no such collection at all; these
    // give it one that may stay empty.
    FileDeclaration& WithKeyCollection();
    FileDeclaration& WithMemoCollection();

    // ---- MEMOs and BLOBs ---------------------------------------------
    // `size` -1 declares none.
    FileDeclaration& Memo(std::string_view label, int32_t size = -1);
    FileDeclaration& Blob(std::string_view label, int32_t size = -1);
    FileDeclaration& Binary();

    // ---- results -----------------------------------------------------
    // The file-descriptor blob.
    std::vector<uint8_t> Blob() const;
    // Throw std::invalid_argument for a label that is not declared, or that
    // two fields share.
    int32_t FieldNumber(std::string_view label) const;
    const FieldDeclaration& FieldByLabel(std::string_view label) const;
    const KeyDeclaration& KeyByLabel(std::string_view label) const;
    int32_t KeyNumber(std::string_view label) const;
    int32_t MemoNumber(std::string_view label) const;
    // The record: a group whose members are the top-level fields.
    const FieldDeclaration& Record() const { return *m_record; }
    const std::vector<std::unique_ptr<KeyDeclaration>>& Keys() const { return m_keys; }
    const std::vector<std::unique_ptr<BlobDeclaration>>& Memos() const { return m_memos; }
    // Fields, groups and date-time pairs declared so far.
    int32_t FieldCount() const { return m_nFields; }

    // ---- the syntax tree ---------------------------------------------
    Text GetLabel() const override { return m_sLabel; }
    Text GetDriverName() const override { return m_sDriver; }
    Text GetDriverString() const override { return m_sDriverString; }
    Text GetName() const override { return m_sName; }
    Text GetOwner() const override { return m_sOwner; }
    Text GetPre() const override { return m_sPrefix; }
    const IASTFileField& GetRecord() const override { return *m_record; }
    Collection<IASTFileKey> GetKeys() const override;
    Collection<IASTFileBlob> GetBlobs() const override;
    bool IsCreate() const override { return m_bCreate; }
    bool IsReclaim() const override { return m_bReclaim; }
    bool IsEncrypt() const override { return m_bEncrypt; }
    bool IsBindable() const override { return m_bBindable; }
    bool IsThread() const override { return m_bThread; }
    bool IsOem() const override { return m_bOem; }

private:
    enum class Item { None, Field, Key, Memo };

    FileDeclaration& AddField(FieldType type, std::string_view label, int32_t length,
                              int32_t precision);
    FileDeclaration& AddDecimal(FieldType type, std::string_view label, int32_t digits,
                                int32_t places);
    FileDeclaration& AddKey(std::string_view label,
                            std::optional<KeyDeclaration::Components> components, bool index);
    FileDeclaration& AddMemo(bool memo, std::string_view label, int32_t size);
    FieldDeclaration& LastField(const char* modifier) const;
    KeyDeclaration& LastKey(const char* modifier) const;
    BlobDeclaration& LastMemo(const char* modifier) const;
    bool Matches(const Text& declared, std::string_view label) const;
    std::string Describe() const;

    Text m_sLabel;
    Text m_sPrefix;
    Text m_sDriver;
    Text m_sDriverString;
    Text m_sName;
    Text m_sOwner;
    bool m_bCreate = false;
    bool m_bReclaim = false;
    bool m_bEncrypt = false;
    bool m_bBindable = false;
    bool m_bThread = false;
    bool m_bOem = false;
    bool m_bKeyCollection = false;
    bool m_bMemoCollection = false;

    std::unique_ptr<FieldDeclaration> m_record;
    // The record, then each group that is still open.
    std::vector<FieldDeclaration*> m_openGroups;
    int32_t m_nFields = 0;
    std::vector<std::unique_ptr<KeyDeclaration>> m_keys;
    std::vector<std::unique_ptr<BlobDeclaration>> m_memos;

    Item m_lastItem = Item::None;
    FieldDeclaration* m_pLastField = nullptr;
};

}  // namespace TavorenCompilerFile
