/*
 * Translates between record rows and fixed-width text lines. The constructor flattens the catalog
 * into columns and gives each a width; Encode and ReadLine then walk the same columns in the same
 * order, so no separators are needed. Read splits a whole file into lines and numbers each row by
 * its position in the file, the numbering AppendedPointer continues for new lines.
 */
#include "engine/drivers/ascii/AsciiLayout.h"

#include <limits>

#include "engine/catalog/FieldAccess.h"
#include "engine/core/EngineError.h"
#include "engine/drivers/text/TextCell.h"

namespace TavorenDrv {

AsciiLayout::AsciiLayout(const Catalog& catalog, TextOptions options)
    : m_nRecordLength(catalog.RecordLength()),
      m_nFields(catalog.FieldCount()),
      m_options(std::move(options)),
      m_columns(catalog) {
    if (!catalog.Memos().empty()) {
        throw EngineError(ErrorCode::NotSupported,
                          "an ASCII file has no place for MEMO or BLOB fields");
    }
    // m_aWidths runs parallel to the columns, and m_nWidth is their sum, the exact length ReadLine
    // demands.
    for (const RecordColumn& c : m_columns.Columns()) {
        m_aWidths.push_back(Width(c.field));
        m_nWidth += m_aWidths.back();
    }
}

// Integer widths fit the longest value with its sign: 255 takes 3, -32768 takes 6, 65535 takes 5
// and -2147483648 takes 11. Changing a width makes existing files unreadable, as their lines no
// longer have the expected length.
size_t AsciiLayout::Width(const FieldDef& f) {
    switch (f.eKind) {
        case FieldKind::Byte:
            return 3;
        case FieldKind::Short:
            return 6;
        case FieldKind::UShort:
            return 5;
        case FieldKind::Long:
            return 11;
        case FieldKind::ULong:
            return 10;
        case FieldKind::SReal:
        case FieldKind::BFloat4:
            return 15;
        case FieldKind::Real:
        case FieldKind::BFloat8:
            return 24;
        case FieldKind::Decimal:
        // With size 4 and scale 2 this gives 2 * 4 + 1 + 1 = 10: seven digits plus the three extra
        // characters.
        case FieldKind::PDecimal:
            // The digits, a sign, a leading zero and the point.
            return 2 * static_cast<size_t>(f.nSize) + 1 + (f.nScale > 0 ? 1 : 0);
        case FieldKind::String:
            return static_cast<size_t>(f.nSize);
        case FieldKind::CString:
        case FieldKind::PString:
            // One byte of the field is the terminator or the length, not text.
            return static_cast<size_t>(f.nSize - 1);
        case FieldKind::Date:
            return 10;
        case FieldKind::Time:
            return 11;
        case FieldKind::DateTime:
            return 22;
        default:
            return 0;
    }
}

// A pointer is the line's byte offset plus one, so the first record is 1 and not 0. Testing
// against the maximum before adding keeps end + 1 in range.
RecordPointer AsciiLayout::AppendedPointer(int64_t end, RecordPointer) const {
    if (end >= std::numeric_limits<RecordPointer>::max()) {
        throw EngineError(ErrorCode::NotSupported, "an ASCII file ends at 2 GiB");
    }
    return static_cast<RecordPointer>(end + 1);
}

// The line comes back without a line end.
std::string AsciiLayout::Encode(const Row& row) const {
    std::string line;
    line.reserve(m_nWidth);
    const auto& columns = m_columns.Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const RecordColumn& c = columns[i];
        const std::string text = TextCell::Format(c, row.aRecord.data());
        // Read splits at line feeds, so a break inside a value would turn one record into two
        // lines.
        if (text.find_first_of("\r\n") != std::string::npos) {
            throw EngineError(ErrorCode::InvalidArgument,
                              "field " + c.field.sLabel + " holds a line break");
        }
        // The min keeps the unsigned subtraction from wrapping when the text is longer than its
        // column.
        const size_t pad = m_aWidths[i] - std::min(text.size(), m_aWidths[i]);
        if (TextCell::IsString(c) || c.field.eKind == FieldKind::Date ||
            c.field.eKind == FieldKind::Time || c.field.eKind == FieldKind::DateTime) {
            line += text;
            line.append(pad, ' ');
        } else {
            // Cutting a number would change its value, and writing it whole would shift the
            // columns after it.
            if (text.size() > m_aWidths[i]) {
                throw EngineError(ErrorCode::InvalidArgument,
                                  "the value of " + c.field.sLabel + " is wider than its column");
            }
            line.append(pad, ' ');
            line += text;
        }
    }
    return line;
}

bool AsciiLayout::ReadLine(std::string_view line, size_t number, Row& row,
                           std::string& error) const {
    // With the length known to match, each cell cut below lies inside the line.
    if (line.size() != m_nWidth) {
        error = "line " + std::to_string(number) + " is " + std::to_string(line.size()) +
                " characters long; the layout needs " + std::to_string(m_nWidth);
        return false;
    }
    row.aRecord.assign(static_cast<size_t>(m_nRecordLength), 0);
    // Bytes no column covers (undescribed entries) are blank or zero as a
    // cleared record has them.
    size_t at = 0;
    const auto& columns = m_columns.Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const RecordColumn& c = columns[i];
        std::string_view cell = line.substr(at, m_aWidths[i]);
        at += m_aWidths[i];
        // Padding and a value's own trailing blanks look alike in the file, so strings lose both.
        // Other kinds reach Parse with their padding.
        if (TextCell::IsString(c)) {
            while (!cell.empty() && cell.back() == ' ') {
                cell.remove_suffix(1);
            }
        }
        if (!TextCell::Parse(c, cell, row.aRecord.data())) {
            error = "line " + std::to_string(number) + ", field " + c.field.sLabel + ": '" +
                    std::string(cell) + "' is not a value of the field";
            return false;
        }
    }
    row.aMemos.clear();
    row.aNulls.clear();
    row.bMemosLoaded = true;
    return true;
}

// Stops at the first bad line, leaving its message in `error` and the rows before it in `rows`.
void AsciiLayout::Read(std::string_view bytes, std::vector<Row>& rows, std::string& error) {
    rows.clear();
    size_t start = 0;
    for (size_t number = 1; start < bytes.size(); ++number) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            end = bytes.size();  // a last line without its end
        }
        std::string_view line = bytes.substr(start, end - start);
        // The carriage return is dropped from the line but still counts in the offsets: lines of
        // 10 characters get pointers 1, 12, 23 with LF and 1, 13, 25 with CRLF.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        Row row;
        if (!ReadLine(line, number, row, error)) {
            return;
        }
        row.nPointer = static_cast<RecordPointer>(start + 1);
        rows.push_back(std::move(row));
        // After a final line feed start equals the size and no empty row follows; after an
        // unterminated last line it is one past the size, which ends the loop too.
        start = end + 1;
    }
}

}  // namespace TavorenDrv
