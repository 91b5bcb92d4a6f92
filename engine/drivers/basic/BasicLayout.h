// The layout of a BASIC file: comma-separated text (BasicCsv.h) in UTF-8, a
// header row of column names, a record a row. The columns are the stored
// values of the record (RecordColumns.h) and then one per MEMO, named after
// their labels without prefix; on reading they are matched by name, without
// regard to case, so the columns may stand in any order (without a header
// row: in declaration order). Values have the forms of TextCell.h; record
// text is turned into UTF-8 with the file's code page (Windows-1252 unless
// the driver string says otherwise), and a character the page lacks is an
// error naming its line, never another letter.
//
// Null fields are empty cells; an empty quoted cell ("") is a blank or zero
// value that is not null. The record pointer is the record's place in the
// file when it was read (1 for the first), so a record keeps its pointer while
// the file is open; records added later count on from the last. BLOB fields
// are refused at Open. A file with columns the declaration lacks opens for
// reading only: writing it would drop them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/driver/RecordColumns.h"
#include "engine/drivers/basic/BasicCsv.h"
#include "engine/drivers/text/TextFormat.h"
#include "engine/drivers/text/TextOptions.h"

namespace TavorenDrv {

class BasicLayout : public TextFormat {
public:
    BasicLayout(const Catalog& catalog, TextOptions options);

    void Read(std::string_view bytes, std::vector<Row>& rows, std::string& error) override;
    std::string Empty() const override;
    std::string Encode(const Row& row) const override;
    // A null field's value is not kept: it reads back blank or zero.
    void Normalize(Row& row) const override;
    std::string_view LineEnd() const override { return m_options.sLineEnd; }
    RecordPointer AppendedPointer(int64_t, RecordPointer last) const override { return last + 1; }
    bool UpdatesInPlace() const override { return false; }
    bool CanDelete() const override { return true; }
    std::string WriteRefusal() const override { return m_sWriteRefusal; }

private:
    // A place of the file: a field's column or a memo's (index into the
    // memos), in the file's order.
    struct Slot {
        int32_t nColumn = -1;
        int32_t nMemo = -1;
    };

    std::vector<Slot> DeclaredOrder() const;
    // Matches the header's names; throws DeclarationMismatch for a declared
    // column that is missing or named twice.
    void MatchHeader(const BasicCsv::Record& header);
    bool ReadRecord(const BasicCsv::Record& record, Row& row, std::string& error) const;
    std::string Utf8(std::string_view bytes) const;
    // Null when a character has no byte in the file's page.
    std::optional<std::string> Bytes(std::string_view utf8) const;

    int32_t m_nRecordLength;
    int32_t m_nFields;
    std::vector<MemoDef> m_aMemos;
    TextOptions m_options;
    RecordColumns m_columns;
    std::vector<Slot> m_aSlots;  // the file's columns; -1/-1 for one not declared
    std::string m_sWriteRefusal;
};

}  // namespace TavorenDrv
