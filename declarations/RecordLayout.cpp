/*
 * Computes where the fields of a record lie, then tests the result against a second reading of the
 * same declaration. Place walks the declaration tree recursively, sizing plain fields with
 * ElementSize and groups by placing their members, and fills the placements the constructor
 * stores. CheckAgainstDescriptor takes the declaration's blob, reads it back and lets Comparison
 * walk both layouts in step. The placements borrow pointers into the declaration, so it must
 * outlive the RecordLayout.
 */
#include "declarations/RecordLayout.h"

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

#include "bridge/TavWire.h"
#include "descriptors/DescriptorLayout.h"
#include "descriptors/DescriptorReader.h"
#include "descriptors/DescriptorRelease.h"
#include "descriptors/IDescriptorRegistrar.h"

namespace TavorenDeclarations {

using TavorenCompilerFile::FieldDeclaration;
using TavorenCompilerFile::FieldType;
using TavorenCompilerFile::FileDeclaration;

namespace {

constexpr std::int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

// Narrows a 64-bit size or offset, naming the field at which the limit was passed. Callers add or
// multiply values that already fit 32 bits, so the 64-bit result cannot itself overflow before it
// is tested here.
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
        // Checked after every factor, not once at the end, so that many large dimensions cannot
        // overflow the 64-bit product. Dimensions 3 and 4 give 12; a field without dimensions
        // keeps 1.
        for (const std::int32_t dim : *dims) count = Checked(count * dim, field);
    }
    return static_cast<std::int32_t>(count);
}

// Places the members of `group` one after the other; returns their total.
std::int32_t Place(const FieldDeclaration& group, std::vector<FieldPlacement>& placed) {
    // For example, a LONG, a STRING of length 20 with dimension 3 and a SHORT land at 0, 4 and 64,
    // and the total is 66.
    std::int64_t offset = 0;
    for (const auto& member : group.Members()) {
        FieldPlacement p;
        p.field = member.get();
        p.offset = Checked(offset, *member);
        p.elementCount = ElementCount(*member);
        // A group's element size is the total of its members, whose offsets start again at 0; the
        // group's own dimensions are applied only when the offset advances below.
        p.elementSize = member->GetType() == FieldType::GROUP
                            ? Place(*member, p.members)
                            : ElementSize(member->GetType(), member->GetLength());
        offset += Checked(std::int64_t{p.elementSize} * p.elementCount, *member);
        placed.push_back(std::move(p));
    }
    return Checked(offset, group);
}

// ---- the descriptor reader's side --------------------------------------

// The reader files keys and memos under their numbers; here nothing needs
// them, and the whole tree is released with the file.
class NoRegistrar final : public Tavoren::IDescriptorRegistrar {
public:
    void AddTavKey(TavKey*, std::int32_t) noexcept override {}
    void AddTavMemo(TavMemo*, std::int32_t) noexcept override {}
};

// Walks our placement in pre-order beside the reader's field list, which
// also lists OVER entries (number 0) that the declaration does not place.
class Comparison {
public:
    explicit Comparison(const Tavoren::DescriptorLayout& reader) {
        for (const Tavoren::RecordField& f : reader.Fields()) {
            // Keeps pointers to the layout's fields, so the reader must outlive the comparison.
            if (f.nNumber != 0) m_reader.push_back(&f);
        }
    }

    void Compare(const std::vector<FieldPlacement>& fields, std::int32_t base,
                 const std::string& where) {
        for (const FieldPlacement& p : fields) {
            const std::string label = where + p.field->GetLabel().value_or("?");
            if (m_next == m_reader.size()) {
                throw std::logic_error("field " + label +
                                       " is not in the descriptor reader's layout");
            }
            // m_next is shared by the recursive calls, so a group takes its own entry before its
            // members take theirs.
            const Tavoren::RecordField& f = *m_reader[m_next++];
            // The reader's offsets count from the start of the record, ours from the enclosing
            // group: a member at 4 in a group at 10 is compared as 14.
            if (base + p.offset != f.nOffset || p.elementSize != f.nSize) {
                throw std::logic_error(
                    "field " + label + " is placed at offset " + std::to_string(base + p.offset) +
                    " (" + std::to_string(p.elementSize) +
                    "-byte elements) but the descriptor reader places it at " +
                    std::to_string(f.nOffset) + " (" + std::to_string(f.nSize) + ")");
            }
            Compare(p.members, base + p.offset, label + ".");
        }
    }

    void ExpectEnd() const {
        // Compare stops when the declared fields run out, so reader entries left over show up only
        // here.
        if (m_next != m_reader.size()) {
            throw std::logic_error("the descriptor reader lays out " +
                                   std::to_string(m_reader.size()) + " fields, " +
                                   std::to_string(m_next) + " of them declared");
        }
    }

private:
    std::vector<const Tavoren::RecordField*> m_reader;
    std::size_t m_next = 0;
};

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
            // A field of a type not listed above still gets a placement, but the next field starts
            // at the same offset.
            return 0;
    }
}

RecordLayout::RecordLayout(const FileDeclaration& file) {
    m_nSize = Place(file.Record(), m_fields);
}

void RecordLayout::CheckAgainstDescriptor(const FileDeclaration& file) const {
    const std::vector<std::uint8_t> blob = file.Blob();
    NoRegistrar registrar;
    std::string driver;
    const Tavoren::TavFileTreePtr native(
        Tavoren::DescriptorReader(registrar).NewTavFile(blob, driver));
    const auto reader = Tavoren::DescriptorLayout::FromTavFile(*native);
    if (reader.RecordLength() != m_nSize) {
        throw std::logic_error("the record is laid out in " + std::to_string(m_nSize) +
                               " bytes but the descriptor reader makes it " +
                               std::to_string(reader.RecordLength()));
    }
    Comparison comparison(reader);
    comparison.Compare(m_fields, 0, "");
    comparison.ExpectEnd();
}

}  // namespace TavorenDeclarations
