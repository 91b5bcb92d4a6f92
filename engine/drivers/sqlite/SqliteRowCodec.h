// Moves records between their byte images and statement parameters and
// result columns, in the column forms SqliteSchema describes. One codec per
// open table: it keeps the scratch buffers that converted texts are bound
// from, so binding and reading a row allocate nothing once they are warm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/driver/Driver.h"
#include "engine/driver/RecordText.h"
#include "engine/drivers/sqlite/SqliteKeyForms.h"
#include "engine/drivers/sqlite/SqliteSchema.h"

struct sqlite3_stmt;
struct sqlite3_value;

namespace TavorenDrv {

class SqliteRowCodec {
public:
    // `page`: the code page of the record's text, for the UTF-8 of its columns.
    SqliteRowCodec(const Catalog& catalog, const SqliteSchema& schema, RecordText::CodePage page);
    RecordText::CodePage Page() const { return m_ePage; }
    void SetPage(RecordText::CodePage page) { m_ePage = page; }

    // Binds every field column of `row` from parameter `first` on, NULL for
    // the ones its null map says are null, then (bMemos) every memo. Returns
    // the next parameter. Texts are bound without copies: the row and this
    // codec must outlive the statement's next step.
    int BindRow(sqlite3_stmt* stmt, int first, const Row& row, bool bMemos);
    // Sets `changed` to the columns whose stored value `row` changes from
    // `before`'s: bit i for column i, then (bMemos) bit Columns().size() + m
    // for memo m. Text columns and MEMOs beyond ASCII count as changed. False
    // when they do not fit the 64 bits, or bMemos and `before` has no memos.
    bool ChangedColumns(const Row& before, const Row& row, bool bMemos, uint64_t& changed) const;
    // Binds the columns and memos that `changed` names, in that order, from
    // parameter `first` on, as BindRow does; returns the next parameter.
    int BindChanged(sqlite3_stmt* stmt, int first, const Row& row, uint64_t changed);
    // Binds the value column `column` holds for `record`, converting through
    // `scratch` when it has to.
    void BindColumn(sqlite3_stmt* stmt, int index, size_t column, const uint8_t* record,
                    std::string& scratch) const;
    // The value a key index in `form` holds for the column of `record`.
    void BindKeyTerm(sqlite3_stmt* stmt, int index, size_t column, SqliteKeyForm form,
                     const uint8_t* record, std::string& scratch);
    // The same for `row`: a null field as the blank value that key indexes
    // read a NULL as.
    void BindKeyTermOfRow(sqlite3_stmt* stmt, int index, size_t column, SqliteKeyForm form,
                          const Row& row, std::string& scratch);
    // Reads the statement's current result row, in SqliteSchema::SelectList
    // order from result column `first` on.
    void ReadRow(sqlite3_stmt* stmt, bool bMemos, Row& out, int first = 0);

private:
    // How a column's value goes into the record: its kind and field kind in
    // one, so that a row is read with one branch per column.
    enum class Reader : uint8_t {
        Byte,
        Short,
        UShort,
        Long,
        OtherInteger,
        Real,
        DecimalInteger,
        DecimalReal,
        DecimalText,
        String,  // STRING: blank-padded
        OtherText,
        Date,
        Time,
        DateTime
    };
    // A column's place in the record, taken out of its FieldDef once.
    struct Slot {
        const SqliteColumn* pColumn = nullptr;
        uint32_t nOffset = 0;
        uint32_t nSize = 0;
        int32_t nScale = 0;
        Reader eReader = Reader::OtherInteger;
        bool bPacked = false;
        bool bFolded = false;  // a NOCASE index reads it through its helper column
        bool bText = false;    // a TEXT column
    };
    // Bytes of the record that no column writes (undescribed fields, gaps).
    struct Gap {
        uint32_t nOffset = 0;
        uint32_t nSize = 0;
    };

    static Reader ReaderOf(const SqliteColumn& c);
    bool IsNull(const SqliteColumn& c, const Row& row) const;
    bool ColumnDiffers(size_t column, const Row& before, const Row& row) const;
    bool MemoDiffers(size_t memo, const Row& before, const Row& row) const;
    static const std::vector<uint8_t>& MemoOf(const Row& row, size_t memo);
    void BindField(sqlite3_stmt* stmt, int index, size_t column, const Row& row);
    void BindMemo(sqlite3_stmt* stmt, int index, size_t memo, const Row& row);
    // Writes the column's value into its bytes of `record`; `blank` says the
    // record already holds the cleared record's bytes there.
    void ReadColumn(sqlite3_value* value, const Slot& slot, uint8_t* record, bool blank);
    void ReadDecimalNumber(sqlite3_value* value, const Slot& slot, uint8_t* record, bool blank);
    void ReadDecimalText(std::string_view text, const Slot& slot, uint8_t* record, bool blank);
    // Writes a decimal's unscaled value; zero, or a value the field cannot
    // hold, leaves the cleared record's bytes.
    void WriteUnscaled(const Slot& slot, uint8_t* record, uint64_t magnitude, bool negative);
    void ReadMemo(sqlite3_stmt* stmt, int index, size_t memo, std::vector<uint8_t>& out);
    void MarkNulls(const std::vector<size_t>& nullColumns, Row& out);
    void Blank(const Slot& slot, uint8_t* record) const;

    const SqliteSchema& m_schema;
    RecordText::CodePage m_ePage;
    std::vector<Slot> m_aSlots;  // per column
    std::vector<Gap> m_aGaps;
    // Every byte belongs to at most one column, so a row can be written
    // column by column over the last one, with no cleared copy first.
    bool m_bDisjoint = true;
    std::vector<uint8_t> m_aBlank;            // the cleared record
    std::vector<std::string> m_aScratch;      // per column
    std::vector<std::string> m_aMemoScratch;  // per memo
    std::string m_sRead;                      // a text being converted on its way in
    std::string m_sKeyText;                   // a decimal text on its way to its key form
    std::vector<size_t> m_aNullColumns;       // of the row being read
    std::vector<int32_t> m_aNullHits;         // per field
};

}  // namespace TavorenDrv
