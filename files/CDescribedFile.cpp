/*
 * Builds a working file object from a declaration: CFile makes the native descriptor, the layout
 * is derived from that, and the layout's length sizes the record. A label is resolved to a field
 * of the layout or an overlay, then with its indexes to an offset into the record's bytes, so
 * reading or setting a field works on memory alone. Those bytes reach the engine's side through
 * the record's store and retrieve methods, as one binary string. Keys and memos are separate
 * objects, created once and found by descriptor label.
 */
#include "files/CDescribedFile.h"

#include <algorithm>
#include <stdexcept>

#include "descriptors/DescriptorReader.h"
#include "descriptors/TypeDescStream.h"
#include "platform/NativeHeap.h"
#include "platform/TextCodec.h"
#include "record/CGroupBuffer.h"

namespace Tavoren {

namespace {

// The stored length decides how much is taken; a null pointer or a length of zero or less gives an
// empty text.
std::string NativeText(const char* text, std::int32_t length) {
    return text == nullptr || length <= 0 ? std::string()
                                          : std::string(text, static_cast<std::size_t>(length));
}

// "Grid[2,3]" is "Grid" with the indexes 2 and 3.
std::string_view SplitIndexes(std::string_view label, std::vector<std::int32_t>& indexes) {
    // The result is a view into `label`, so it lives no longer than the caller's text. Without a
    // bracket `indexes` stays as it was.
    const std::size_t open = label.find('[');
    if (open == std::string_view::npos) return label;
    if (label.back() != ']') {
        throw std::invalid_argument("'" + std::string(label) + "' has no closing bracket");
    }
    // For "Grid[2,3]" the bracket is at 4 and the size is 9, so this takes 3 characters from
    // position 5: "2,3".
    std::string_view list = label.substr(open + 1, label.size() - open - 2);
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string item(list.substr(0, comma));
        std::size_t used = 0;
        int index = 0;
        try {
            index = std::stoi(item, &used);
        } catch (const std::exception&) {
            // No digits or a number too large for int ends in the same error as trailing
            // characters: "2x" uses 1 of 2 characters, and the empty item of "Grid[]" uses none.
            used = 0;
        }
        if (used == 0 || used != item.size()) {
            throw std::invalid_argument("'" + std::string(label) +
                                        "' has an index that is not a number");
        }
        indexes.push_back(index);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return label.substr(0, open);
}

std::string ElementLabel(const RecordField& field, std::span<const std::int32_t> indexes) {
    std::string label = field.sLabel;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        label += (i == 0 ? "[" : ",") + std::to_string(indexes[i]);
    }
    if (!indexes.empty()) label += "]";
    return label;
}

// Steps `indexes` to the next element in record order; false after the last.
bool NextIndexes(const RecordField& field, std::vector<std::int32_t>& indexes) {
    // Counts like an odometer, the last dimension fastest: with dimensions 2 and 3, [1,3] resets
    // its last index and becomes [2,1]. After [2,3] all indexes are back at 1 and the result is
    // false; a field without dimensions gives false at once.
    for (std::size_t i = indexes.size(); i > 0; --i) {
        if (indexes[i - 1] < field.aDims[i - 1]) {
            ++indexes[i - 1];
            return true;
        }
        indexes[i - 1] = 1;
    }
    return false;
}

}  // namespace

CDescribedRecord::CDescribedRecord(std::string prefix, std::int32_t length, CFile* file)
    : CGroup(std::move(prefix)),
      m_bytes(static_cast<std::size_t>(length)),
      m_transfer(TavString::String(length, true)),
      m_file(file) {}

void CDescribedRecord::__TAV___Store(CGroupBuffer& buf) const {
    m_transfer.AssignString(std::span<const std::uint8_t>(m_bytes));
    buf.SetTavoren_TavString(m_transfer, 0);
}

void CDescribedRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetTavoren_TavString(m_transfer, 0);
    // Copies the full record size, so m_transfer has to keep the length it was constructed with.
    std::copy_n(m_transfer.Data(), m_bytes.size(), m_bytes.begin());
}

void CDescribedRecord::___TAV_CopyFrom(const CGroup& grp) {
    // The cast is unchecked: the caller must pass another CDescribedRecord. m_file is left alone,
    // so the record stays with its own file.
    m_bytes = static_cast<const CDescribedRecord&>(grp).m_bytes;
}

CDescribedFile::CDescribedFile(const TavorenCompilerFile::FileDeclaration& declaration,
                               const DescribedFileLocation& where)
    : DescribedFileTexts{TavString(where.sName), TavString(where.sOwner),
                         TavString(where.sDriverString)},
      CFile(declaration.Blob(), &sName, &sOwner, &sDriverString),
      m_layout(DescriptorLayout::FromTavFile(*GetTavFile())),
      m_record(declaration.GetPre().value_or(""), m_layout.RecordLength(), this) {
    if (!where.sDriver.empty()) UseDriver(where.sDriver);
    if (!where.bCreate) GetTavFile()->nAttr &= static_cast<std::uint8_t>(~TAV_FILE_ATTR_CREATE);
    for (std::int32_t n = 1; n <= GetTavFile()->nKeys; ++n) {
        m_keys.push_back(std::make_unique<CKey>(n, *this));
    }
    // Each CBlob registers its own address with the file, so the vector holds pointers and the
    // objects stay put when it grows.
    for (std::int32_t n = 1; n <= GetTavFile()->nMemos; ++n) {
        m_memos.push_back(std::make_unique<CBlob>(n, *this));
    }
}

void CDescribedFile::UseDriver(std::string_view driver) {
    if (!IsValidDriverName(driver)) {
        throw std::invalid_argument("'" + std::string(driver) + "' is not a driver name");
    }
    const std::string upper = TextCodec::ToUpper(driver);
    // The copy is made before the old name is freed, so an exception while copying leaves the old
    // name in place.
    char* name = DescriptorReader::CopyStr(upper.c_str(), static_cast<std::int32_t>(upper.size()));
    NativeHeap::Free(m_sDrvName);
    m_sDrvName = name;
}

DescribedField CDescribedFile::Field(std::string_view label) {
    std::vector<std::int32_t> indexes;
    const std::string_view plain = SplitIndexes(label, indexes);
    return Field(plain, indexes);
}

void CDescribedFile::AddOverlay(std::string_view label, TavorenCompilerFile::FieldType type,
                                std::int32_t length, std::int32_t places,
                                std::vector<std::int32_t> dims, std::string_view over) {
    const RecordField* target = m_layout.Find(over);
    // Only a field with parent number 0, one outside any group, can be overlaid.
    if (target == nullptr || target->nParent != 0) {
        throw std::invalid_argument("OVER field " + std::string(label) + ": '" + std::string(over) +
                                    "' is no top-level field of the record");
    }
    RecordField field;
    field.nType = static_cast<std::int32_t>(type);
    field.nSize = field.nType == TAV_TYPE_DATE_TIME_PAIR
                      ? 8
                      : TypeDescStream::ElementSize(field.nType, length);
    field.nPlaces = places;
    field.nOffset = target->nOffset;
    field.aDims = std::move(dims);
    field.aStrides.resize(field.aDims.size());
    std::int64_t total = field.nSize;
    // Strides are built from the innermost dimension outwards. With 4-byte elements and dimensions
    // 2 and 3 they become 12 and 4, and `total` ends at 24, the bytes the whole overlay covers.
    for (std::size_t i = field.aDims.size(); i > 0; --i) {
        field.aStrides[i - 1] = static_cast<std::int32_t>(total);
        total *= field.aDims[i - 1];
    }
    // The target counts with all its elements: those 24 bytes fit over six 4-byte elements but not
    // over five.
    if (field.nSize == 0 || total > std::int64_t{target->nSize} * target->Elements()) {
        throw std::invalid_argument("OVER field " + std::string(label) +
                                    " does not fit the bytes of " + target->sLabel);
    }
    // Stored labels carry the prefix in capitals, as the descriptor's do.
    const std::optional<std::string>& prefix = m_record.__TAV___GetPre();
    // With the prefix CUS, "alt" is stored as "CUS:ALT"; a label that already has a colon gets no
    // second prefix.
    field.sLabel =
        TextCodec::ToUpper(label.find(':') == std::string_view::npos && prefix && !prefix->empty()
                               ? *prefix + ":" + std::string(label)
                               : std::string(label));
    m_overlays.push_back(std::move(field));
}

DescribedField CDescribedFile::Field(std::string_view label,
                                     std::span<const std::int32_t> indexes) {
    const RecordField* field = m_layout.Find(label);
    // Overlays are searched only when the layout has no match, so a record field wins over an
    // overlay of the same label, and an earlier overlay over a later one.
    for (auto it = m_overlays.begin(); field == nullptr && it != m_overlays.end(); ++it) {
        if (DescriptorLayout::SameLabel(it->sLabel, label)) field = &*it;
    }
    if (field == nullptr) {
        throw std::invalid_argument("the record has no field '" + std::string(label) + "'");
    }
    return ElementOf(*field, indexes);
}

DescribedField CDescribedFile::ElementOf(const RecordField& field,
                                         std::span<const std::int32_t> indexes) {
    const std::int32_t offset = field.OffsetOf(indexes);
    // The field is given the address of the record's own bytes, not a copy, so it must not be used
    // after this file object is gone.
    return DescribedField(m_record.Bytes().data(), field, offset, ElementLabel(field, indexes));
}

// Fields are expanded one at a time and then sorted by offset. For a group of dimension 2 with
// members A and B, the loop yields A[1], A[2], B[1], B[2], and the sort makes that A[1], B[1],
// A[2], B[2].
std::vector<DescribedField> CDescribedFile::Elements() {
    std::vector<DescribedField> elements;
    for (const RecordField& field : m_layout.Fields()) {
        if (field.IsGroup() || field.nNumber == 0 || field.nSize == 0) continue;
        // Starts at the first element; without dimensions the list is empty and the loop body runs
        // exactly once.
        std::vector<std::int32_t> indexes(field.aDims.size(), 1);
        do {
            elements.push_back(ElementOf(field, indexes));
        } while (NextIndexes(field, indexes));
    }
    // Members of a dimensioned group come element by element.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const auto& a, const auto& b) { return a.Offset() < b.Offset(); });
    return elements;
}

CKey* CDescribedFile::FindKey(std::string_view label) const {
    for (const auto& key : m_keys) {
        // The first match in declaration order is returned.
        if (DescriptorLayout::SameLabel(KeyLabel(*key), label)) return key.get();
    }
    return nullptr;
}

CBlob* CDescribedFile::FindMemo(std::string_view label) const {
    for (const auto& memo : m_memos) {
        if (DescriptorLayout::SameLabel(MemoLabel(*memo), label)) return memo.get();
    }
    return nullptr;
}

std::string CDescribedFile::KeyLabel(const CKey& key) const {
    const TavKey* native = GetTavKey(&key);
    return native == nullptr ? std::string() : NativeText(native->szLabel, native->nLabelLen);
}

std::string CDescribedFile::MemoLabel(const CBlob& memo) const {
    const TavMemo* native = GetTavMemo(memo.GetId());
    return native == nullptr ? std::string() : NativeText(native->szLabel, native->nLabelLen);
}

std::vector<std::uint8_t> CDescribedFile::MemoBytes(CBlob& memo) {
    // A MEMO is answered from the object, without a request. A BLOB is fetched from the engine:
    // one request for the size, then one for the bytes if the size is above zero.
    if (!memo.IsBlob()) {
        const auto content = memo.Buffer().first(static_cast<std::size_t>(memo.Length()));
        return {content.begin(), content.end()};
    }
    const Value contents = memo.GetProp(TAV_PROP_BLOB_CONTENTS, 0);
    // `contents` owns the bytes this span points at and has to live until the return has copied
    // them.
    const auto bytes = contents.Get<TavString>()->Buffer();
    return {bytes.begin(), bytes.end()};
}

void CDescribedFile::SetMemoBytes(CBlob& memo, std::span<const std::uint8_t> bytes) {
    // A MEMO changes only in the object until a record transfer takes it along, while a BLOB is
    // sent to the engine at once. SetProp ignores values that are not plain text, hence the
    // widening below.
    if (!memo.IsBlob()) {
        memo.AssignString(bytes);
        return;
    }
    // Widened bytes narrow back to themselves on the way to the engine.
    memo.SetProp(TAV_PROP_BLOB_CONTENTS, 0, Value(TextCodec::Widen(bytes.data(), bytes.size())));
}

}  // namespace Tavoren
