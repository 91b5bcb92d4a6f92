// Typed reads and writes of one field (or one element of an array field) in
// a record image, over the shared field codecs. Drivers use these to turn
// record bytes into column values and back; the expression evaluator uses the
// text forms. Offsets come from the Catalog, which has already checked that
// every field lies inside the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/catalog/Catalog.h"
#include "record/codecs/FieldCodecs.h"

namespace TavorenDrv {

class FieldAccess {
public:
    // Address of element `element` (0-based) of the field. Inline: the row
    // codecs ask it for every column of every row.
    static const uint8_t* At(const FieldDef& f, const uint8_t* record, int32_t element = 0) {
        return record + f.nOffset + static_cast<ptrdiff_t>(f.nSize) * element;
    }
    static uint8_t* At(const FieldDef& f, uint8_t* record, int32_t element = 0) {
        return record + f.nOffset + static_cast<ptrdiff_t>(f.nSize) * element;
    }

    // BYTE, SHORT, USHORT, LONG, ULONG.
    static int64_t ReadInteger(const FieldDef& f, const uint8_t* record, int32_t element = 0);
    static void WriteInteger(const FieldDef& f, uint8_t* record, int64_t v, int32_t element = 0);
    // SREAL, REAL, BFLOAT4, BFLOAT8.
    static double ReadReal(const FieldDef& f, const uint8_t* record, int32_t element = 0);
    static void WriteReal(const FieldDef& f, uint8_t* record, double v, int32_t element = 0);
    // DECIMAL, PDECIMAL as exact text ("-12.50"). Unreadable nibbles read as 0.
    static std::string ReadDecimal(const FieldDef& f, const uint8_t* record, int32_t element = 0);
    // Rounds to the field's scale; throws EngineError(InvalidArgument) when
    // the value does not fit or is not a number.
    static void WriteDecimal(const FieldDef& f, uint8_t* record, std::string_view text,
                             int32_t element = 0);
    // STRING (blank padded), CSTRING (zero terminated), PSTRING (length
    // byte): the content without trailing blanks.
    static std::string ReadString(const FieldDef& f, const uint8_t* record, int32_t element = 0);
    // The same content as a view of the record's bytes.
    static std::string_view StringContent(const FieldDef& f, const uint8_t* record,
                                          int32_t element = 0);
    // Truncates to the field and pads as its kind does.
    static void WriteString(const FieldDef& f, uint8_t* record, std::string_view s,
                            int32_t element = 0);
    // DATE (and the date half of a DateTime).
    static Tavoren::Codecs::DateParts ReadDate(const FieldDef& f, const uint8_t* record,
                                               int32_t element = 0);
    static void WriteDate(const FieldDef& f, uint8_t* record, const Tavoren::Codecs::DateParts& d,
                          int32_t element = 0);
    // TIME (and the time half of a DateTime): hundredths since midnight.
    static int32_t ReadTime(const FieldDef& f, const uint8_t* record, int32_t element = 0);
    static void WriteTime(const FieldDef& f, uint8_t* record, int32_t hundredths,
                          int32_t element = 0);

    // Generic text form: numbers as exact decimal text, dates as serial day
    // numbers (serial 1 is 1 January of year 1, 0 no date), times as
    // hundredths since midnight, a DateTime as "serial hundredths", strings
    // without trailing blanks, a group as its raw bytes.
    static std::string ReadText(const FieldDef& f, const uint8_t* record, int32_t element = 0);
    // The inverse of ReadText; a text that is not a number stores 0 in a
    // numeric field.
    static void WriteText(const FieldDef& f, uint8_t* record, std::string_view text,
                          int32_t element = 0);

    // True when every byte of the field reads as blank or zero (the rule OPT
    // keys leave records out by).
    static bool IsBlank(const FieldDef& f, const uint8_t* record);
    // Blank (strings) or zero (everything else), every element.
    static void Clear(const FieldDef& f, uint8_t* record);
    static void ClearRecord(const Catalog& c, uint8_t* record);
};

}  // namespace TavorenDrv
