/*
 * Parses a file-descriptor blob, checking offsets, sizes and counts against the blob before the
 * bytes behind them are read. Run copies out the fixed header and follows its offsets to the
 * texts, the record's field tree, and the key and memo tables. Offsets in the header, the record
 * slot and the tables count from the start of the blob; those inside a field, key or memo record
 * count from that record. The first inconsistency ends the parse with an exception that gives the
 * position.
 */
#include "descriptors/FileBlob.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "bridge/TavWire.h"
#include "descriptors/RtlRecords.h"
#include "record/codecs/FieldCodecs.h"

namespace Tavoren {

namespace {

using Field = FileBlob::Field;

constexpr int32_t kPackedLimit = Codecs::kPackedNumberLimit;

// Both ends are exclusive: the limit itself does not fit, and neither does its negative.
bool FitsPacked(int32_t n) { return n > -kPackedLimit && n < kPackedLimit; }

// Holds only a view of the blob, and TextAt returns views into it, so the blob's bytes must stay
// in place while those are used.
class BlobParser {
public:
    explicit BlobParser(std::span<const uint8_t> blob) : m_blob(blob) {}

    FileBlob Run() const {
        // Read would reject a short blob as well; testing here lets the message give both sizes.
        if (m_blob.size() < sizeof(RtlFile)) {
            Fail(0, "the header needs " + std::to_string(sizeof(RtlFile)) +
                        " bytes, the blob has " + std::to_string(m_blob.size()));
        }
        const auto header = Read<RtlFile>(0, "header");
        FileBlob result;
        // A missing driver name becomes an empty text, while the three texts below keep the
        // difference between missing and empty.
        result.sDriver = TextAt(0, header.nDriverOffset, "driver name");
        result.sName = OptionalTextAt(0, header.nNameOffset, "file name");
        result.sDriverString = OptionalTextAt(0, header.nDriverStringOffset, "driver options text");
        result.sOwner = OptionalTextAt(0, header.nOwnerOffset, "owner text");
        result.record = Root(header);
        result.keys = Keys(header);
        result.memos = Memos(header);
        result.nAttr = header.nAttr;
        return result;
    }

private:
    [[noreturn]] void Fail(std::size_t at, const std::string& what) const {
        throw std::invalid_argument("malformed file descriptor blob (" +
                                    std::to_string(m_blob.size()) + " bytes) at offset " +
                                    std::to_string(at) + ": " + what);
    }

    // Position of an item `offset` bytes after the record at `base`; the
    // caller has already taken 0 to mean absent.
    std::size_t Resolve(std::size_t base, int32_t offset, const char* what) const {
        // The sign is tested first because the cast would turn a negative offset into a huge
        // number. The sum is taken in 64 bits so it cannot wrap. In a blob of 100 bytes with base
        // 60, offset 39 gives the last byte, 99, and offset 40 fails. This proves only that one
        // byte exists; the item's size is left to Require.
        if (offset < 0 ||
            static_cast<uint64_t>(base) + static_cast<uint64_t>(offset) >= m_blob.size()) {
            Fail(base, std::string(what) + " offset " + std::to_string(offset) +
                           " lies outside the blob");
        }
        return base + static_cast<std::size_t>(offset);
    }

    void Require(std::size_t at, uint64_t size, const char* what) const {
        // An item may end exactly at the end of the blob: with 100 bytes, 4 bytes at 96 pass and 4
        // bytes at 97 fail.
        if (static_cast<uint64_t>(at) + size > m_blob.size()) {
            Fail(at, std::string(what) + " of " + std::to_string(size) +
                         " bytes runs past the end of the blob");
        }
    }

    template <typename Record>
    Record Read(std::size_t at, const char* what) const {
        Require(at, sizeof(Record), what);
        Record record{};
        // Copied instead of cast in place, since a record may start at any byte position and need
        // not be aligned.
        std::memcpy(&record, m_blob.data() + at, sizeof record);
        return record;
    }

    int32_t ReadInt32(std::size_t at, const char* what) const {
        Require(at, 4, what);
        return Codecs::ReadInt32(m_blob.data() + at);
    }

    std::string_view TextAt(std::size_t base, int32_t offset, const char* what) const {
        if (offset == 0) return {};
        const std::size_t at = Resolve(base, offset, what);
        // The search is limited to the rest of the blob, so an unterminated text is reported and
        // not read past the end.
        const void* end = std::memchr(m_blob.data() + at, 0, m_blob.size() - at);
        if (end == nullptr) {
            Fail(at, std::string(what) + " has no terminating zero byte inside the blob");
        }
        return {reinterpret_cast<const char*>(m_blob.data() + at),
                static_cast<std::size_t>(static_cast<const uint8_t*>(end) - (m_blob.data() + at))};
    }

    std::optional<std::string_view> OptionalTextAt(std::size_t base, int32_t offset,
                                                   const char* what) const {
        // A text whose first byte is the terminator is present and has length 0; only offset 0
        // gives nullopt.
        if (offset == 0) return std::nullopt;
        return TextAt(base, offset, what);
    }

    std::vector<int32_t> Int32Array(std::size_t base, int32_t offset, int32_t count,
                                    const char* what) const {
        // A negative count is treated as an empty array, so a caller that wants it rejected has to
        // test before calling, as Dimensions does.
        if (count <= 0) return {};
        if (offset == 0) {
            Fail(base, std::to_string(count) + " " + what + " without an array offset");
        }
        const std::size_t at = Resolve(base, offset, what);
        // Multiplied in 64 bits, as a count of 1073741824 would make 4 * count wrap to 0 in 32
        // bits. It also comes before the vector is allocated, which keeps that allocation within
        // the size of the blob.
        Require(at, 4 * static_cast<uint64_t>(count), what);
        std::vector<int32_t> values(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = Codecs::ReadInt32(m_blob.data() + at + 4 * i);
        }
        return values;
    }

    // Reaches the record in two steps: the header gives the position of a slot, and the slot holds
    // the position of the group. With 40 in the header and 64 stored at byte 40, the group is read
    // at byte 64.
    Field Root(const RtlFile& header) const {
        if (header.nRecordsOffset == 0) {
            Fail(offsetof(RtlFile, nRecordsOffset), "the header has no record slot");
        }
        const std::size_t slot = Resolve(0, header.nRecordsOffset, "record slot");
        const int32_t groupOffset = ReadInt32(slot, "record slot");
        if (groupOffset == 0) {
            Fail(slot, "the record slot holds no record offset");
        }
        const std::size_t at = Resolve(0, groupOffset, "record group");
        const auto group = Read<RtlGroup>(at, "record group");
        if (group.field.nType != TAV_TYPE_GROUP) {
            Fail(at, "the record is described by type code " + std::to_string(group.field.nType) +
                         ", not a group (22)");
        }
        // The outermost extent is the whole blob, and the record itself counts as depth 0.
        return ParseField(at, m_blob.size(), 0);
    }

    // One field record at `at`, inside an enclosing extent that ends at `end`.
    Field ParseField(std::size_t at, std::size_t end, int depth) const {
        const auto record = Read<RtlField>(at, "field record");
        if (record.nType < -1 || record.nType > 255) {
            Fail(at, "type code " + std::to_string(record.nType) + " is not a stored field type");
        }
        // Types with an extension need room for two further words after the common part, so the
        // smallest valid size depends on the type.
        const std::size_t fixed =
            sizeof(RtlField) + (HasFieldExtension(record.nType) ? sizeof(RtlFieldExtension) : 0);
        // Besides making the extension readable, this minimum gives each field a size above 0,
        // which Members relies on to move forward.
        if (record.nSize < 0 || static_cast<std::size_t>(record.nSize) < fixed) {
            Fail(at, "field record size " + std::to_string(record.nSize) +
                         " is smaller than its fixed part of " + std::to_string(fixed) + " bytes");
        }
        // `end` is the end of the enclosing group, so a member cannot reach into whatever follows
        // its group even when the blob goes on.
        if (static_cast<uint64_t>(at) + static_cast<uint64_t>(record.nSize) > end) {
            Fail(at, "field record of " + std::to_string(record.nSize) + " bytes runs past byte " +
                         std::to_string(end) + ", the end of its enclosing record");
        }
        Field field;
        field.nOffset = at;
        field.nType = record.nType;
        field.sLabel = TextAt(at, record.nLabelOffset, "field label");
        field.sName = TextAt(at, record.nNameOffset, "field name");
        field.dims = Dimensions(at, record);

        // The remaining types have a length implied by their type, so nothing more is read for
        // them.
        if (!HasFieldExtension(record.nType)) return field;
        const auto extension = Read<RtlFieldExtension>(at + sizeof(RtlField), "field extension");
        // The two extension words change meaning with the type: length and precision for decimals,
        // length and picture offset for strings, the length alone for a date-time pair, member
        // count and first member offset for a group.
        switch (record.nType) {
            case TAV_TYPE_DECIMAL:
            case TAV_TYPE_PDECIMAL:
                field.nLength = Length(at, extension.nWord1);
                // Unlike a length, the precision may be negative as long as its magnitude fits.
                if (!FitsPacked(extension.nWord2)) {
                    Fail(at, "decimal precision " + std::to_string(extension.nWord2) +
                                 " does not fit a packed number");
                }
                field.nPrecision = extension.nWord2;
                break;
            case TAV_TYPE_STRING:
            case TAV_TYPE_CSTRING:
            case TAV_TYPE_PSTRING:
                field.nLength = Length(at, extension.nWord1);
                field.sPicture = TextAt(at, extension.nWord2, "picture");
                break;
            case TAV_TYPE_DATE_TIME_PAIR:
                if (extension.nWord1 != 8) {
                    Fail(at,
                         "a date-time pair takes 8 bytes, not " + std::to_string(extension.nWord1));
                }
                field.nLength = extension.nWord1;
                break;
            case TAV_TYPE_GROUP:
                field.members =
                    Members(at, static_cast<std::size_t>(record.nSize), extension, depth);
                break;
            default:  // ASTRING: the stream carries neither its length nor its picture
                break;
        }
        return field;
    }

    // Length 0 is accepted; the upper bound is exclusive, as in FitsPacked.
    int32_t Length(std::size_t at, int32_t length) const {
        if (length < 0 || length >= kPackedLimit) {
            Fail(at, "field length " + std::to_string(length) +
                         " is negative or does not fit a packed number");
        }
        return length;
    }

    std::vector<int32_t> Dimensions(std::size_t at, const RtlField& record) const {
        // Has to come before Int32Array, which would take a negative count for no dimensions. A
        // count above 0 with array offset 0 is rejected there.
        if (record.nDims < 0 || record.nDims >= kPackedLimit) {
            Fail(at,
                 "dimension count " + std::to_string(record.nDims) + " is negative or too large");
        }
        std::vector<int32_t> dims = Int32Array(at, record.nDimsOffset, record.nDims, "dimensions");
        for (const int32_t dim : dims) {
            if (dim < 0 || dim >= kPackedLimit) {
                Fail(at, "dimension " + std::to_string(dim) +
                             " is negative or does not fit a packed number");
            }
        }
        return dims;
    }

    std::vector<Field> Members(std::size_t at, std::size_t size, const RtlFieldExtension& extension,
                               int depth) const {
        const int32_t count = extension.nWord1;
        const int32_t offset = extension.nWord2;
        if (count < 0) {
            Fail(at, "group member count " + std::to_string(count) + " is negative");
        }
        // Returns before the offset is examined, so an empty group may leave it at 0 and may sit
        // at any depth.
        if (count == 0) return {};
        // Limits the recursion between ParseField and Members. A group at depth kMaxGroupDepth may
        // still have members; one level deeper only an empty group is accepted.
        if (depth > kMaxGroupDepth) {
            Fail(at, "groups are nested more than " + std::to_string(kMaxGroupDepth) + " deep");
        }
        // The first member must start after the group's own fixed part. This also rules out a
        // negative offset before the cast below.
        if (offset < static_cast<int32_t>(sizeof(RtlGroup)) ||
            static_cast<std::size_t>(offset) >= size) {
            Fail(at, "first member offset " + std::to_string(offset) +
                         " lies outside the group record");
        }
        // Members follow each other inside the group's extent, so siblings
        // never overlap and every nested extent is smaller than its parent.
        std::vector<Field> members;
        std::size_t next = at + static_cast<std::size_t>(offset);
        for (int32_t i = 0; i < count; ++i) {
            // Reached when the members so far fill the extent: a group that declares 3 but has
            // room for 2 fails with i = 2. Bytes left over after the last declared member are
            // accepted.
            if (next >= at + size) {
                Fail(at, "group declares " + std::to_string(count) + " members but only " +
                             std::to_string(i) + " fit inside its record");
            }
            members.push_back(ParseField(next, at + size, depth + 1));
            // ParseField has just accepted this size as at least the fixed part and within the
            // group, so `next` moves forward and stops at the group's end at the latest.
            next += static_cast<std::size_t>(Read<RtlField>(next, "field record").nSize);
        }
        return members;
    }

    // Keys keep the order of the table; DescriptorReader numbers them by that position.
    std::vector<FileBlob::Key> Keys(const RtlFile& header) const {
        std::vector<FileBlob::Key> keys;
        for (const std::size_t at : Table(header.nKeys, header.nKeysOffset, "key")) {
            const auto record = Read<RtlKey>(at, "key record");
            FileBlob::Key key;
            key.nOffset = at;
            key.sName = TextAt(at, record.nNameOffset, "key name");
            key.sLabel = TextAt(at, record.nLabelOffset, "key label");
            key.nFlags = record.nFlags;
            key.comps = Int32Array(at, record.nCompsOffset, record.nComps, "key components");
            keys.push_back(std::move(key));
        }
        return keys;
    }

    // Memo length 0 is valid and later gives a memo without a data buffer; a negative one is
    // rejected here because the buffer is sized from it.
    std::vector<FileBlob::Memo> Memos(const RtlFile& header) const {
        std::vector<FileBlob::Memo> memos;
        for (const std::size_t at : Table(header.nMemos, header.nMemosOffset, "memo")) {
            const auto record = Read<RtlMemo>(at, "memo record");
            if (record.nLength < 0) {
                Fail(at, "memo length " + std::to_string(record.nLength) + " is negative");
            }
            memos.push_back({at, TextAt(at, record.nNameOffset, "memo name"),
                             TextAt(at, record.nLabelOffset, "memo label"), record.nFlags,
                             record.nLength});
        }
        return memos;
    }

    // Blob positions of the records that a key or memo table lists.
    std::vector<std::size_t> Table(uint8_t count, int32_t offset, const std::string& what) const {
        std::vector<std::size_t> positions;
        // With a count of 0 the table offset is not looked at, so it may hold any value.
        if (count == 0) return positions;
        const std::vector<int32_t> entries =
            Int32Array(0, offset, count, (what + " table").c_str());
        for (const int32_t entry : entries) {
            if (entry == 0) {
                Fail(static_cast<std::size_t>(offset), what + " table entry is 0");
            }
            // Only the start is checked here; Keys and Memos check the full record size when they
            // read it. A position listed twice is returned twice.
            positions.push_back(Resolve(0, entry, (what + " record").c_str()));
        }
        return positions;
    }

    std::span<const uint8_t> m_blob;
};

}  // namespace

// The parser exists only for this call, and an exception from Run leaves no partial FileBlob with
// the caller.
FileBlob FileBlob::Parse(std::span<const uint8_t> blob) { return BlobParser(blob).Run(); }

}  // namespace Tavoren
