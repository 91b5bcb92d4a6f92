#include "engine/drivers/postgresql/PostgresqlRowCodec.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/catalog/FieldAccess.h"
#include "engine/core/EngineError.h"
#include "engine/core/Text.h"
#include "engine/driver/DateText.h"
#include "engine/drivers/postgresql/PostgresqlText.h"

namespace TavorenDrv {

namespace {

// Result columns before the fields: pointer, version, null map.
constexpr int kFirstFieldColumn = 3;

// What a date or date-time without a date is stored as: it sorts before
// every date, as zero does.
constexpr std::string_view kNoDate = "-infinity";

// A string field's content without trailing blanks.
std::string_view StringContent(const FieldDef& f, const uint8_t* record) {
    const char* p = reinterpret_cast<const char*>(FieldAccess::At(f, record));
    const auto size = static_cast<size_t>(f.nSize);
    std::string_view s(p, size);
    if (f.eKind == FieldKind::CString) {
        s = s.substr(0, s.find('\0'));
    } else if (f.eKind == FieldKind::PString) {
        s = std::string_view(p + 1, std::min<size_t>(static_cast<uint8_t>(p[0]), size - 1));
    }
    return Text::TrimRight(s);
}

// A text column cannot hold a zero byte; storing the text cut short would
// lose what follows it.
void AppendText(const FieldDef& f, std::string_view s, std::string& out) {
    if (s.find('\0') != std::string_view::npos) {
        throw EngineError(
            ErrorCode::InvalidArgument,
            "field " + f.sLabel + " holds a zero byte, which a text column cannot store");
    }
    PostgresqlText::AppendUtf8(s, out);
}

template <typename T>
void AppendNumber(T v, std::string& out) {
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
}

}  // namespace

PostgresqlRowCodec::PostgresqlRowCodec(const Catalog& catalog, const PostgresqlSchema& schema)
    : m_schema(schema), m_aBlank(static_cast<size_t>(catalog.RecordLength())) {
    FieldAccess::ClearRecord(catalog, m_aBlank.data());
}

bool PostgresqlRowCodec::IsNull(const PostgresqlColumn& c, const Row& row) const {
    if (row.aNulls.empty()) {
        return false;
    }
    return std::any_of(c.aOwners.begin(), c.aOwners.end(), [&](int32_t owner) {
        const auto i = static_cast<size_t>(owner) - 1;
        return i < row.aNulls.size() && row.aNulls[i] != 0;
    });
}

void PostgresqlRowCodec::ColumnText(size_t column, const uint8_t* record, std::string& out) const {
    const PostgresqlColumn& c = m_schema.Columns()[column];
    const FieldDef& f = c.field;
    const uint8_t* p = FieldAccess::At(f, record);
    out.clear();
    switch (c.eKind) {
        case PostgresqlColumnKind::Integer:
            AppendNumber(FieldAccess::ReadInteger(f, record), out);
            return;
        case PostgresqlColumnKind::Real:
            AppendNumber(FieldAccess::ReadReal(f, record), out);
            return;
        case PostgresqlColumnKind::Decimal:
            // Unreadable digits are stored as the zero they read as.
            out = FieldAccess::ReadDecimal(f, record);
            return;
        case PostgresqlColumnKind::Text:
            AppendText(f, StringContent(f, record), out);
            return;
        case PostgresqlColumnKind::Date:
        case PostgresqlColumnKind::Time:
        case PostgresqlColumnKind::DateTime: {
            out.resize(DateText::kMaxText);
            const size_t n =
                c.eKind == PostgresqlColumnKind::Date   ? DateText::FormatDate(p, out.data())
                : c.eKind == PostgresqlColumnKind::Time ? DateText::FormatTime(p, out.data())
                                                        : DateText::FormatDateTime(p, out.data());
            out.resize(n);
            if (n == 0 || out.compare(0, 4, "0000") == 0) {
                out.assign(kNoDate);
            }
            return;
        }
    }
}

size_t PostgresqlRowCodec::BindRow(PostgresqlParams& params, size_t first, const Row& row,
                                   bool bMemos) {
    const auto& columns = m_schema.Columns();
    size_t i = first;
    for (size_t k = 0; k < columns.size(); ++k, ++i) {
        const bool null = IsNull(columns[k], row);
        if (null && !m_schema.KeyRead(k)) {
            params.SetNull(i);
            continue;
        }
        ColumnText(k, null ? m_aBlank.data() : row.aRecord.data(), params.Storage(i));
        params.SetStored(i);
    }
    if (bMemos) {
        const auto& memos = m_schema.Memos();
        for (size_t m = 0; m < memos.size(); ++m, ++i) {
            static const std::vector<uint8_t> kNone;
            const std::vector<uint8_t>& bytes = m < row.aMemos.size() ? row.aMemos[m] : kNone;
            if (bytes.empty()) {
                params.SetNull(i);
            } else if (memos[m].bBlob) {
                params.SetBinary(i, bytes.data(), bytes.size());
            } else {
                std::string& text = params.Storage(i);
                text.clear();
                const std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                if (s.find('\0') != std::string_view::npos) {
                    throw EngineError(ErrorCode::InvalidArgument,
                                      "a MEMO holds a zero byte, which a text column cannot store");
                }
                PostgresqlText::AppendUtf8(s, text);
                params.SetStored(i);
            }
        }
    }
    if (std::find(row.aNulls.begin(), row.aNulls.end(), 1) == row.aNulls.end()) {
        params.SetNull(i);
    } else {
        std::string& map = params.Storage(i);
        map.clear();
        for (uint8_t n : row.aNulls) {
            map += n != 0 ? '1' : '0';
        }
        params.SetStored(i);
    }
    return i + 1;
}

void PostgresqlRowCodec::BindKeyTerm(PostgresqlParams& params, size_t i, size_t column, bool folded,
                                     const uint8_t* record) const {
    std::string& text = params.Storage(i);
    if (folded) {
        const FieldDef& f = m_schema.Columns()[column].field;
        const std::string upper = Text::Upper(StringContent(f, record));
        text.clear();
        AppendText(f, upper, text);
    } else {
        ColumnText(column, record, text);
    }
    params.SetStored(i);
}

void PostgresqlRowCodec::BindKeyTermOfRow(PostgresqlParams& params, size_t i, size_t column,
                                          bool folded, const Row& row) const {
    const bool null = IsNull(m_schema.Columns()[column], row);
    BindKeyTerm(params, i, column, folded, null ? m_aBlank.data() : row.aRecord.data());
}

void PostgresqlRowCodec::ReadRow(const PostgresqlResult& result, int row, int first, bool bMemos,
                                 Row& out) {
    out.nPointer = static_cast<RecordPointer>(result.Integer(row, first));
    out.nVersion = static_cast<uint64_t>(result.Integer(row, first + 1));
    out.aNulls.clear();
    if (!result.IsNull(row, first + 2)) {
        for (char c : result.Text(row, first + 2)) {
            out.aNulls.push_back(c == '1' ? 1 : 0);
        }
    }
    out.aRecord.assign(m_aBlank.begin(), m_aBlank.end());
    const int fields = first + kFirstFieldColumn;
    const size_t columns = m_schema.ColumnCount();
    for (size_t k = 0; k < columns; ++k) {
        const int at = fields + static_cast<int>(k);
        if (!result.IsNull(row, at)) {
            ReadColumn(result.Text(row, at), k, out.aRecord.data());
        }
    }
    out.bMemosLoaded = bMemos;
    if (!bMemos) {
        out.aMemos.clear();
        return;
    }
    out.aMemos.resize(m_schema.MemoCount());
    for (size_t m = 0; m < m_schema.MemoCount(); ++m) {
        const int at = fields + static_cast<int>(columns + m);
        if (result.IsNull(row, at)) {
            out.aMemos[m].clear();
        } else {
            ReadMemo(result.Text(row, at), m, out.aMemos[m]);
        }
    }
}

void PostgresqlRowCodec::ReadColumn(std::string_view text, size_t column, uint8_t* record) {
    const PostgresqlColumn& c = m_schema.Columns()[column];
    const FieldDef& f = c.field;
    uint8_t* p = FieldAccess::At(f, record);
    switch (c.eKind) {
        case PostgresqlColumnKind::Integer: {
            int64_t v = 0;
            std::from_chars(text.data(), text.data() + text.size(), v);
            FieldAccess::WriteInteger(f, record, v);
            return;
        }
        case PostgresqlColumnKind::Real: {
            double v = 0;
            std::from_chars(text.data(), text.data() + text.size(), v);
            FieldAccess::WriteReal(f, record, v);
            return;
        }
        case PostgresqlColumnKind::Decimal:
            // A zero keeps the cleared record's bytes, so a blank record comes
            // back byte for byte; the column's numeric(p, s) holds no more
            // than the field does.
            if (text.find_first_of("123456789") != std::string_view::npos) {
                FieldAccess::WriteDecimal(f, record, text);
            }
            return;
        case PostgresqlColumnKind::Text:
            m_sRead.clear();
            PostgresqlText::AppendRecordText(text, m_sRead);
            FieldAccess::WriteString(f, record, m_sRead);
            return;
        case PostgresqlColumnKind::Date:
            if (text != kNoDate) {
                DateText::ParseDate(text, p);
            }
            return;
        case PostgresqlColumnKind::Time:
            DateText::ParseTime(text, p);
            return;
        case PostgresqlColumnKind::DateTime:
            if (text != kNoDate) {
                DateText::ParseDateTime(text, p);
            }
            return;
    }
}

void PostgresqlRowCodec::ReadMemo(std::string_view text, size_t memo,
                                  std::vector<uint8_t>& out) const {
    out.clear();
    if (m_schema.Memos()[memo].bBlob) {
        // bytea in hex: \x followed by two digits a byte.
        for (size_t i = 2; i + 1 < text.size(); i += 2) {
            out.push_back(static_cast<uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
        }
        return;
    }
    std::string bytes;
    PostgresqlText::AppendRecordText(text, bytes);
    out.assign(bytes.begin(), bytes.end());
}

}  // namespace TavorenDrv
