#include "engine/drivers/sqlite/SqliteRowCodec.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine/catalog/FieldAccess.h"
#include "engine/drivers/sqlite/SqliteDateText.h"
#include "engine/drivers/sqlite/SqliteText.h"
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
            const void* z = std::memchr(p, 0, size);
            s = std::string_view(p,
                                 z ? static_cast<size_t>(static_cast<const char*>(z) - p) : size);
            break;
        }
        case FieldKind::PString:
            s = std::string_view(p + 1, std::min<size_t>(static_cast<uint8_t>(p[0]), size - 1));
            break;
        default:
            s = std::string_view(p, size);
            break;
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

void BindText(sqlite3_stmt* stmt, int index, std::string_view s) {
    sqlite3_bind_text(stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
}

// Single-byte text bound as UTF-8: straight from the record when it is
// ASCII, else converted into `scratch`.
void BindLatin1(sqlite3_stmt* stmt, int index, std::string_view s, std::string& scratch) {
    if (SqliteText::IsAscii(s)) {
        BindText(stmt, index, s);
        return;
    }
    scratch.clear();
    SqliteText::AppendUtf8(s, scratch);
    BindText(stmt, index, scratch);
}

int64_t DecimalAsInteger(const FieldDef& f, const uint8_t* p, std::string& digits) {
    bool negative = false;
    const C::DecimalStatus st = IsPacked(f) ? C::DecodePackedDecimal(p, f.nSize, digits, negative)
                                            : C::DecodeDecimal(p, f.nSize, digits, negative);
    int64_t v = 0;
    if (st == C::DecimalStatus::Ok) {
        std::from_chars(digits.data(), digits.data() + digits.size(), v);
    }
    return negative ? -v : v;
}

void IntegerToDecimal(const FieldDef& f, uint8_t* p, int64_t v) {
    char digits[24];
    const bool negative = v < 0;
    // The magnitude of the most negative value does not fit an int64.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    auto r = std::to_chars(digits, digits + sizeof digits, magnitude);
    const std::string_view text(digits, static_cast<size_t>(r.ptr - digits));
    if (IsPacked(f)) {
        C::EncodePackedDecimal(p, f.nSize, text, negative);
    } else {
        C::EncodeDecimal(p, f.nSize, text, negative);
    }
}

std::string_view ColumnText(sqlite3_stmt* stmt, int index) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    const int n = sqlite3_column_bytes(stmt, index);
    return p == nullptr ? std::string_view() : std::string_view(p, static_cast<size_t>(n));
}

}  // namespace

SqliteRowCodec::SqliteRowCodec(const Catalog& catalog, const SqliteSchema& schema)
    : m_schema(schema),
      m_aBlank(static_cast<size_t>(catalog.RecordLength())),
      m_aScratch(schema.Columns().size()),
      m_aMemoScratch(schema.Memos().size()),
      m_aNullHits(static_cast<size_t>(catalog.FieldCount())) {
    FieldAccess::ClearRecord(catalog, m_aBlank.data());
}

bool SqliteRowCodec::IsNull(const SqliteColumn& c, const Row& row) const {
    for (int32_t owner : c.aOwners) {
        const auto i = static_cast<size_t>(owner) - 1;
        if (i < row.aNulls.size() && row.aNulls[i] != 0) {
            return true;
        }
    }
    return false;
}

int SqliteRowCodec::BindRow(sqlite3_stmt* stmt, int first, const Row& row, bool bMemos) {
    const auto& columns = m_schema.Columns();
    int index = first;
    for (size_t i = 0; i < columns.size(); ++i, ++index) {
        if (!row.aNulls.empty() && IsNull(columns[i], row)) {
            sqlite3_bind_null(stmt, index);
        } else {
            BindColumn(stmt, index, i, row.aRecord.data(), m_aScratch[i]);
        }
    }
    if (bMemos) {
        for (size_t m = 0; m < m_schema.Memos().size(); ++m, ++index) {
            static const std::vector<uint8_t> kNone;
            BindMemo(stmt, index, m, m < row.aMemos.size() ? row.aMemos[m] : kNone);
        }
    }
    return index;
}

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
        case SqliteColumnKind::DecimalInteger:
            sqlite3_bind_int64(stmt, index, DecimalAsInteger(f, p, scratch));
            break;
        case SqliteColumnKind::DecimalText:
            if (!C::DecimalFieldToText(p, f.nSize, f.nScale, IsPacked(f), scratch)) {
                // Unreadable digits are stored as the zero they read as.
                scratch =
                    f.nScale > 0 ? "0." + std::string(static_cast<size_t>(f.nScale), '0') : "0";
            }
            BindText(stmt, index, scratch);
            break;
        case SqliteColumnKind::Text:
            BindLatin1(stmt, index, StringContent(f, record), scratch);
            break;
        case SqliteColumnKind::Date:
        case SqliteColumnKind::Time:
        case SqliteColumnKind::DateTime: {
            char text[SqliteDateText::kMaxText];
            const size_t n = c.eKind == SqliteColumnKind::Date ? SqliteDateText::FormatDate(p, text)
                             : c.eKind == SqliteColumnKind::Time
                                 ? SqliteDateText::FormatTime(p, text)
                                 : SqliteDateText::FormatDateTime(p, text);
            scratch.assign(text, n);
            BindText(stmt, index, scratch);
            break;
        }
    }
}

void SqliteRowCodec::BindKeyTerm(sqlite3_stmt* stmt, int index, size_t column, SqliteKeyForm form,
                                 const uint8_t* record, std::string& scratch) {
    const SqliteColumn& c = m_schema.Columns()[column];
    const FieldDef& f = c.field;
    switch (form) {
        case SqliteKeyForm::Value:
            BindColumn(stmt, index, column, record, scratch);
            return;
        case SqliteKeyForm::Folded:
            scratch.clear();
            SqliteKeyForms::AppendFolded(StringContent(f, record), scratch);
            break;
        case SqliteKeyForm::FoldedAscii:
            scratch.clear();
            SqliteKeyForms::AppendFoldedAscii(StringContent(f, record), scratch);
            break;
        case SqliteKeyForm::Decimal:
            if (!C::DecimalFieldToText(FieldAccess::At(f, record), f.nSize, f.nScale, IsPacked(f),
                                       m_sKeyText)) {
                m_sKeyText = "0";
            }
            scratch.clear();
            SqliteKeyForms::AppendDecimal(m_sKeyText, scratch);
            break;
    }
    BindText(stmt, index, scratch);
}

void SqliteRowCodec::BindKeyTermOfRow(sqlite3_stmt* stmt, int index, size_t column,
                                      SqliteKeyForm form, const Row& row, std::string& scratch) {
    const bool null = !row.aNulls.empty() && IsNull(m_schema.Columns()[column], row);
    BindKeyTerm(stmt, index, column, form, null ? m_aBlank.data() : row.aRecord.data(), scratch);
}

void SqliteRowCodec::BindMemo(sqlite3_stmt* stmt, int index, size_t memo,
                              const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        sqlite3_bind_null(stmt, index);
    } else if (m_schema.Memos()[memo].bBlob) {
        sqlite3_bind_blob(stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    } else {
        BindLatin1(stmt, index,
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                   m_aMemoScratch[memo]);
    }
}

void SqliteRowCodec::ReadRow(sqlite3_stmt* stmt, bool bMemos, Row& out, int first) {
    out.nPointer = static_cast<RecordPointer>(sqlite3_column_int64(stmt, first));
    out.nVersion = static_cast<uint64_t>(sqlite3_column_int64(stmt, first + 1));
    out.aRecord.assign(m_aBlank.begin(), m_aBlank.end());
    m_aNullColumns.clear();
    const auto& columns = m_schema.Columns();
    const int fields = first + kFirstFieldColumn;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int index = fields + static_cast<int>(i);
        if (sqlite3_column_type(stmt, index) == SQLITE_NULL) {
            m_aNullColumns.push_back(i);
        } else {
            ReadColumn(stmt, index, columns[i], out.aRecord.data());
        }
    }
    MarkNulls(m_aNullColumns, out);
    out.bMemosLoaded = bMemos;
    if (!bMemos) {
        out.aMemos.clear();
        return;
    }
    const size_t memos = m_schema.Memos().size();
    out.aMemos.resize(memos);
    for (size_t m = 0; m < memos; ++m) {
        ReadMemo(stmt, fields + static_cast<int>(columns.size() + m), m, out.aMemos[m]);
    }
}

void SqliteRowCodec::ReadColumn(sqlite3_stmt* stmt, int index, const SqliteColumn& c,
                                uint8_t* record) {
    const FieldDef& f = c.field;
    uint8_t* p = FieldAccess::At(f, record);
    switch (c.eKind) {
        case SqliteColumnKind::Integer:
            FieldAccess::WriteInteger(f, record, sqlite3_column_int64(stmt, index));
            break;
        case SqliteColumnKind::Real:
            FieldAccess::WriteReal(f, record, sqlite3_column_double(stmt, index));
            break;
        // A zero keeps the cleared record's bytes, so a blank record comes back
        // byte for byte; a text that is no number or does not fit reads as zero.
        case SqliteColumnKind::DecimalInteger:
            if (const int64_t v = sqlite3_column_int64(stmt, index); v != 0) {
                IntegerToDecimal(f, p, v);
            }
            break;
        case SqliteColumnKind::DecimalText:
            if (const std::string_view text = ColumnText(stmt, index);
                text.find_first_of("123456789") != text.npos) {
                C::TextToDecimalField(p, f.nSize, f.nScale, IsPacked(f), text);
            }
            break;
        case SqliteColumnKind::Text: {
            const std::string_view s = ColumnText(stmt, index);
            if (SqliteText::IsAscii(s)) {
                FieldAccess::WriteString(f, record, s);
            } else {
                m_sRead.clear();
                SqliteText::AppendLatin1(s, m_sRead);
                FieldAccess::WriteString(f, record, m_sRead);
            }
            break;
        }
        case SqliteColumnKind::Date:
            SqliteDateText::ParseDate(ColumnText(stmt, index), p);
            break;
        case SqliteColumnKind::Time:
            SqliteDateText::ParseTime(ColumnText(stmt, index), p);
            break;
        case SqliteColumnKind::DateTime:
            SqliteDateText::ParseDateTime(ColumnText(stmt, index), p);
            break;
    }
}

void SqliteRowCodec::ReadMemo(sqlite3_stmt* stmt, int index, size_t memo,
                              std::vector<uint8_t>& out) {
    if (m_schema.Memos()[memo].bBlob) {
        const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, index));
        out.assign(p, p + (p ? sqlite3_column_bytes(stmt, index) : 0));
        return;
    }
    const std::string_view s = ColumnText(stmt, index);
    if (SqliteText::IsAscii(s)) {
        out.assign(s.begin(), s.end());
    } else {
        m_sRead.clear();
        SqliteText::AppendLatin1(s, m_sRead);
        out.assign(m_sRead.begin(), m_sRead.end());
    }
}

// A field is null when every column that carries its state is NULL; so a
// group whose members are all NULL reads back as a null group.
void SqliteRowCodec::MarkNulls(const std::vector<size_t>& nullColumns, Row& out) {
    if (nullColumns.empty()) {
        out.aNulls.clear();
        return;
    }
    std::fill(m_aNullHits.begin(), m_aNullHits.end(), 0);
    for (size_t i : nullColumns) {
        for (int32_t owner : m_schema.Columns()[i].aOwners) {
            ++m_aNullHits[static_cast<size_t>(owner) - 1];
        }
    }
    const auto& needed = m_schema.NullColumnCounts();
    out.aNulls.assign(m_aNullHits.size(), 0);
    for (size_t k = 0; k < m_aNullHits.size(); ++k) {
        out.aNulls[k] = needed[k] > 0 && m_aNullHits[k] == needed[k] ? 1 : 0;
    }
}

}  // namespace TavorenDrv
