/*
 * Lays a FILE declaration out as one descriptor blob: a header, its texts, the record's field
 * tree, then keys and memos. Each record is first reserved as zeros, the data it refers to is
 * appended behind it, and the filled record is stored over the gap, so the offset of an undeclared
 * item stays 0. Header offsets and table entries count from the start of the blob, while those
 * inside field, key and memo records count from that record. The constructor drives the writer
 * methods in layout order and copies the bytes out last.
 */
#include "descriptors/CFileInfo.h"

#include <stdexcept>

#include "bridge/TavWire.h"
#include "descriptors/RtlRecords.h"

namespace TavorenCompilerFile {

namespace {

using Tavoren::RtlField;
using Tavoren::RtlFieldExtension;
using Tavoren::RtlFile;
using Tavoren::RtlGroup;
using Tavoren::RtlKey;
using Tavoren::RtlMemo;

// Counts of keys, memos and key components are cast to uint8_t, where 256 would turn into 0.
constexpr std::size_t kMaxCount8 = 255;

// Falls back from label to name to a fixed text, so an error message has a subject even when the
// declaration has neither.
std::string DeclarationName(const IASTFile& file) {
    if (const Text label = file.GetLabel()) {
        return "file " + *label;
    }
    if (const Text name = file.GetName()) {
        return "file " + *name;
    }
    return "unlabelled file";
}

// The leading space lets the result follow a word directly: label BYNAME gives "key BYNAME", and
// no label gives just "key".
std::string ItemName(const Text& label) { return label ? " " + *label : std::string(); }

void CheckCount8(std::size_t count, const std::string& subject, const char* items) {
    if (count > kMaxCount8) {
        throw std::invalid_argument(subject + " has " + std::to_string(count) + " " + items +
                                    "; at most 255 fit the descriptor");
    }
}

// Wraps instead of overflowing for the most negative number.
int32_t Negated(int32_t n) { return static_cast<int32_t>(0u - static_cast<uint32_t>(n)); }

// Stored type code of a syntax-tree type; codes the format does not describe
// become 0.
int32_t StoredCode(FieldType type) {
    // The listed types keep their own enum value, which NewRtlField then compares with the
    // TAV_TYPE constants, so the two sets of values must agree. A new FieldType ends up
    // undescribed until it gets a case here.
    switch (type) {
        case FieldType::DATE_TIME:
        case FieldType::BYTE:
        case FieldType::SHORT:
        case FieldType::USHORT:
        case FieldType::DATE:
        case FieldType::TIME:
        case FieldType::LONG:
        case FieldType::ULONG:
        case FieldType::SREAL:
        case FieldType::REAL:
        case FieldType::DECIMAL:
        case FieldType::PDECIMAL:
        case FieldType::BFLOAT4:
        case FieldType::BFLOAT8:
        case FieldType::STRING:
        case FieldType::CSTRING:
        case FieldType::PSTRING:
        case FieldType::GROUP:
        case FieldType::ASTRING:
            return static_cast<int32_t>(type);
        case FieldType::SBYTE:
            return TAV_TYPE_BYTE;
        default:
            return TAV_TYPE_UNDESCRIBED;
    }
}

std::vector<const IASTFileField*> Members(const IASTFileField& group) {
    // An absent collection becomes an empty list, so callers can count and loop without a check.
    Collection<IASTFileField> fields = group.GetFields();
    return fields ? std::move(*fields) : std::vector<const IASTFileField*>();
}

uint8_t Attributes(const IASTFile& file) {
    const Text owner = file.GetOwner();
    uint8_t attr = 0;
    // An empty owner text leaves the flag clear, although the constructor still writes that text
    // as a single zero byte and records its offset.
    if (owner && !owner->empty()) attr |= TAV_FILE_ATTR_OWNER;
    if (file.IsEncrypt()) attr |= TAV_FILE_ATTR_ENCRYPT;
    if (file.IsCreate()) attr |= TAV_FILE_ATTR_CREATE;
    if (file.IsReclaim()) attr |= TAV_FILE_ATTR_RECLAIM;
    if (file.IsThread()) attr |= TAV_FILE_ATTR_THREAD;
    if (file.IsOem()) attr |= TAV_FILE_ATTR_OEM;
    return attr;
}

}  // namespace

CFileInfo::CFileInfo(const IASTFile& pFile) : m_sDeclaration(DeclarationName(pFile)) {
    RtlFile header{};
    // Holds the place at offset 0. The header's offsets and counts become known only as the rest
    // is written, so it is stored here at the very end.
    m_writer.Reserve(sizeof header);

    if (const Text driver = pFile.GetDriverName()) {
        header.nDriverOffset = m_writer.Position();
        m_writer.StrCopyUpper(*driver);
    }
    // A declared name is written as it stands. Without one the label serves as the name, in upper
    // case and without the prefix; with neither, the offset stays 0.
    if (const Text name = pFile.GetName()) {
        header.nNameOffset = m_writer.Position();
        m_writer.StrCopy(*name);
    } else if (const Text label = pFile.GetLabel()) {
        header.nNameOffset = m_writer.Position();
        m_writer.StrCopyUpper(*label);
    }
    if (const Text driverString = pFile.GetDriverString()) {
        header.nDriverStringOffset = m_writer.Position();
        m_writer.StrCopy(*driverString);
    }
    if (const Text owner = pFile.GetOwner()) {
        header.nOwnerOffset = m_writer.Position();
        m_writer.StrCopy(*owner);
    }

    header.nRecordsOffset = m_writer.Position();
    // The records offset leads to a 4-byte entry, which in turn holds the offset of the record
    // group right behind it. With the entry at 100, the value stored is 104.
    m_writer.AppendInt32(header.nRecordsOffset + 4);
    const Text prefix = pFile.GetPre();
    CopyTypeDesc(pFile.GetRecord(), prefix);

    if (const Collection<IASTFileKey> keys = pFile.GetKeys()) {
        CheckCount8(keys->size(), m_sDeclaration, "keys");
        header.nKeys = static_cast<uint8_t>(keys->size());
        // The whole table is reserved before the first key, as the key records behind it vary in
        // length. Three keys with the table at 200 have entries at 200, 204 and 208, and the first
        // record starts at 212.
        header.nKeysOffset = m_writer.Reserve(4 * keys->size());
        int32_t entry = header.nKeysOffset;
        for (const IASTFileKey* key : *keys) {
            // The position must be taken before NewRtlKey appends anything, while it is still the
            // start of this key's record.
            m_writer.Store(entry, m_writer.Position());
            entry += 4;
            NewRtlKey(*key, prefix);
        }
    }
    if (const Collection<IASTFileBlob> blobs = pFile.GetBlobs()) {
        CheckCount8(blobs->size(), m_sDeclaration, "MEMOs and BLOBs");
        header.nMemos = static_cast<uint8_t>(blobs->size());
        // Same shape as for the keys: a table of 4-byte offsets, then the records in the
        // collection's order.
        header.nMemosOffset = m_writer.Reserve(4 * blobs->size());
        int32_t entry = header.nMemosOffset;
        for (const IASTFileBlob* blob : *blobs) {
            m_writer.Store(entry, m_writer.Position());
            entry += 4;
            NewRtlMemo(*blob, prefix);
        }
    }

    header.nAttr = Attributes(pFile);
    m_writer.Store(0, header);
    m_arrFileInfo = m_writer.ArrayCopy();
}

void CFileInfo::CopyTypeDesc(const IASTFileField& record, const Text& prefix) {
    // The record's own label, name and dimensions are not written.
    const int32_t r = m_writer.Reserve(sizeof(RtlGroup));
    const std::vector<const IASTFileField*> members = Members(record);
    RtlGroup group{};
    group.field.nType = TAV_TYPE_GROUP;
    group.nFields = static_cast<int32_t>(members.size());
    // Nothing is written between the group record and its first member, so the distance is the
    // size of the record itself.
    group.nFieldsOffset = static_cast<int32_t>(sizeof(RtlGroup));
    for (const IASTFileField* member : members) {
        NewRtlField(*member, prefix);
    }
    // Computed after the loop so that it takes in the members, nested ones included.
    group.field.nSize = m_writer.Position() - r;
    m_writer.Store(r, group);
}

void CFileInfo::NewRtlField(const IASTFileField& field, const Text& prefix) {
    const int32_t r = m_writer.Reserve(sizeof(RtlField));
    RtlField record{};
    record.nType = StoredCode(field.GetType());

    RtlFieldExtension extension{};
    int32_t extensionAt = 0;
    std::vector<const IASTFileField*> members;
    if (Tavoren::HasFieldExtension(record.nType)) {
        // No offset to the extension is stored anywhere, so it has to stay directly behind the
        // field record, ahead of the texts and dimensions.
        extensionAt = m_writer.Reserve(sizeof extension);
        switch (record.nType) {
            case TAV_TYPE_DECIMAL:
            case TAV_TYPE_PDECIMAL:
                extension = {field.GetLength(), field.GetPrecision()};
                break;
            case TAV_TYPE_GROUP:
                members = Members(field);
                // Only the count can be filled in now. The members come after label, name and
                // dimensions, so nWord2 is set further down.
                extension.nWord1 = static_cast<int32_t>(members.size());
                break;
            case TAV_TYPE_DATE_TIME_PAIR:
                extension.nWord1 = 8;
                break;
            default:  // the STRING kinds
                extension.nWord1 = field.GetLength();
                if (const Text picture = field.GetPict()) {
                    // A picture written at 140 for a record at 100 gives 40. Without a picture
                    // nWord2 stays 0.
                    extension.nWord2 = m_writer.Position() - r;
                    m_writer.StrCopy(*picture);
                }
                break;
        }
    }
    if (const Text label = field.GetLabel()) {
        record.nLabelOffset = m_writer.Position() - r;
        m_writer.StrCopyLabel(prefix, *label);
    }
    if (const Text name = field.GetName()) {
        record.nNameOffset = m_writer.Position() - r;
        m_writer.StrCopy(*name);
    }
    if (const IntArray dims = field.GetDim()) {
        record.nDims = static_cast<int32_t>(dims->size());
        record.nDimsOffset = m_writer.Position() - r;
        for (const int32_t dim : *dims) {
            m_writer.AppendInt32(dim);
        }
    }
    if (record.nType == TAV_TYPE_GROUP) {
        extension.nWord2 = m_writer.Position() - r;
        for (const IASTFileField* member : members) {
            NewRtlField(*member, prefix);
        }
    }
    // For a group this spans the whole subtree, so r plus nSize is the first byte after its last
    // member.
    record.nSize = m_writer.Position() - r;
    m_writer.Store(r, record);
    // Zero can stand for no extension because the header occupies the start of the blob, so a
    // reserved extension lies further on.
    if (extensionAt != 0) {
        m_writer.Store(extensionAt, extension);
    }
}

void CFileInfo::NewRtlKey(const IASTFileKey& key, const Text& prefix) {
    const int32_t r = m_writer.Reserve(sizeof(RtlKey));
    RtlKey record{};
    const Text label = key.GetLabel();
    if (const Text name = key.GetName()) {
        record.nNameOffset = m_writer.Position() - r;
        m_writer.StrCopy(*name);
    }
    if (label) {
        record.nLabelOffset = m_writer.Position() - r;
        m_writer.StrCopyLabel(prefix, *label);
    }
    if (key.IsDup()) record.nFlags |= TAV_KEY_DUP;
    if (key.IsOpt()) record.nFlags |= TAV_KEY_OPT;
    if (key.IsSortNoCase()) record.nFlags |= TAV_KEY_NOCASE;
    if (key.IsPrimary()) record.nFlags |= TAV_KEY_PRIMARY;
    if (key.IsIndex()) record.nFlags |= TAV_KEY_INDEX;

    if (const IntArray fields = key.GetFields()) {
        const std::string what = m_sDeclaration + ": key" + ItemName(label);
        CheckCount8(fields->size(), what, "components");
        const BoolArray descending = key.GetSortOrderDesc();
        const std::size_t flags = descending ? descending->size() : 0;
        // The loop below indexes both lists with the same i, so there must be a flag for each
        // component; surplus flags are ignored. A missing flag list counts as 0 flags and passes
        // only for a key with an empty component list.
        if (flags < fields->size()) {
            throw std::invalid_argument(what + " has " + std::to_string(fields->size()) +
                                        " components but " + std::to_string(flags) +
                                        " sort-order flags");
        }
        record.nComps = static_cast<uint8_t>(fields->size());
        record.nCompsOffset = m_writer.Position() - r;
        for (std::size_t i = 0; i < fields->size(); ++i) {
            const int32_t number = (*fields)[i];
            // The sort direction travels in the sign: field 3 is stored as 3 when ascending and as
            // -3 when descending.
            m_writer.AppendInt32((*descending)[i] ? Negated(number) : number);
        }
    }
    m_writer.Store(r, record);
}

void CFileInfo::NewRtlMemo(const IASTFileBlob& blob, const Text& prefix) {
    const int32_t r = m_writer.Reserve(sizeof(RtlMemo));
    RtlMemo record{};
    if (const Text name = blob.GetName()) {
        record.nNameOffset = m_writer.Position() - r;
        m_writer.StrCopy(*name);
    }
    if (const Text label = blob.GetLabel()) {
        record.nLabelOffset = m_writer.Position() - r;
        m_writer.StrCopyLabel(prefix, *label);
    }
    record.nFlags = TAV_MEMO_ALWAYS;
    if (!blob.IsMemo()) record.nFlags |= TAV_MEMO_BLOB;
    if (blob.IsBinary()) record.nFlags |= TAV_MEMO_BINARY;
    // With no declared size the length keeps the 0 it was initialised with, so -1 is not written.
    if (blob.GetLength() != -1) {
        record.nLength = blob.GetLength();
    }
    m_writer.Store(r, record);
}

}  // namespace TavorenCompilerFile
