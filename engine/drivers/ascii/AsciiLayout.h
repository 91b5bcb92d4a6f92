// The fixed layout of an ASCII file: one record a line, every stored value
// (RecordColumns.h) in a column of fixed width, nothing between them.
//   STRING(n)           n bytes; CSTRING(n) and PSTRING(n) n - 1; left-aligned,
//                       padded with blanks; the record's own bytes
//   BYTE SHORT USHORT LONG ULONG   3 6 5 11 10 characters, right-aligned
//   DECIMAL, PDECIMAL   the digits the field holds, a sign, a leading zero and
//                       the point: right-aligned with the declared places
//   SREAL BFLOAT4 / REAL BFLOAT8   15 / 24 characters, right-aligned
//   DATE 'YYYY-MM-DD' (10), TIME 'HH:MM:SS.hh' (11), date-time pair
//                       'YYYY-MM-DD HH:MM:SS.hh' (22); blanks for no date
// Lines end with LF, or CRLF when the driver string says so; both are read.
// The record pointer is the line's byte offset plus one. The null state of
// fields is not kept: a field is written with the value it holds and reads
// back not null. MEMO and BLOB fields have no place in a fixed line and are
// refused.
#pragma once

#include <string>
#include <vector>

#include "engine/driver/RecordColumns.h"
#include "engine/drivers/text/TextFormat.h"
#include "engine/drivers/text/TextOptions.h"

namespace TavorenDrv {

class AsciiLayout : public TextFormat {
public:
    AsciiLayout(const Catalog& catalog, TextOptions options);

    void Read(std::string_view bytes, std::vector<Row>& rows, std::string& error) override;
    std::string Empty() const override { return {}; }
    std::string Encode(const Row& row) const override;
    void Normalize(Row& row) const override { row.aNulls.clear(); }
    std::string_view LineEnd() const override { return m_options.sLineEnd; }
    RecordPointer AppendedPointer(int64_t end, RecordPointer) const override;
    bool UpdatesInPlace() const override { return true; }
    bool CanDelete() const override { return false; }

    // Characters of a line without its end.
    size_t LineWidth() const { return m_nWidth; }
    static size_t Width(const FieldDef& f);

private:
    // The record of one line; false with `error` set when it does not read.
    bool ReadLine(std::string_view line, size_t number, Row& row, std::string& error) const;

    int32_t m_nRecordLength;
    int32_t m_nFields;
    TextOptions m_options;
    RecordColumns m_columns;
    std::vector<size_t> m_aWidths;
    size_t m_nWidth = 0;
};

}  // namespace TavorenDrv
