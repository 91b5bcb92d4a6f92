/*
 * Flattens a parsed record into a byte stream in one recursive walk. Each entry is appended by
 * AddField, while its size and count are added to the GroupTotals of the enclosing group. A
 * group's descriptor is reserved first and written by StoreGroupDesc after its members, when the
 * totals are known. Sizes are summed in 64 bits and checked against the 32-bit limit at every
 * step, so an oversized record throws instead of wrapping.
 */
#include "descriptors/TypeDescStream.h"

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

#include "bridge/TavWire.h"
#include "record/codecs/FieldCodecs.h"

namespace Tavoren {

namespace {

constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();
// The type and flags bytes are pushed separately, so only the part of GroupDesc from nSize onwards
// has to be reserved.
constexpr std::size_t kGroupDescWords = sizeof(GroupDesc) - offsetof(GroupDesc, nSize);

[[noreturn]] void Fail(const FileBlob::Field& field, const std::string& what) {
    throw std::invalid_argument("file descriptor blob: the field record at offset " +
                                std::to_string(field.nOffset) + " " + what);
}

int64_t Checked(int64_t value, const FileBlob::Field& field) {
    if (value > kMaxInt32) {
        Fail(field, "makes a record larger than 2147483647 bytes");
    }
    return value;
}

// Dimensions 3 and 4 give 12, and no dimensions give 1. Checking after each factor keeps the next
// 64-bit product from overflowing.
int64_t Elements(std::span<const int32_t> dims, const FileBlob::Field& field) {
    int64_t product = 1;
    for (const int32_t dim : dims) {
        product = Checked(product * dim, field);
    }
    return product;
}

}  // namespace

int32_t TypeDescStream::ElementSize(int32_t code, int32_t length) {
    switch (code) {
        case TAV_TYPE_BYTE:
            return 1;
        case TAV_TYPE_SHORT:
        case TAV_TYPE_USHORT:
            return 2;
        case TAV_TYPE_DATE:
        case TAV_TYPE_TIME:
        case TAV_TYPE_LONG:
        case TAV_TYPE_ULONG:
        case TAV_TYPE_SREAL:
        case TAV_TYPE_BFLOAT4:
            return 4;
        case TAV_TYPE_REAL:
        case TAV_TYPE_BFLOAT8:
            return 8;
        case TAV_TYPE_DECIMAL:
        case TAV_TYPE_PDECIMAL:
        case TAV_TYPE_STRING:
        case TAV_TYPE_CSTRING:
        case TAV_TYPE_PSTRING:
            return length;
        default:
            return 0;
    }
}

TypeDescStream::TypeDescStream(const FileBlob::Field& record) {
    // The root stands for the whole record: no texts, no dimensions.
    m_stream.push_back(TAV_TYPE_GROUP);
    m_stream.push_back(0);
    // Must directly follow the type and flags bytes, because StoreGroupDesc finds the words by
    // their offset from the entry's start.
    ReserveGroupDesc();
    GroupTotals totals;
    AddGroup(record, totals);
    if (m_stream.size() > static_cast<std::size_t>(kMaxInt32)) {
        Fail(record, "needs a type-descriptor stream larger than 2147483647 bytes");
    }
    StoreGroupDesc(0, totals, record);
    // StoreGroupDesc has already checked this total, so the narrowing loses nothing.
    m_nRecLen = static_cast<int32_t>(totals.nSize);
}

void TypeDescStream::AddGroup(const FileBlob::Field& group, GroupTotals& desc) {
    for (const FileBlob::Field& member : group.members) {
        AddGroupMember(member, desc);
        // Counts the member's own entry; AddGroupMember adds just the extra entries below it. A
        // group holding a BYTE and a nested group of two fields ends up with 4.
        ++desc.nCount;
    }
}

void TypeDescStream::AddGroupMember(const FileBlob::Field& member, GroupTotals& desc) {
    switch (member.nType) {
        case TAV_TYPE_GROUP: {
            // Kept as an index because the stream may reallocate while the members are appended.
            const std::size_t at = m_stream.size();
            AddField(member, TAV_TYPE_GROUP, member.dims, {}, std::nullopt);
            GroupTotals nested;
            AddGroup(member, nested);
            StoreGroupDesc(at, nested, member);
            // The nested descriptor stores the size of one element, but the parent needs all of
            // them: a 10-byte group with dimension 3 stores 10 and adds 30 here.
            desc.nSize = Checked(
                desc.nSize + Checked(nested.nSize * Elements(member.dims, member), member), member);
            desc.nCount += nested.nCount;
            break;
        }
        case TAV_TYPE_DATE_TIME_PAIR:
            AddDateTimePair(member, desc);
            break;
        default:
            AddFieldDesc(member, member.nType, member.dims, {}, desc);
            break;
    }
}

// A STRING entry holding the pair's bytes, then an overlay group on those
// bytes with the DATE and TIME entries, so the engine can see either form.
void TypeDescStream::AddDateTimePair(const FileBlob::Field& member, GroupTotals& desc) {
    const int64_t s = AddFieldDesc(member, TAV_TYPE_STRING, member.dims, {}, desc);
    // The size is written negated as a packed number, so it has to stay below that encoding's
    // limit.
    if (s >= Codecs::kPackedNumberLimit) {
        Fail(member, "is a date-time pair of " + std::to_string(s) +
                         " bytes, too large for its overlay number");
    }
    const std::size_t at = m_stream.size();
    AddField(member, TAV_TYPE_GROUP, member.dims, "_GROUP", static_cast<int32_t>(s));
    // Separate totals keep the overlay from adding the same bytes to the enclosing group twice.
    // DATE and TIME take no dimensions, since the overlay group already repeats them.
    GroupTotals pair;
    AddFieldDesc(member, TAV_TYPE_DATE, {}, "_DATE", pair);
    AddFieldDesc(member, TAV_TYPE_TIME, {}, "_TIME", pair);
    // AddFieldDesc adds sizes but no counts, so the two entries are counted by hand.
    pair.nCount = 2;
    StoreGroupDesc(at, pair, member);
    // Covers the overlay group, DATE and TIME; AddGroup counts the STRING entry.
    desc.nCount += 3;
}

// Returns the bytes of all elements, so a 20-byte STRING with dimension 3 returns 60 and adds 60
// to the group.
int64_t TypeDescStream::AddFieldDesc(const FileBlob::Field& field, int32_t code,
                                     std::span<const int32_t> dims, std::string_view suffix,
                                     GroupTotals& desc) {
    AddField(field, code, dims, suffix, std::nullopt);
    const int64_t size =
        Checked(int64_t{ElementSize(code, field.nLength)} * Elements(dims, field), field);
    desc.nSize = Checked(desc.nSize + size, field);
    return size;
}

void TypeDescStream::AddField(const FileBlob::Field& field, int32_t code,
                              std::span<const int32_t> dims, std::string_view suffix,
                              std::optional<int32_t> overlay) {
    uint8_t flags = 0;
    if (overlay) flags |= TAV_ENTRY_OVERLAY;
    if (!dims.empty()) flags |= TAV_ENTRY_DIMS;
    if (!field.sLabel.empty()) flags |= TAV_ENTRY_LABEL;
    if (!field.sName.empty()) flags |= TAV_ENTRY_NAME;
    m_stream.push_back(static_cast<uint8_t>(code));
    // The position is remembered because the picture flag is set later, in the STRING case.
    const std::size_t flagsAt = m_stream.size();
    m_stream.push_back(flags);

    switch (code) {
        case TAV_TYPE_GROUP:
            ReserveGroupDesc();
            break;
        case TAV_TYPE_DECIMAL:
        case TAV_TYPE_PDECIMAL:
            AddNumber(field.nLength);
            AddNumber(field.nPrecision);
            break;
        case TAV_TYPE_STRING:
        case TAV_TYPE_CSTRING:
        case TAV_TYPE_PSTRING:
            // A date-time pair's string entry never has a picture: the
            // parsed pair carries none.
            if (!field.sPicture.empty()) m_stream[flagsAt] |= TAV_ENTRY_PICTURE;
            AddNumber(field.nLength);
            if (!field.sPicture.empty()) AddText(field.sPicture);
            break;
        default:
            break;
    }
    // The optional parts follow in a fixed order: label, name, overlay, dimensions. The flags byte
    // tells which are present, so flags and writes must test the same conditions. The suffix goes
    // on the label alone and is dropped when there is no label.
    if (!field.sLabel.empty()) AddText(field.sLabel, suffix);
    if (!field.sName.empty()) AddText(field.sName);
    if (overlay) AddNumber(-*overlay);
    if (!dims.empty()) {
        // The count comes first: dimensions 2 and 5 are written as 2, 2, 5.
        AddNumber(static_cast<int32_t>(dims.size()));
        for (const int32_t dim : dims) {
            AddNumber(dim);
        }
    }
}

void TypeDescStream::AddNumber(int32_t n) {
    const std::size_t at = m_stream.size();
    // Growing first matters, as the encoder writes in place and data() may move on resize.
    m_stream.resize(at + Codecs::PackedNumberSize(n));
    Codecs::EncodePackedNumber(m_stream.data() + at, n);
}

void TypeDescStream::AddText(std::string_view text, std::string_view suffix) {
    m_stream.insert(m_stream.end(), text.begin(), text.end());
    m_stream.insert(m_stream.end(), suffix.begin(), suffix.end());
    // The terminating zero comes after the suffix, so both parts read as one text.
    m_stream.push_back(0);
}

// The GroupDesc words after an entry's type and flags bytes.
void TypeDescStream::ReserveGroupDesc() { m_stream.resize(m_stream.size() + kGroupDescWords); }

// `at` is the group entry's first byte; its extent reaches to the end of
// what has been written so far.
void TypeDescStream::StoreGroupDesc(std::size_t at, const GroupTotals& totals,
                                    const FileBlob::Field& field) {
    // Correct only once the last member is written. Adding it to the entry's start gives the
    // position just past the group and its members.
    const int64_t extent = static_cast<int64_t>(m_stream.size() - at);
    uint8_t* desc = m_stream.data() + at;
    Codecs::WriteInt32(desc + offsetof(GroupDesc, nSize),
                       static_cast<int32_t>(Checked(totals.nSize, field)));
    Codecs::WriteInt32(desc + offsetof(GroupDesc, nCount), totals.nCount);
    Codecs::WriteInt32(desc + offsetof(GroupDesc, nNext),
                       static_cast<int32_t>(Checked(extent, field)));
}

}  // namespace Tavoren
