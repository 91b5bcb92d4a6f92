// The record layout a file's type-descriptor stream describes, read back on
// the library side: every entry with its offset and size, so that a program
// that has no generated record class (a tool, a script) can still reach each
// field of the record buffer by its label.
//
// Numbers follow the engine's field numbering (pre-order from 1, a group
// counting as one field, a date-time pair as one field); an overlay entry and
// its members keep number 0 but are listed too, since a program may still
// address an OVER field by its label. The members of a date-time pair's
// overlay group are not listed: the pair is one field of type
// TAV_TYPE_DATE_TIME_PAIR.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/TavWire.h"

namespace Tavoren {

struct RecordField {
    std::int32_t nNumber = 0;  // engine field number; 0 for an overlay
    std::int32_t nType = 0;    // TAV_TYPE_*; TAV_TYPE_DATE_TIME_PAIR for a pair
    std::string sLabel;        // as stored, prefix included ("CUS:NAME"); may be empty
    std::string sName;         // external name; may be empty
    std::int32_t nOffset = 0;  // of the first element, from the start of the record
    std::int32_t nSize = 0;    // bytes of one element
    std::int32_t nPlaces = 0;  // DECIMAL and PDECIMAL
    // Every dimension that selects an element: the enclosing groups' first
    // (outermost first), then the field's own; with the byte distance between
    // two neighbouring indexes of each.
    std::vector<std::int32_t> aDims;
    std::vector<std::int32_t> aStrides;
    std::int32_t nParent = 0;  // index + 1 in Fields() of the enclosing group; 0: the record

    bool IsGroup() const { return nType == TAV_TYPE_GROUP; }
    std::int32_t Elements() const;
    // The element's offset for 1-based indexes, one per dimension. Throws
    // std::out_of_range for a wrong count or an index outside its dimension.
    std::int32_t OffsetOf(std::span<const std::int32_t> indexes) const;
};

class DescriptorLayout {
public:
    // Throws std::invalid_argument when the stream is inconsistent with
    // itself or with the record length.
    static DescriptorLayout FromTavFile(const TavFile& file);

    std::int32_t RecordLength() const { return m_nRecLen; }
    // Pre-order; a group's members follow it.
    const std::vector<RecordField>& Fields() const { return m_fields; }
    // By label, case-insensitive, with or without the prefix; null when no
    // field has it.
    const RecordField* Find(std::string_view label) const;
    // Whether `wanted` names the item labelled `stored` ("CUS:NAME"): the
    // whole label or the part after the prefix, in any letter case.
    static bool SameLabel(std::string_view stored, std::string_view wanted);

private:
    std::int32_t m_nRecLen = 0;
    std::vector<RecordField> m_fields;
};

}  // namespace Tavoren
