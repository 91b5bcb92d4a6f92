/*
 * Moves rows between the engine's fixed-layout record bytes and the columns of SQLite statements.
 * The constructor works out once, per column, where its bytes lie and how they are read, and which
 * bytes no column covers. Binding goes from record, null flags and memos to parameters; reading
 * starts from the bytes of a cleared record and writes each column's value over them. Bound texts
 * are not copied: they point into the row or into the codec's scratch strings, so both must stay
 * unchanged until the statement has run. Scratch buffers and null counters are members, so one
 * codec cannot serve two threads at the same time.
 */
#include "engine/drivers/sqlite/SqliteRowCodec.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine/catalog/FieldAccess.h"
#include "engine/driver/DateText.h"
#include "engine/driver/RecordText.h"
#include "engine/drivers/sqlite/SqliteDecimalText.h"
#include "record/codecs/FieldCodecs.h"

namespace TavorenDrv {

namespace C = Tavoren::Codecs;

namespace {

// Result columns before the fields: pointer and version.
constexpr int kFirstFieldColumn = 2;

bool IsPacked(const FieldDef& f) { return f.eKind == FieldKind::PDecimal; }

// The stored form of a string field: its content without trailing blanks,
// as FieldAccess::ReadString gives it, but without a copy.
std::string_view StringContent(const FieldDef& f, const uint8_t* record) {
    const char* p = reinterpret_cast<const char*>(FieldAccess::At(f, record));
    const auto size = static_cast<size_t>(f.nSize);
    std::string_view s;
    switch (f.eKind) {
        case FieldKind::CString: {
            // A string that fills its field has no zero byte; the whole field is then its content.
            const void* z = std::memchr(p, 0, size);
            s = std::string_view(p,
                                 z ? static_cast<size_t>(static_cast<const char*>(z) - p) : size);
            break;
        }
        case FieldKind::PString:
            // The first byte holds the length. It is limited to the bytes that follow it, so a
            // length byte of 200 in a 10-byte field reads 9 characters and not past the field.
            s = std::string_view(p + 1, std::min<size_t>(static_cast<uint8_t>(p[0]), size - 1));
            break;
        default:
            s = std::string_view(p, size);
            break;
    }
    // An all-blank field ends as an empty view that still points into the record. The pointer is
    // not null, so SQLite stores an empty text and not NULL.
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

// SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the bytes must live until the
// parameter is bound again or the statement is done with.
void BindText(sqlite3_stmt* stmt, int index, std::string_view s) {
    sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
}

// A text of the codec's own that ends in a zero byte: bound so that SQLite
// knows it, which spares it a terminated copy whenever an index expression
// (a decimal or NOCASE form) reads the value.
void BindTerminated(sqlite3_stmt* stmt, int index, const std::string& s) {
    // With length -1 SQLite reads up to the terminator. A zero byte inside the text would cut it
    // short there, so such a text is bound with its length.
    const bool plain = s.find('\0') == std::string::npos;
    sqlite3_bind_text(stmt, index, s.c_str(), plain ? -1 : static_cast<int>(s.size()),
                      SQLITE_STATIC);
}

// Record text bound as UTF-8: straight from the record when it is ASCII,
// else converted into `scratch`.
void BindRecordText(sqlite3_stmt* stmt, int index, std::string_view s, RecordText::CodePage page,
                    std::string& scratch) {
    // ASCII bytes are the same in UTF-8, so no conversion or copy is needed.
    if (RecordText::IsAscii(s)) {
        BindText(stmt, index, s);
        return;
    }
    scratch.clear();
    RecordText::AppendUtf8(s, page, scratch);
    BindText(stmt, index, scratch);
}

// Exact in a double up to 10^22; decimals with a REAL column have at most 15
// places.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The unscaled value of a decimal field; unreadable digits read as zero.
C::DecimalUnscaled Unscaled(const FieldDef& f, const uint8_t* p) {
    C::DecimalUnscaled v;
    if (C::DecodeDecimalUnscaled(p, f.nSize, IsPacked(f), v) != C::DecimalStatus::Ok) {
        v = C::DecimalUnscaled{};
    }
    return v;
}

std::string_view ValueText(sqlite3_value* value) {
    // The text must be fetched before its length: this call may convert the value, and
    // sqlite3_value_bytes then counts the converted text. The view holds only until the value is
    // converted again or the statement moves on.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int n = sqlite3_value_bytes(value);
    return p == nullptr ? std::string_view() : std::string_view(p, static_cast<size_t>(n));
}

std::string_view ColumnText(sqlite3_stmt* stmt, int index) {
    return ValueText(sqlite3_column_value(stmt, index));
}

// Meaningful only for '0' to '9', so callers check with AllDigits first.
unsigned Digit(char c) { return static_cast<unsigned>(c - '0'); }

// Does not check the positions against the length; the caller must have tested the size.
bool AllDigits(std::string_view s, std::initializer_list<size_t> at) {
    for (size_t i : at) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
    }
    return true;
}

// The texts the driver writes, read without the general parsers: 'YYYY-MM-DD'
// and 'HH:MM:SS.hh'; false for any other text.
bool QuickDate(std::string_view s, uint8_t* p) {
    // The size is tested first, which keeps every index that follows inside the text.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !AllDigits(s, {0, 1, 2, 3, 5, 6, 8, 9})) {
        return false;
    }
    // The order is day, month, year: '2024-03-09' gives 9, 3, 2024.
    C::EncodeDate(p, {static_cast<int>(Digit(s[8]) * 10 + Digit(s[9])),
                      static_cast<int>(Digit(s[5]) * 10 + Digit(s[6])),
                      static_cast<int>(Digit(s[0]) * 1000 + Digit(s[1]) * 100 + Digit(s[2]) * 10 +
                                       Digit(s[3]))});
    return true;
}

bool QuickTime(std::string_view s, uint8_t* p) {
    if (s.size() != 11 || s[2] != ':' || s[5] != ':' || s[8] != '.' ||
        !AllDigits(s, {0, 1, 3, 4, 6, 7, 9, 10})) {
        return false;
    }
    // The field holds the hundredths in its first byte and the hours in its last: '13:05:09.25'
    // becomes 25, 9, 5, 13.
    p[3] = static_cast<uint8_t>(Digit(s[0]) * 10 + Digit(s[1]));
    p[2] = static_cast<uint8_t>(Digit(s[3]) * 10 + Digit(s[4]));
    p[1] = static_cast<uint8_t>(Digit(s[6]) * 10 + Digit(s[7]));
    p[0] = static_cast<uint8_t>(Digit(s[9]) * 10 + Digit(s[10]));
    return true;
}

}  // namespace

// The slots point at the schema's columns, so the schema must outlive the codec and its column
// list must not change.
SqliteRowCodec::SqliteRowCodec(const Catalog& catalog, const SqliteSchema& schema,
                               RecordText::CodePage page)
    : m_schema(schema),
      m_ePage(page),
      m_aBlank(static_cast<size_t>(catalog.RecordLength())),
      m_aScratch(schema.Columns().size()),
      m_aMemoScratch(schema.Memos().size()),
      m_aNullHits(static_cast<size_t>(catalog.FieldCount())) {
    // The cleared record supplies the bytes for null columns, for zero decimals and for the parts
    // of the record without a column.
    FieldAccess::ClearRecord(catalog, m_aBlank.data());
    std::vector<uint8_t> owned(m_aBlank.size(), 0);
    for (const SqliteColumn& c : schema.Columns()) {
        Slot slot;
        slot.pColumn = &c;
        slot.nOffset = static_cast<uint32_t>(c.field.nOffset);
        slot.nSize = static_cast<uint32_t>(c.field.nSize);
        slot.nScale = c.field.nScale;
        slot.bPacked = IsPacked(c.field);
        slot.eReader = ReaderOf(c);
        // Marks the columns SQLite returns as text, decimal texts and dates included; ReadRow
        // tests those for NULL by their text pointer.
        slot.bText = c.eKind != SqliteColumnKind::Integer && c.eKind != SqliteColumnKind::Real &&
                     c.eKind != SqliteColumnKind::DecimalInteger &&
                     c.eKind != SqliteColumnKind::DecimalReal;
        const auto& folded = schema.FoldedColumns();
        // The slot is not yet added, so m_aSlots.size() is the index of the current column.
        slot.bFolded = std::find(folded.begin(), folded.end(), m_aSlots.size()) != folded.end();
        m_aSlots.push_back(slot);
        for (uint32_t i = slot.nOffset; i < slot.nOffset + slot.nSize && i < owned.size(); ++i) {
            // A byte that a second column claims means overlapping fields. ReadRow then starts
            // each row from the whole cleared record instead of reusing the old bytes.
            m_bDisjoint = m_bDisjoint && owned[i] == 0;
            owned[i] = 1;
        }
    }
    for (uint32_t i = 0; i < owned.size(); ++i) {
        if (owned[i] != 0) {
            continue;
        }
        // Opens a new gap unless this byte directly follows the last one. With bytes 2, 3 and 5
        // free the gaps are offset 2 size 2 and offset 5 size 1.
        if (m_aGaps.empty() || m_aGaps.back().nOffset + m_aGaps.back().nSize != i) {
            m_aGaps.push_back({i, 0});
        }
        ++m_aGaps.back().nSize;
    }
}

// Folds column kind and field kind into one value, so that reading a row takes a single switch per
// column. Integer and string fields without a reader of their own go through FieldAccess.
SqliteRowCodec::Reader SqliteRowCodec::ReaderOf(const SqliteColumn& c) {
    switch (c.eKind) {
        case SqliteColumnKind::Integer:
            switch (c.field.eKind) {
                case FieldKind::Byte:
                    return Reader::Byte;
                case FieldKind::Short:
                    return Reader::Short;
                case FieldKind::UShort:
                    return Reader::UShort;
                case FieldKind::Long:
                    return Reader::Long;
                default:
                    return Reader::OtherInteger;
            }
        case SqliteColumnKind::Real:
            return Reader::Real;
        case SqliteColumnKind::DecimalInteger:
            return Reader::DecimalInteger;
        case SqliteColumnKind::DecimalReal:
            return Reader::DecimalReal;
        case SqliteColumnKind::DecimalText:
            return Reader::DecimalText;
        case SqliteColumnKind::Text:
            return c.field.eKind == FieldKind::String ? Reader::String : Reader::OtherText;
        case SqliteColumnKind::Date:
            return Reader::Date;
        case SqliteColumnKind::Time:
            return Reader::Time;
        case SqliteColumnKind::DateTime:
            return Reader::DateTime;
    }
    return Reader::OtherInteger;
}

void SqliteRowCodec::Blank(const Slot& slot, uint8_t* record) const {
    std::memcpy(record + slot.nOffset, m_aBlank.data() + slot.nOffset, slot.nSize);
}

// Owners are field numbers counted from 1. One null owner is enough, so a null group makes the
// columns it owns NULL whatever their own flags say. A flag list too short for the owner counts as
// not null.
bool SqliteRowCodec::IsNull(const SqliteColumn& c, const Row& row) const {
    for (int32_t owner : c.aOwners) {
        const auto i = static_cast<size_t>(owner) - 1;
        if (i < row.aNulls.size() && row.aNulls[i] != 0) {
            return true;
        }
    }
    return false;
}

// Binds in schema order, columns first and then memos, which the statement's parameters must
// follow. Returns the next free parameter index, so the caller can bind its own values behind.
int SqliteRowCodec::BindRow(sqlite3_stmt* stmt, int first, const Row& row, bool bMemos) {
    int index = first;
    for (size_t i = 0; i < m_aSlots.size(); ++i) {
        BindField(stmt, index++, i, row);
    }
    if (bMemos) {
        for (size_t m = 0; m < m_schema.Memos().size(); ++m) {
            BindMemo(stmt, index++, m, row);
        }
    }
    return index;
}

int SqliteRowCodec::BindChanged(sqlite3_stmt* stmt, int first, const Row& row, uint64_t changed) {
    int index = first;
    const size_t columns = m_aSlots.size();
    // Each round takes the lowest set bit and then clears it, so the statement must list its
    // columns in ascending bit order. With three columns, `changed` = 20 has bits 2 and 4: column
    // 2 is bound, then memo 4 - 3 = 1.
    for (; changed != 0; changed &= changed - 1) {
        const auto i = static_cast<size_t>(std::countr_zero(changed));
        if (i < columns) {
            BindField(stmt, index++, i, row);
        } else {
            BindMemo(stmt, index++, i - columns, row);
        }
    }
    return index;
}

bool SqliteRowCodec::ChangedColumns(const Row& before, const Row& row, bool bMemos,
                                    uint64_t& changed) const {
    const size_t columns = m_aSlots.size();
    const size_t memos = bMemos ? m_schema.Memos().size() : 0;
    // False means that no comparison is possible, not that nothing changed; the latter is true
    // with an empty mask. The mask has room for 64 columns and memos together, and memos that
    // `before` did not load cannot be compared.
    if (columns + memos > 64 || before.aRecord.size() != row.aRecord.size() ||
        (bMemos && !before.bMemosLoaded)) {
        return false;
    }
    changed = 0;
    for (size_t i = 0; i < columns; ++i) {
        if (ColumnDiffers(i, before, row)) {
            changed |= uint64_t{1} << i;
        }
    }
    for (size_t m = 0; m < memos; ++m) {
        if (MemoDiffers(m, before, row)) {
            changed |= uint64_t{1} << (columns + m);
        }
    }
    return true;
}

bool SqliteRowCodec::ColumnDiffers(size_t column, const Row& before, const Row& row) const {
    const Slot& slot = m_aSlots[column];
    const bool nullBefore = !before.aNulls.empty() && IsNull(*slot.pColumn, before);
    const bool nullNow = !row.aNulls.empty() && IsNull(*slot.pColumn, row);
    // Two nulls are equal whatever bytes the records hold, since both are stored as NULL.
    if (nullBefore || nullNow) {
        return nullBefore != nullNow;
    }
    // Compares raw bytes, so a difference behind a string's terminator also counts as a change.
    // That costs at most a needless write and loses none.
    if (std::memcmp(before.aRecord.data() + slot.nOffset, row.aRecord.data() + slot.nOffset,
                    slot.nSize) != 0) {
        return true;
    }
    // Text beyond ASCII is stored through the code page, which may have
    // changed since `before` was stored.
    return slot.pColumn->eKind == SqliteColumnKind::Text &&
           !RecordText::IsAscii(StringContent(slot.pColumn->field, row.aRecord.data()));
}

bool SqliteRowCodec::MemoDiffers(size_t memo, const Row& before, const Row& row) const {
    const std::vector<uint8_t>& was = MemoOf(before, memo);
    const std::vector<uint8_t>& is = MemoOf(row, memo);
    if (was != is) {
        return true;
    }
    // Text beyond ASCII counts as changed for the same code page reason as in ColumnDiffers; blobs
    // are stored as they are and need no such care.
    return !m_schema.Memos()[memo].bBlob &&
           !RecordText::IsAscii(
               std::string_view(reinterpret_cast<const char*>(is.data()), is.size()));
}

// A row without this memo gives an empty one. The empty vector is static because a reference to it
// is returned.
const std::vector<uint8_t>& SqliteRowCodec::MemoOf(const Row& row, size_t memo) {
    static const std::vector<uint8_t> kNone;
    return memo < row.aMemos.size() ? row.aMemos[memo] : kNone;
}

void SqliteRowCodec::BindField(sqlite3_stmt* stmt, int index, size_t column, const Row& row) {
    if (!row.aNulls.empty() && IsNull(*m_aSlots[column].pColumn, row)) {
        sqlite3_bind_null(stmt, index);
    } else {
        // Each column has its own scratch string: the parameter keeps pointing into it until the
        // statement runs, and a shared one would be overwritten by the next column.
        BindColumn(stmt, index, column, row.aRecord.data(), m_aScratch[column]);
    }
}

// Ignores null flags, which BindField and BindKeyTermOfRow settle beforehand. `scratch` may be
// what the parameter points at afterwards, so it must live as long as the binding.
void SqliteRowCodec::BindColumn(sqlite3_stmt* stmt, int index, size_t column, const uint8_t* record,
                                std::string& scratch) const {
    const SqliteColumn& c = m_schema.Columns()[column];
    const FieldDef& f = c.field;
    const uint8_t* p = FieldAccess::At(f, record);
    switch (c.eKind) {
        case SqliteColumnKind::Integer:
            sqlite3_bind_int64(stmt, index, FieldAccess::ReadInteger(f, record));
            break;
        case SqliteColumnKind::Real:
            sqlite3_bind_double(stmt, index, FieldAccess::ReadReal(f, record));
            break;
        case SqliteColumnKind::DecimalInteger: {
            // At most 18 digits: the low word alone.
            const C::DecimalUnscaled v = Unscaled(f, p);
            const auto magnitude = static_cast<int64_t>(v.low);
            sqlite3_bind_int64(stmt, index, v.negative ? -magnitude : magnitude);
            break;
        }
        case SqliteColumnKind::DecimalReal: {
            // At most 15 digits: the division rounds to the double nearest the
            // value, which reads back as it.
            const C::DecimalUnscaled v = Unscaled(f, p);
            // 12.50 with two places is held as 1250 and bound as 1250 / 100 = 12.5.
            const double magnitude = static_cast<double>(v.low) / kPowersOfTen[f.nScale];
            // A zero with a negative sign is bound as plain zero, not as -0.0.
            sqlite3_bind_double(stmt, index, v.negative && v.low != 0 ? -magnitude : magnitude);
            break;
        }
        case SqliteColumnKind::DecimalText: {
            // Unreadable digits are stored as the zero they read as.
            scratch.resize(SqliteDecimalText::kMaxText);
            // Format writes into the full-size buffer and returns the length used; the outer
            // resize then cuts the string to it.
            scratch.resize(SqliteDecimalText::Format(Unscaled(f, p), f.nScale, scratch.data()));
            BindTerminated(stmt, index, scratch);
            break;
        }
        case SqliteColumnKind::Text:
            // Index expressions read a folded column, so its text always goes through `scratch`,
            // where it ends in a zero byte; text inside the record has no such end to rely on.
            if (m_aSlots[column].bFolded) {
                const std::string_view text = StringContent(f, record);
                scratch.clear();
                RecordText::AppendUtf8(text, m_ePage, scratch);
                BindTerminated(stmt, index, scratch);
            } else {
                BindRecordText(stmt, index, StringContent(f, record), m_ePage, scratch);
            }
            break;
        case SqliteColumnKind::Date:
        case SqliteColumnKind::Time:
        case SqliteColumnKind::DateTime: {
            scratch.resize(DateText::kMaxText);
            char* text = scratch.data();
            const size_t n = c.eKind == SqliteColumnKind::Date ? DateText::FormatDate(p, text)
                             : c.eKind == SqliteColumnKind::Time
                                 ? DateText::FormatTime(p, text)
                                 : DateText::FormatDateTime(p, text);
            scratch.resize(n);
            BindTerminated(stmt, index, scratch);
            break;
        }
    }
}

// Binds a value to compare with the indexed expression of the same form, so `form` must be the one
// the statement's SQL was built with. Each parameter needs a scratch string of its own.
void SqliteRowCodec::BindKeyTerm(sqlite3_stmt* stmt, int index, size_t column, SqliteKeyForm form,
                                 const uint8_t* record, std::string& scratch) {
    const SqliteColumn& c = m_schema.Columns()[column];
    const FieldDef& f = c.field;
    switch (form) {
        case SqliteKeyForm::Value:
            // The Value form compares the column as it is stored, so the binding is the same as
            // for storing it.
            BindColumn(stmt, index, column, record, scratch);
            return;
        case SqliteKeyForm::Folded:
            scratch.clear();
            SqliteKeyForms::AppendFolded(StringContent(f, record), m_ePage, scratch);
            break;
        case SqliteKeyForm::FoldedAscii:
            scratch.clear();
            SqliteKeyForms::AppendFoldedAscii(StringContent(f, record), m_ePage, scratch);
            break;
        case SqliteKeyForm::Decimal:
            // Two buffers are needed: the decimal as the column stores it goes into m_sKeyText,
            // its key form into `scratch`. Only `scratch` is bound, so m_sKeyText is free again
            // for the next key column.
            m_sKeyText.resize(SqliteDecimalText::kMaxText);
            m_sKeyText.resize(SqliteDecimalText::Format(Unscaled(f, FieldAccess::At(f, record)),
                                                        f.nScale, m_sKeyText.data()));
            scratch.clear();
            SqliteKeyForms::AppendDecimal(m_sKeyText, scratch);
            break;
    }
    BindText(stmt, index, scratch);
}

void SqliteRowCodec::BindKeyTermOfRow(sqlite3_stmt* stmt, int index, size_t column,
                                      SqliteKeyForm form, const Row& row, std::string& scratch) {
    // The index holds ifnull(column, zero), so a null field must be looked up by the cleared
    // record's value. A bound NULL would match nothing, as = is not true for NULL.
    const bool null = !row.aNulls.empty() && IsNull(m_schema.Columns()[column], row);
    BindKeyTerm(stmt, index, column, form, null ? m_aBlank.data() : row.aRecord.data(), scratch);
}

void SqliteRowCodec::BindMemo(sqlite3_stmt* stmt, int index, size_t memo, const Row& row) {
    const std::vector<uint8_t>& bytes = MemoOf(row, memo);
    // An empty memo is stored as NULL, and NULL reads back as an empty memo, so the two cannot be
    // told apart.
    if (bytes.empty()) {
        sqlite3_bind_null(stmt, index);
    } else if (m_schema.Memos()[memo].bBlob) {
        sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    } else {
        BindRecordText(stmt, index,
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       m_ePage, m_aMemoScratch[memo]);
    }
}

// Expects the result columns in the order pointer, version, fields, memos, starting at `first`.
// Passing the same Row again reuses its buffers, so less has to be cleared.
void SqliteRowCodec::ReadRow(sqlite3_stmt* stmt, bool bMemos, Row& out, int first) {
    out.nPointer = static_cast<RecordPointer>(sqlite3_column_int64(stmt, first));
    out.nVersion = static_cast<uint64_t>(sqlite3_column_int64(stmt, first + 1));
    // A row read before has every byte a column does not write from the
    // cleared record already.
    const bool blank = !m_bDisjoint || out.aRecord.size() != m_aBlank.size();
    uint8_t* record = nullptr;
    if (blank) {
        out.aRecord.assign(m_aBlank.begin(), m_aBlank.end());
        record = out.aRecord.data();
    } else {
        record = out.aRecord.data();
        // Bytes outside the columns may have been changed since the last read, so they are reset
        // here; the rest is overwritten column by column below.
        for (const Gap& g : m_aGaps) {
            std::memcpy(record + g.nOffset, m_aBlank.data() + g.nOffset, g.nSize);
        }
    }
    m_aNullColumns.clear();
    const int fields = first + kFirstFieldColumn;
    for (size_t i = 0; i < m_aSlots.size(); ++i) {
        const Slot& slot = m_aSlots[i];
        sqlite3_value* value = sqlite3_column_value(stmt, fields + static_cast<int>(i));
        // A text column's NULL shows as a null pointer: one call less.
        const auto* text = slot.bText ? sqlite3_value_text(value) : nullptr;
        // Other columns need the type test, because SQLite reads NULL as the number 0.
        const bool null = slot.bText ? text == nullptr : sqlite3_value_type(value) == SQLITE_NULL;
        if (null) {
            m_aNullColumns.push_back(i);
            // On a freshly cleared record the field is blank already; on a reused one the last
            // row's value still stands there.
            if (!blank) {
                Blank(slot, record);
            }
        } else {
            ReadColumn(value, slot, record, blank);
        }
    }
    MarkNulls(m_aNullColumns, out);
    out.bMemosLoaded = bMemos;
    if (!bMemos) {
        // Drops memos left over from an earlier read, so that they cannot pass for this row's.
        out.aMemos.clear();
        return;
    }
    const size_t memos = m_schema.Memos().size();
    out.aMemos.resize(memos);
    for (size_t m = 0; m < memos; ++m) {
        // The memo columns follow directly behind the field columns, as in BindRow.
        ReadMemo(stmt, fields + static_cast<int>(m_aSlots.size() + m), m, out.aMemos[m]);
    }
}

// Called for values that are not NULL. `blank` says that the record was freshly cleared, which
// spares the decimal readers a second clearing.
void SqliteRowCodec::ReadColumn(sqlite3_value* value, const Slot& slot, uint8_t* record,
                                bool blank) {
    uint8_t* p = record + slot.nOffset;
    switch (slot.eReader) {
        case Reader::Byte:
            *p = static_cast<uint8_t>(sqlite3_value_int64(value));
            return;
        case Reader::Short:
            // A value outside the field's range keeps only its low 16 bits: 70000 reads as 4464.
            C::WriteInt16(p, static_cast<int16_t>(sqlite3_value_int64(value)));
            return;
        case Reader::UShort:
            C::WriteUInt16(p, static_cast<uint16_t>(sqlite3_value_int64(value)));
            return;
        case Reader::Long:
            C::WriteInt32(p, static_cast<int32_t>(sqlite3_value_int64(value)));
            return;
        case Reader::OtherInteger:
            FieldAccess::WriteInteger(slot.pColumn->field, record, sqlite3_value_int64(value));
            return;
        case Reader::Real:
            FieldAccess::WriteReal(slot.pColumn->field, record, sqlite3_value_double(value));
            return;
        // A zero keeps the cleared record's bytes, so a blank record comes back
        // byte for byte; a value that is no number or does not fit reads as
        // zero.
        case Reader::DecimalInteger: {
            const sqlite3_int64 v = sqlite3_value_int64(value);
            // The magnitude of the most negative value does not fit an int64.
            WriteUnscaled(slot, record,
                          v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), v < 0);
            return;
        }
        case Reader::DecimalReal:
            ReadDecimalNumber(value, slot, record, blank);
            return;
        case Reader::DecimalText:
            ReadDecimalText(ValueText(value), slot, record, blank);
            return;
        case Reader::String: {
            std::string_view s = ValueText(value);
            if (!RecordText::IsAscii(s)) {
                // m_sRead is shared by the text and memo readers, so its content must be copied
                // out before the next value is read.
                m_sRead.clear();
                RecordText::AppendBytes(s, m_ePage, m_sRead);
                s = m_sRead;
            }
            // What FieldAccess::WriteString does for a STRING, in place.
            const size_t n = std::min<size_t>(s.size(), slot.nSize);
            // A text too long for the field is cut and a shorter one filled up: 'AB' in five bytes
            // gets three blanks behind it.
            std::memcpy(p, s.data(), n);
            std::memset(p + n, ' ', slot.nSize - n);
            return;
        }
        case Reader::OtherText: {
            const std::string_view s = ValueText(value);
            if (RecordText::IsAscii(s)) {
                FieldAccess::WriteString(slot.pColumn->field, record, s);
            } else {
                m_sRead.clear();
                RecordText::AppendBytes(s, m_ePage, m_sRead);
                FieldAccess::WriteString(slot.pColumn->field, record, m_sRead);
            }
            return;
        }
        case Reader::Date: {
            const std::string_view s = ValueText(value);
            // QuickDate gives up before it writes anything, so the general parser starts from an
            // untouched field; QuickTime works the same way.
            if (!QuickDate(s, p)) {
                DateText::ParseDate(s, p);
            }
            return;
        }
        case Reader::Time: {
            const std::string_view s = ValueText(value);
            if (!QuickTime(s, p)) {
                DateText::ParseTime(s, p);
            }
            return;
        }
        case Reader::DateTime:
            DateText::ParseDateTime(ValueText(value), p);
            return;
    }
}

void SqliteRowCodec::WriteUnscaled(const Slot& slot, uint8_t* record, uint64_t magnitude,
                                   bool negative) {
    // Blank restores the whole field, so nothing remains of an encoding that failed because the
    // value has too many digits.
    if (magnitude == 0 ||
        C::EncodeDecimalUnscaled(record + slot.nOffset, static_cast<int>(slot.nSize), slot.bPacked,
                                 {.high = 0, .low = magnitude, .negative = negative}) !=
            C::DecimalStatus::Ok) {
        Blank(slot, record);
    }
}

void SqliteRowCodec::ReadDecimalNumber(sqlite3_value* value, const Slot& slot, uint8_t* record,
                                       bool blank) {
    const double scale = kPowersOfTen[slot.nScale];
    switch (sqlite3_value_type(value)) {
        // The integer 12 with two places becomes 1200.
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
            // A whole value comes back as an INTEGER (NUMERIC affinity). Up
            // to 15 digits the product is within a quarter of the unscaled
            // value, so rounding gives it exactly.
            const double scaled = std::round(sqlite3_value_double(value) * scale);
            const double magnitude = std::fabs(scaled);
            // The limit keeps the cast within uint64_t, where a larger value would be undefined;
            // such values and infinities become zero.
            WriteUnscaled(slot, record, magnitude < 1e18 ? static_cast<uint64_t>(magnitude) : 0,
                          scaled < 0);
            return;
        }
        default:
            // A text that another program stored.
            ReadDecimalText(ValueText(value), slot, record, blank);
    }
}

// Tries the driver's own decimal format first and leaves other spellings to the general
// conversion. Zero and numbers too long for the field both end as the cleared field.
void SqliteRowCodec::ReadDecimalText(std::string_view text, const Slot& slot, uint8_t* record,
                                     bool blank) {
    uint8_t* p = record + slot.nOffset;
    const int size = static_cast<int>(slot.nSize);
    switch (SqliteDecimalText::Write(text, slot.nScale, size, slot.bPacked, p)) {
        case SqliteDecimalText::Written::Value:
            return;
        case SqliteDecimalText::Written::Zero:
        case SqliteDecimalText::Written::TooLong:
            Blank(slot, record);
            return;
        case SqliteDecimalText::Written::Other:
            break;
    }
    if (!blank) {
        Blank(slot, record);
    }
    // Without a digit from 1 to 9 the text is zero or no number, and the field stays as cleared.
    if (text.find_first_of("123456789") != text.npos) {
        C::TextToDecimalField(p, size, slot.nScale, slot.bPacked, text);
    }
}

void SqliteRowCodec::ReadMemo(sqlite3_stmt* stmt, int index, size_t memo,
                              std::vector<uint8_t>& out) {
    if (m_schema.Memos()[memo].bBlob) {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, index));
        // SQLite returns a null pointer for NULL and for an empty blob; the range is then empty
        // and so is the memo. The blob is fetched before its size, as the size depends on that
        // call.
        out.assign(p, p + (p ? sqlite3_column_bytes(stmt, index) : 0));
        return;
    }
    const std::string_view s = ColumnText(stmt, index);
    if (RecordText::IsAscii(s)) {
        out.assign(s.begin(), s.end());
    } else {
        m_sRead.clear();
        RecordText::AppendBytes(s, m_ePage, m_sRead);
        out.assign(m_sRead.begin(), m_sRead.end());
    }
}

// A field is null when every column that carries its state is NULL; so a
// group whose members are all NULL reads back as a null group.
void SqliteRowCodec::MarkNulls(const std::vector<size_t>& nullColumns, Row& out) {
    // The list stays empty when nothing is null, which the binding methods take as a quick way
    // past the null test.
    if (nullColumns.empty()) {
        out.aNulls.clear();
        return;
    }
    // The counters are kept from row to row to save an allocation, so they must start from zero
    // each time.
    std::fill(m_aNullHits.begin(), m_aNullHits.end(), 0);
    for (size_t i : nullColumns) {
        for (int32_t owner : m_schema.Columns()[i].aOwners) {
            ++m_aNullHits[static_cast<size_t>(owner) - 1];
        }
    }
    const auto& needed = m_schema.NullColumnCounts();
    out.aNulls.assign(m_aNullHits.size(), 0);
    for (size_t k = 0; k < m_aNullHits.size(); ++k) {
        // A field is null only if all columns counted for it were NULL: with three columns and two
        // hits it is not. A count of 0 means that no column carries the field's state, and it
        // reads as not null.
        out.aNulls[k] = needed[k] > 0 && m_aNullHits[k] == needed[k] ? 1 : 0;
    }
}

}  // namespace TavorenDrv
