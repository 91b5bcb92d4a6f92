#include "declarations/RecordLayout.h"

#include <cstddef>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>

#include "bridge/TavWire.h"
#include "descriptors/FileBlob.h"
#include "descriptors/TypeDescStream.h"
#include "record/codecs/FieldCodecs.h"

namespace TavorenDeclarations {

using TavorenCompilerFile::FieldDeclaration;
using TavorenCompilerFile::FieldType;
using TavorenCompilerFile::FileDeclaration;

namespace {

constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

std::int32_t Checked(std::int64_t value, const FieldDeclaration& field) {
    if (value > kMaxInt32) {
        throw std::invalid_argument("field " + field.GetLabel().value_or("?") +
                                    " makes the record larger than 2147483647 bytes");
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t ElementCount(const FieldDeclaration& field) {
    std::int64_t count = 1;
    if (const auto dims = field.GetDim()) {
        for (const std::int32_t dim : *dims) count = Checked(count * dim, field);
    }
    return static_cast<std::int32_t>(count);
}

// Places the members of `group` one after the other; returns their total.
std::int32_t Place(const FieldDeclaration& group, std::vector<FieldPlacement>& placed) {
    std::int64_t offset = 0;
    for (const auto& member : group.Members()) {
        FieldPlacement p;
        p.field = member.get();
        p.offset = Checked(offset, *member);
        p.elementCount = ElementCount(*member);
        p.elementSize = member->GetType() == FieldType::GROUP
                            ? Place(*member, p.members)
                            : ElementSize(member->GetType(), member->GetLength());
        offset += Checked(std::int64_t{p.elementSize} * p.elementCount, *member);
        placed.push_back(std::move(p));
    }
    return Checked(offset, group);
}

// ---- the descriptor reader's side --------------------------------------

// One entry of the type-descriptor stream, as far as placement goes.
struct StreamEntry {
    std::int32_t offset = 0;
    std::int32_t elementSize = 0;
    std::int32_t elementCount = 1;
    std::vector<StreamEntry> members;
};

class StreamWalker {
public:
    explicit StreamWalker(std::span<const std::uint8_t> stream) : m_stream(stream) {}

    // The members of the root group.
    std::vector<StreamEntry> Root() {
        std::size_t at = 0;
        return Group(at).members;
    }

private:
    std::int32_t Number(std::size_t& at) const {
        std::int32_t n = 0;
        at += Tavoren::Codecs::DecodePackedNumber(m_stream.data() + at, m_stream.size() - at, n);
        return n;
    }
    void SkipText(std::size_t& at) const {
        while (m_stream[at] != 0) ++at;
        ++at;
    }

    // Reads the entry at `at` and everything nested in it; sets `overlay`
    // for an entry that lies on bytes already placed.
    StreamEntry Entry(std::size_t& at, bool& overlay) {
        const std::size_t start = at;
        const std::uint8_t type = m_stream[at];
        const std::uint8_t flags = m_stream[at + 1];
        at += 2;
        StreamEntry entry;
        std::int32_t next = 0;
        if (type == TAV_TYPE_GROUP) {
            entry.elementSize =
                Tavoren::Codecs::ReadInt32(m_stream.data() + start + offsetof(GroupDesc, nSize));
            next = Tavoren::Codecs::ReadInt32(m_stream.data() + start + offsetof(GroupDesc, nNext));
            at = start + offsetof(GroupDesc, nSize) + 3 * sizeof(std::int32_t);
        } else if (type == TAV_TYPE_DECIMAL || type == TAV_TYPE_PDECIMAL) {
            entry.elementSize = Number(at);
            Number(at);
        } else if (type == TAV_TYPE_STRING || type == TAV_TYPE_CSTRING ||
                   type == TAV_TYPE_PSTRING) {
            entry.elementSize = Number(at);
            if ((flags & TAV_ENTRY_PICTURE) != 0) SkipText(at);
        } else {
            entry.elementSize = ElementSize(static_cast<FieldType>(type), 0);
        }
        if ((flags & TAV_ENTRY_LABEL) != 0) SkipText(at);
        if ((flags & TAV_ENTRY_NAME) != 0) SkipText(at);
        overlay = (flags & TAV_ENTRY_OVERLAY) != 0;
        if (overlay) Number(at);
        if ((flags & TAV_ENTRY_DIMS) != 0) {
            const std::int32_t dims = Number(at);
            for (std::int32_t i = 0; i < dims; ++i) entry.elementCount *= Number(at);
        }
        if (type == TAV_TYPE_GROUP) {
            std::int32_t offset = 0;
            while (at < start + static_cast<std::size_t>(next)) {
                bool memberOverlay = false;
                StreamEntry member = Entry(at, memberOverlay);
                if (memberOverlay) continue;
                member.offset = offset;
                offset += member.elementSize * member.elementCount;
                entry.members.push_back(std::move(member));
            }
        }
        return entry;
    }

    StreamEntry Group(std::size_t& at) {
        bool overlay = false;
        return Entry(at, overlay);
    }

    std::span<const std::uint8_t> m_stream;
};

void Compare(const std::vector<FieldPlacement>& ours, const std::vector<StreamEntry>& reader,
             const std::string& where) {
    const std::size_t n = std::min(ours.size(), reader.size());
    for (std::size_t i = 0; i < n; ++i) {
        const FieldPlacement& a = ours[i];
        const StreamEntry& b = reader[i];
        const std::string label = where + a.field->GetLabel().value_or("?");
        if (a.offset != b.offset || a.elementSize != b.elementSize ||
            a.elementCount != b.elementCount) {
            throw std::logic_error(
                "field " + label + " is placed at offset " + std::to_string(a.offset) + " (" +
                std::to_string(a.elementCount) + " x " + std::to_string(a.elementSize) +
                " bytes) but the descriptor reader places it at " + std::to_string(b.offset) +
                " (" + std::to_string(b.elementCount) + " x " + std::to_string(b.elementSize) +
                ")");
        }
        Compare(a.members, b.members, label + ".");
    }
    if (ours.size() != reader.size()) {
        throw std::logic_error(where + ": " + std::to_string(ours.size()) +
                               " fields declared but the descriptor reader lays out " +
                               std::to_string(reader.size()));
    }
}

}  // namespace

std::int32_t ElementSize(FieldType type, std::int32_t length) {
    switch (type) {
        case FieldType::BYTE:
        case FieldType::SBYTE:
            return 1;
        case FieldType::SHORT:
        case FieldType::USHORT:
            return 2;
        case FieldType::DATE:
        case FieldType::TIME:
        case FieldType::LONG:
        case FieldType::ULONG:
        case FieldType::SREAL:
        case FieldType::BFLOAT4:
            return 4;
        case FieldType::REAL:
        case FieldType::BFLOAT8:
        case FieldType::DATE_TIME:
            return 8;
        case FieldType::DECIMAL:
        case FieldType::PDECIMAL:
        case FieldType::STRING:
        case FieldType::CSTRING:
        case FieldType::PSTRING:
            return length;
        default:
            return 0;
    }
}

RecordLayout::RecordLayout(const FileDeclaration& file) {
    m_nSize = Place(file.Record(), m_fields);
}

void RecordLayout::CheckAgainstDescriptor(const FileDeclaration& file) const {
    const std::vector<std::uint8_t> blob = file.Blob();
    const Tavoren::FileBlob parsed = Tavoren::FileBlob::Parse(blob);
    const Tavoren::TypeDescStream stream(parsed.record);
    if (stream.RecordLength() != m_nSize) {
        throw std::logic_error("the record is laid out in " + std::to_string(m_nSize) +
                               " bytes but the descriptor reader makes it " +
                               std::to_string(stream.RecordLength()));
    }
    Compare(m_fields, StreamWalker(stream.Bytes()).Root(), "");
}

}  // namespace TavorenDeclarations
