// One element of a field in a record buffer that a DescriptorLayout describes:
// what a described file (CDescribedFile) hands out for Field("CUS:NAME").
// It reads and writes the bytes in place, as text or as a typed Value.
//
// Text forms (the same for reading and writing; blanks around a written text
// are ignored):
//   integers           decimal digits, "-" for negatives
//   SREAL, REAL,       the shortest text that reads back as the same number
//   BFLOAT4, BFLOAT8
//   DECIMAL, PDECIMAL  "-1234.50": exactly the declared places
//   STRING kinds       the content without trailing blanks
//   DATE               "YYYY-MM-DD"; "" for no date
//   TIME               "HH:MM:SS.hh"
//   date-time pair     "YYYY-MM-DD HH:MM:SS.hh"; "" when both parts are zero
//   GROUP              the group's bytes as a string (read only)
// Typed values: BYTE uint8, SHORT int16, USHORT uint16, LONG int32, ULONG
// uint32, SREAL float, REAL and BFLOATs double, DECIMAL kinds TavDecimal,
// STRING kinds TavString of the field's form, DATE TavDate, TIME TavTime, a
// pair DateTime, a GROUP a TavString of its bytes.
//
// The object borrows the record buffer and the layout entry: both must
// outlive it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "descriptors/DescriptorLayout.h"
#include "platform/Value.h"

namespace Tavoren {

class DescribedField {
public:
    // `label` names the element: the field's label, with its indexes for an
    // element of an array ("CUS:SCORES[2]").
    DescribedField(std::uint8_t* record, const RecordField& field, std::int32_t offset,
                   std::string label)
        : m_pRecord(record), m_pField(&field), m_nOffset(offset), m_sLabel(std::move(label)) {}

    const RecordField& Layout() const { return *m_pField; }
    const std::string& Label() const { return m_sLabel; }
    std::int32_t Offset() const { return m_nOffset; }

    std::string Text() const;
    // Throws std::invalid_argument for a text that is not of the field's
    // form or does not fit it, and for a GROUP; nothing is written then.
    void SetText(std::string_view text);

    Value Get() const;
    // A value of the field's own kind is stored as it is; any other value
    // through its text form. Throws as SetText.
    void Set(const Value& value);

private:
    std::uint8_t* At() const { return m_pRecord + m_nOffset; }
    [[noreturn]] void Refuse(std::string_view text, std::string_view why) const;
    void SetNumber(std::string_view text);
    void SetReal(std::string_view text);
    void SetDate(std::string_view text);
    void SetTime(std::string_view text);
    void SetDateTime(std::string_view text);
    bool SetTyped(const Value& value);

    std::uint8_t* m_pRecord;
    const RecordField* m_pField;
    std::int32_t m_nOffset;
    std::string m_sLabel;
};

}  // namespace Tavoren
