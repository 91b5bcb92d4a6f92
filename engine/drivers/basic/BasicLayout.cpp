/*
 * Turns CSV records into rows and back through a list of slots, one per file column, that says
 * which record column or memo a cell belongs to. The constructor fills the list in declared order;
 * Read replaces it with the order of the header row, and Empty and Encode write in whatever order
 * it holds. An existing file must therefore be read before rows are encoded for it. ReadRecord and
 * Encode share one rule for fields: a bare empty cell is null, a quoted empty one is a value.
 */
#include "engine/drivers/basic/BasicLayout.h"

#include "engine/catalog/FieldAccess.h"
#include "engine/core/EngineError.h"
#include "engine/core/Text.h"
#include "engine/driver/RecordText.h"
#include "engine/drivers/text/TextCell.h"

namespace TavorenDrv {

namespace {

// A column is null when any field listed in aOwners is flagged. Field numbers start at 1 and the
// flags at index 0, hence the subtraction; an empty aNulls means that nothing is null.
bool IsNull(const Row& row, const RecordColumn& c) {
    if (row.aNulls.empty()) {
        return false;
    }
    for (const int32_t owner : c.aOwners) {
        if (row.aNulls[static_cast<size_t>(owner - 1)] != 0) {
            return true;
        }
    }
    return false;
}

// Applied to memos both on reading and on writing, so their trailing blanks do not survive and a
// memo of blanks alone becomes empty. The result points into the caller's buffer, which must
// outlive it.
std::string_view WithoutTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

BasicLayout::BasicLayout(const Catalog& catalog, TextOptions options)
    : m_nRecordLength(catalog.RecordLength()),
      m_nFields(catalog.FieldCount()),
      m_aMemos(catalog.Memos()),
      m_options(std::move(options)),
      m_columns(catalog) {
    // Refused in the constructor, so the rest of the class can treat whatever m_aMemos holds as
    // text.
    for (const MemoDef& m : m_aMemos) {
        if (m.IsBlob()) {
            throw EngineError(ErrorCode::NotSupported,
                              "a BASIC file has no place for BLOB " + m.sLabel);
        }
    }
    m_aSlots = DeclaredOrder();
}

// Two columns and one memo give the slots {0,-1}, {1,-1}, {-1,0}.
std::vector<BasicLayout::Slot> BasicLayout::DeclaredOrder() const {
    std::vector<Slot> slots;
    for (size_t i = 0; i < m_columns.Columns().size(); ++i) {
        slots.push_back({static_cast<int32_t>(i), -1});
    }
    for (size_t m = 0; m < m_aMemos.size(); ++m) {
        slots.push_back({-1, static_cast<int32_t>(m)});
    }
    return slots;
}

std::string BasicLayout::Utf8(std::string_view bytes) const {
    std::string out;
    RecordText::AppendUtf8(bytes, m_options.eCodePage, out);
    return out;
}

// ReadRecord reports an empty result as an error, while MatchHeader takes such a name for a column
// that is not declared.
std::optional<std::string> BasicLayout::Bytes(std::string_view utf8) const {
    std::string out;
    size_t bad = 0;
    if (!RecordText::AppendExactBytes(utf8, m_options.eCodePage, out, bad)) {
        return std::nullopt;
    }
    return out;
}

// The names follow m_aSlots, the list Encode also walks, so header and values line up.
std::string BasicLayout::Empty() const {
    if (!m_options.bHeader) {
        return {};
    }
    std::string line;
    for (size_t i = 0; i < m_aSlots.size(); ++i) {
        const Slot& s = m_aSlots[i];
        if (i > 0) {
            line += m_options.cSeparator;
        }
        std::string_view name;
        if (s.nColumn >= 0) {
            name = m_columns.Columns()[static_cast<size_t>(s.nColumn)].sName;
        } else if (s.nMemo >= 0) {
            name = m_aMemos[static_cast<size_t>(s.nMemo)].BareLabel();
        }
        BasicCsv::AppendCell(line, Utf8(name), m_options.cSeparator, false);
    }
    return line + m_options.sLineEnd;
}

void BasicLayout::MatchHeader(const BasicCsv::Record& header) {
    std::vector<Slot> slots;
    std::vector<bool> seenColumn(m_columns.Columns().size());
    std::vector<bool> seenMemo(m_aMemos.size());
    std::string extra;
    for (const BasicCsv::Cell& cell : header.aCells) {
        const std::optional<std::string> name = Bytes(cell.sText);
        Slot slot;
        if (name) {
            slot.nColumn = m_columns.Find(Text::Trim(*name));
            // Memos are tried only when no field column has the name, so a field wins over a memo
            // with the same label.
            for (size_t m = 0; slot.nColumn < 0 && m < m_aMemos.size(); ++m) {
                if (Text::EqualsNoCase(m_aMemos[m].BareLabel(), Text::Trim(*name))) {
                    slot.nMemo = static_cast<int32_t>(m);
                }
            }
        }
        // With two slots for one column, the later cell would overwrite the earlier in ReadRecord.
        // Names that are not declared may repeat.
        const bool twice = (slot.nColumn >= 0 && seenColumn[static_cast<size_t>(slot.nColumn)]) ||
                           (slot.nMemo >= 0 && seenMemo[static_cast<size_t>(slot.nMemo)]);
        if (twice) {
            throw EngineError(ErrorCode::DeclarationMismatch,
                              "the header names column " + cell.sText + " twice");
        }
        if (slot.nColumn >= 0) {
            seenColumn[static_cast<size_t>(slot.nColumn)] = true;
        } else if (slot.nMemo >= 0) {
            seenMemo[static_cast<size_t>(slot.nMemo)] = true;
        } else if (extra.empty()) {
            extra = cell.sText;
        }
        slots.push_back(slot);
    }
    // ReadRecord fills only what has a slot, so a missing column would otherwise pass unnoticed as
    // zero bytes that are not null.
    for (size_t i = 0; i < seenColumn.size(); ++i) {
        if (!seenColumn[i]) {
            throw EngineError(ErrorCode::DeclarationMismatch,
                              "the file has no column " + Utf8(m_columns.Columns()[i].sName));
        }
    }
    for (size_t m = 0; m < seenMemo.size(); ++m) {
        if (!seenMemo[m]) {
            throw EngineError(ErrorCode::DeclarationMismatch,
                              "the file has no column " + Utf8(m_aMemos[m].BareLabel()));
        }
    }
    // Replaced only after the checks have passed, so a header that throws leaves the earlier slots
    // as they were.
    m_aSlots = std::move(slots);
    m_sWriteRefusal = extra.empty()
                          ? std::string()
                          : "column " + extra + " is not declared; the file opens for reading only";
}

bool BasicLayout::ReadRecord(const BasicCsv::Record& record, Row& row, std::string& error) const {
    // The loop below indexes cells by slot number, so the two counts must agree before it starts.
    if (record.aCells.size() != m_aSlots.size()) {
        error = "line " + std::to_string(record.nLine) + " has " +
                std::to_string(record.aCells.size()) + " cells; the file has " +
                std::to_string(m_aSlots.size()) + " columns";
        return false;
    }
    // Starts from a zeroed record without null flags. The flags are allocated at the first null
    // cell, so a row without nulls keeps aNulls empty and IsNull can answer at once.
    row.aRecord.assign(static_cast<size_t>(m_nRecordLength), 0);
    row.aMemos.assign(m_aMemos.size(), {});
    row.aNulls.clear();
    row.bMemosLoaded = true;
    for (size_t i = 0; i < m_aSlots.size(); ++i) {
        const Slot& slot = m_aSlots[i];
        const BasicCsv::Cell& cell = record.aCells[i];
        const std::optional<std::string> bytes = Bytes(cell.sText);
        if (!bytes) {
            error = "line " + std::to_string(record.nLine) + ", column " + std::to_string(i + 1) +
                    ": a character that code page " +
                    std::string(Tavoren::Codecs::CodePageName(m_options.eCodePage)) + " lacks";
            return false;
        }
        if (slot.nMemo >= 0) {
            const std::string_view text = WithoutTrailingBlanks(*bytes);
            row.aMemos[static_cast<size_t>(slot.nMemo)].assign(text.begin(), text.end());
            continue;
        }
        if (slot.nColumn < 0) {
            continue;  // not declared: read, not kept
        }
        const RecordColumn& c = m_columns.Columns()[static_cast<size_t>(slot.nColumn)];
        // Only field columns get this far; for a memo an empty cell is an empty memo, quoted or
        // not.
        if (cell.sText.empty() && !cell.bQuoted) {
            if (row.aNulls.empty()) {
                row.aNulls.assign(static_cast<size_t>(m_nFields), 0);
            }
            row.aNulls[static_cast<size_t>(c.field.nNumber - 1)] = 1;
            continue;
        }
        if (!TextCell::Parse(c, *bytes, row.aRecord.data())) {
            error = "line " + std::to_string(record.nLine) + ", column " + Utf8(c.sName) + ": '" +
                    cell.sText + "' is not a value of the field";
            return false;
        }
    }
    // Waits until the flags are complete, since a column may be null through an owner whose cell
    // comes later in the line.
    Normalize(row);
    return true;
}

void BasicLayout::Normalize(Row& row) const {
    for (const RecordColumn& c : m_columns.Columns()) {
        if (IsNull(row, c)) {
            FieldAccess::Clear(c.field, row.aRecord.data());
        }
    }
}

// When a record is bad, the rows before it stay in `rows` and `error` is set, so callers must look
// at `error` before they use the rows. A header that does not match throws instead.
void BasicLayout::Read(std::string_view bytes, std::vector<Row>& rows, std::string& error) {
    rows.clear();
    size_t at = 0;
    size_t line = 1;
    BasicCsv::Record record;
    if (m_options.bHeader) {
        if (!BasicCsv::Next(bytes, at, line, m_options.cSeparator, record, error)) {
            if (error.empty()) {
                m_aSlots = DeclaredOrder();  // an empty file: the header comes with the first write
            }
            return;
        }
        MatchHeader(record);
    }
    RecordPointer ptr = 0;
    while (BasicCsv::Next(bytes, at, line, m_options.cSeparator, record, error)) {
        Row row;
        if (!ReadRecord(record, row, error)) {
            return;
        }
        // Numbered by position among the records: the third gets 3, and blank lines passed over by
        // Next do not count.
        row.nPointer = ++ptr;
        rows.push_back(std::move(row));
    }
}

std::string BasicLayout::Encode(const Row& row) const {
    std::string line;
    for (size_t i = 0; i < m_aSlots.size(); ++i) {
        const Slot& slot = m_aSlots[i];
        if (i > 0) {
            line += m_options.cSeparator;
        }
        if (slot.nMemo >= 0) {
            const size_t m = static_cast<size_t>(slot.nMemo);
            // Stands in when the row carries fewer memos than the layout. It is a named object
            // because the reference below binds to it without a copy.
            const std::vector<uint8_t> empty;
            const std::vector<uint8_t>& memo = m < row.aMemos.size() ? row.aMemos[m] : empty;
            const std::string_view text = WithoutTrailingBlanks(
                std::string_view(reinterpret_cast<const char*>(memo.data()), memo.size()));
            // An empty memo is written as "", whereas a null field further down leaves its cell
            // bare.
            BasicCsv::AppendCell(line, Utf8(text), m_options.cSeparator, text.empty());
            continue;
        }
        if (slot.nColumn < 0) {
            continue;
        }
        const RecordColumn& c = m_columns.Columns()[static_cast<size_t>(slot.nColumn)];
        if (IsNull(row, c)) {
            continue;
        }
        const std::string text = Utf8(TextCell::Format(c, row.aRecord.data()));
        // A value whose text is empty is forced into quotes; left bare, it would read back as
        // null.
        BasicCsv::AppendCell(line, text, m_options.cSeparator, text.empty());
    }
    return line;
}

}  // namespace TavorenDrv
