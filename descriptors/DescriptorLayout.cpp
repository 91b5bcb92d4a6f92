/*
 * Turns a file's type-descriptor stream into a flat list of record fields with offsets, sizes,
 * dimensions and strides. FromTavFile reads the root group, then LayoutBuilder walks its members
 * recursively, fetching entries through StreamReader and adding fields in stream order, a group
 * ahead of its members. A date and time overlay adds no field but retypes the STRING before it.
 * Sizes and extents are compared on the way and a mismatch throws, so no partial layout is
 * returned. Find and OffsetOf work on the finished fields.
 */
#include "descriptors/DescriptorLayout.h"

#include <cstddef>
#include <stdexcept>

#include "descriptors/TypeDescStream.h"
#include "platform/TextCodec.h"
#include "record/codecs/FieldCodecs.h"

namespace Tavoren {

namespace {

[[noreturn]] void Invalid(std::size_t at, const std::string& what) {
    throw std::invalid_argument("type-descriptor stream: the entry at byte " + std::to_string(at) +
                                " " + what);
}

// One entry as the stream holds it.
struct Entry {
    std::size_t nStart = 0;
    std::uint8_t nType = 0;
    std::uint8_t nFlags = 0;
    // Bytes one element of the group takes in the record, whereas nExtent counts bytes of the
    // stream.
    std::int32_t nGroupSize = 0;
    std::int32_t nExtent = 0;  // groups: bytes up to the end of the last member
    std::int32_t nLength = 0;
    std::int32_t nPlaces = 0;
    std::string sLabel;
    std::string sName;
    // Added to the running record position in Members, and read only when the overlay flag is set.
    std::int32_t nOverlay = 0;
    std::vector<std::int32_t> aDims;
    std::size_t nEnd = 0;  // first byte after the entry's own bytes

    bool IsOverlay() const { return (nFlags & TAV_ENTRY_OVERLAY) != 0; }
};

// Keeps the pointer without copying, so the stream must outlive the reader. Read takes its
// position as an argument and keeps no cursor, which lets IsDateTimeOverlay look ahead without
// disturbing the walk.
class StreamReader {
public:
    StreamReader(const std::uint8_t* stream, std::size_t length) : m_p(stream), m_n(length) {}

    Entry Read(std::size_t at) const {
        Entry e;
        e.nStart = at;
        std::size_t pos = at;
        Need(pos, 2, at);
        e.nType = m_p[pos];
        e.nFlags = m_p[pos + 1];
        pos += 2;
        // The parts of an entry carry no positions of their own, so they have to be consumed in
        // stream order: type-specific data, label, name, overlay distance, dimensions.
        switch (e.nType) {
            case TAV_TYPE_GROUP:
                // Measured from the entry's start, because GroupDesc includes the type and flag
                // bytes already read.
                Need(at, sizeof(GroupDesc), at);
                e.nGroupSize = Codecs::ReadInt32(m_p + at + offsetof(GroupDesc, nSize));
                e.nExtent = Codecs::ReadInt32(m_p + at + offsetof(GroupDesc, nNext));
                // The extent's lower bound is tested before the cast to size_t, which would turn a
                // negative value into a huge one. It also guarantees that stepping over a group
                // moves forward.
                if (e.nGroupSize < 0 || e.nExtent < static_cast<std::int32_t>(sizeof(GroupDesc)) ||
                    at + static_cast<std::size_t>(e.nExtent) > m_n) {
                    Invalid(at, "is a group of impossible sizes");
                }
                pos = at + sizeof(GroupDesc);
                break;
            case TAV_TYPE_DECIMAL:
            case TAV_TYPE_PDECIMAL:
                e.nLength = Number(pos, at);
                e.nPlaces = Number(pos, at);
                break;
            case TAV_TYPE_STRING:
            case TAV_TYPE_CSTRING:
            case TAV_TYPE_PSTRING:
                e.nLength = Number(pos, at);
                // The picture is not kept; reading it only moves pos to the label behind it.
                if (e.nFlags & TAV_ENTRY_PICTURE) Text(pos, at);
                break;
            default:
                break;
        }
        if (e.nFlags & TAV_ENTRY_LABEL) e.sLabel = Text(pos, at);
        if (e.nFlags & TAV_ENTRY_NAME) e.sName = Text(pos, at);
        if (e.IsOverlay()) e.nOverlay = Number(pos, at);
        if (e.nFlags & TAV_ENTRY_DIMS) {
            const std::int32_t count = Number(pos, at);
            for (std::int32_t i = 0; i < count; ++i) {
                const std::int32_t dim = Number(pos, at);
                // With dimensions of at least 1, an array cannot shrink to nothing or have a
                // negative size.
                if (dim < 1) Invalid(at, "has a dimension below 1");
                e.aDims.push_back(dim);
            }
        }
        e.nEnd = pos;
        return e;
    }

private:
    void Need(std::size_t pos, std::size_t count, std::size_t entry) const {
        if (pos + count > m_n) Invalid(entry, "runs past the end of the stream");
    }
    std::int32_t Number(std::size_t& pos, std::size_t entry) const {
        std::int32_t n = 0;
        const std::size_t used =
            pos < m_n ? Codecs::DecodePackedNumber(m_p + pos, m_n - pos, n) : 0;
        // Zero bytes used stands for failure, either at the end of the stream or when the decoder
        // reports it, so pos moves on after each success.
        if (used == 0) Invalid(entry, "runs past the end of the stream");
        pos += used;
        return n;
    }
    std::string Text(std::size_t& pos, std::size_t entry) const {
        std::size_t end = pos;
        while (end < m_n && m_p[end] != 0) ++end;
        if (end == m_n) Invalid(entry, "has a text without its terminating zero");
        std::string s(reinterpret_cast<const char*>(m_p + pos), end - pos);
        pos = end + 1;
        return s;
    }

    const std::uint8_t* m_p;
    std::size_t m_n;
};

std::int32_t ElementSize(const Entry& e) {
    // A group states its element size in the stream; for other types it follows from type and
    // length. Dimensions are not included either way.
    return e.nType == TAV_TYPE_GROUP ? e.nGroupSize
                                     : TypeDescStream::ElementSize(e.nType, e.nLength);
}

// Where an element of a group starts and how its indexes move it.
struct Frame {
    // Record offset of the group's first element. The strides carry the other elements, so members
    // are laid out once however many elements the group has.
    std::int32_t nBase = 0;
    std::vector<std::int32_t> aDims;
    std::vector<std::int32_t> aStrides;
};

class LayoutBuilder {
public:
    LayoutBuilder(const StreamReader& reader, std::int32_t recordLength)
        : m_reader(reader), m_nRecLen(recordLength) {}

    std::vector<RecordField> Build(const Entry& root) {
        // Top-level members get parent 0 and are numbered. The bytes they take must add up to the
        // size the root group states.
        if (Members(root, Frame{}, 0, true) != root.nGroupSize) {
            Invalid(0, "is a record group whose members do not take its size");
        }
        // Moves the list out, so a builder is good for one Build.
        return std::move(m_fields);
    }

private:
    // Reads the members of `group` and returns the bytes they take.
    std::int32_t Members(const Entry& group, const Frame& frame, std::int32_t parent,
                         bool numbered) {
        const std::size_t end = group.nStart + static_cast<std::size_t>(group.nExtent);
        std::int32_t cursor = frame.nBase;
        std::size_t pos = group.nEnd;
        while (pos < end) {
            Entry e = m_reader.Read(pos);
            // Computed in 64 bits so that a large array is compared whole: dimensions 65536 and
            // 65536 give 4294967296 elements, which 32 bits cannot hold.
            const std::int64_t size = static_cast<std::int64_t>(ElementSize(e)) * Elements(e);
            // An overlay is placed relative to the cursor and leaves it alone. After an 8-byte
            // STRING at 0 the cursor is 8; an overlay distance of -8 gives offset 0, and the next
            // plain member still starts at 8.
            const std::int32_t offset = e.IsOverlay() ? cursor + e.nOverlay : cursor;
            // The lower bound keeps an overlay from reaching in front of its own group, while the
            // upper bound is the end of the record.
            if (offset < frame.nBase || offset + size > m_nRecLen) {
                Invalid(e.nStart, "lies outside the record");
            }
            if (!e.IsOverlay()) cursor = static_cast<std::int32_t>(offset + size);
            // A group's own bytes end before its members, so its extent is needed to step over
            // them to the next sibling.
            pos =
                e.nType == TAV_TYPE_GROUP ? e.nStart + static_cast<std::size_t>(e.nExtent) : e.nEnd;
            // The overlay is folded into the STRING field it covers. Skipping Add means that
            // neither the group nor its DATE and TIME members appear in the list.
            if (e.IsOverlay() && IsDateTimeOverlay(e) && PairsWithLast(offset)) {
                m_fields.back().nType = TAV_TYPE_DATE_TIME_PAIR;
                continue;
            }
            Add(e, frame, offset, parent, numbered && !e.IsOverlay());
        }
        // The loop stops at or beyond the end, and beyond it means the last member overran the
        // group's extent.
        if (pos != end) Invalid(group.nStart, "ends inside a member entry");
        return cursor - frame.nBase;
    }

    void Add(const Entry& e, const Frame& frame, std::int32_t offset, std::int32_t parent,
             bool numbered) {
        RecordField f;
        // Numbers run from 1 across all nesting levels, groups included. Overlays and everything
        // inside them get 0 and use up no number.
        f.nNumber = numbered ? ++m_nNumber : 0;
        f.nType = e.nType;
        f.sLabel = e.sLabel;
        f.sName = e.sName;
        f.nOffset = offset;
        f.nSize = ElementSize(e);
        f.nPlaces = e.nPlaces;
        f.nParent = parent;
        f.aDims = frame.aDims;
        f.aStrides = frame.aStrides;
        std::int32_t stride = f.nSize;
        const std::size_t own = f.aDims.size();
        f.aDims.insert(f.aDims.end(), e.aDims.begin(), e.aDims.end());
        f.aStrides.resize(f.aDims.size());
        // Runs from the last dimension to the first: a 10-byte element with dimensions 3 and 4
        // gets strides 40 and 10. Dimensions inherited from enclosing groups lie below own and
        // keep the strides copied from the frame.
        for (std::size_t i = f.aDims.size(); i > own; --i) {
            f.aStrides[i - 1] = stride;
            stride *= f.aDims[i - 1];
        }
        m_fields.push_back(f);
        if (e.nType != TAV_TYPE_GROUP) return;
        // Taken after push_back, so it is the group's position in the list counted from 1, leaving
        // 0 free for members of the root.
        const auto self = static_cast<std::int32_t>(m_fields.size());
        const Frame inner{offset, f.aDims, f.aStrides};
        if (Members(e, inner, self, numbered) != e.nGroupSize) {
            Invalid(e.nStart, "is a group whose members do not take its size");
        }
    }

    static std::int64_t Elements(const Entry& e) {
        std::int64_t n = 1;
        for (const std::int32_t d : e.aDims) n *= d;
        return n;
    }

    // A pair's overlay group holds a DATE and a TIME on the 8 bytes of the
    // STRING entry before it.
    bool IsDateTimeOverlay(const Entry& g) const {
        if (g.nType != TAV_TYPE_GROUP || g.nGroupSize != 8) return false;
        const Entry date = m_reader.Read(g.nEnd);
        const Entry time = m_reader.Read(date.nEnd);
        return date.nType == TAV_TYPE_DATE && time.nType == TAV_TYPE_TIME;
    }
    // The offset has to match as well as type and size, so an 8-byte STRING elsewhere in the
    // record is left as it is.
    bool PairsWithLast(std::int32_t offset) const {
        return !m_fields.empty() && m_fields.back().nType == TAV_TYPE_STRING &&
               m_fields.back().nSize == 8 && m_fields.back().nOffset == offset;
    }

    const StreamReader& m_reader;
    std::int32_t m_nRecLen;
    std::int32_t m_nNumber = 0;
    std::vector<RecordField> m_fields;
};

}  // namespace

// The dimensions include those of enclosing groups: a field with dimension 4 in a group with
// dimension 3 has 12 elements. Without dimensions the result is 1.
std::int32_t RecordField::Elements() const {
    std::int32_t n = 1;
    for (const std::int32_t d : aDims) n *= d;
    return n;
}

// Takes one index per dimension, those of the outermost group first, each counted from 1. A field
// at 100 with strides 40 and 10 and indexes 2 and 3 lies at 100 + 40 + 20 = 160.
std::int32_t RecordField::OffsetOf(std::span<const std::int32_t> indexes) const {
    if (indexes.size() != aDims.size()) {
        throw std::out_of_range(sLabel + " takes " + std::to_string(aDims.size()) +
                                " indexes, not " + std::to_string(indexes.size()));
    }
    std::int32_t offset = nOffset;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        if (indexes[i] < 1 || indexes[i] > aDims[i]) {
            throw std::out_of_range(sLabel + ": index " + std::to_string(indexes[i]) +
                                    " is outside 1.." + std::to_string(aDims[i]));
        }
        offset += (indexes[i] - 1) * aStrides[i];
    }
    return offset;
}

DescriptorLayout DescriptorLayout::FromTavFile(const TavFile& file) {
    if (file.pTypeDesc == nullptr) {
        throw std::invalid_argument("the file has no type-descriptor stream");
    }
    // The root group's extent serves as the length of the whole stream and bounds the reads made
    // through StreamReader.
    const auto length = Codecs::ReadInt32(file.pTypeDesc + offsetof(GroupDesc, nNext));
    if (length < static_cast<std::int32_t>(sizeof(GroupDesc)))
        Invalid(0, "has an impossible extent");
    const StreamReader reader(file.pTypeDesc, static_cast<std::size_t>(length));
    const Entry root = reader.Read(0);
    if (root.nType != TAV_TYPE_GROUP || root.nGroupSize != file.nRecLen) {
        Invalid(0, "is not a record group of the record's length");
    }
    DescriptorLayout layout;
    layout.m_nRecLen = file.nRecLen;
    layout.m_fields = LayoutBuilder(reader, file.nRecLen).Build(root);
    return layout;
}

// Returns the first match in stream order, or null when there is none. The pointer leads into
// m_fields, so it is valid only as long as this layout's list is.
const RecordField* DescriptorLayout::Find(std::string_view label) const {
    for (const RecordField& f : m_fields) {
        if (SameLabel(f.sLabel, label)) return &f;
    }
    return nullptr;
}

bool DescriptorLayout::SameLabel(std::string_view stored, std::string_view wanted) {
    // Unlabelled fields match nothing, not even an empty search text.
    if (stored.empty()) return false;
    const std::string upperWanted = TextCodec::ToUpper(wanted);
    const std::string upperStored = TextCodec::ToUpper(stored);
    if (upperStored == upperWanted) return true;
    // The part behind the first colon also matches, so CUS:NAME is found as cus:name and as name.
    // A search text with a different prefix does not match.
    const std::size_t colon = upperStored.find(':');
    return colon != std::string::npos &&
           upperStored.compare(colon + 1, std::string::npos, upperWanted) == 0;
}

}  // namespace Tavoren
