#include "engine/drivers/postgresql/PostgresqlRowCodec.h"

#include <endian.h>
#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "engine/catalog/FieldAccess.h"
#include "engine/core/Calendar.h"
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
    // Room for the field's longest text (three UTF-8 bytes a character at
    // most): a parameter's storage grows once, not whenever a longer value
    // comes along, so that reads and writes allocate nothing once warm.
    constexpr size_t kLongestUtf8Char = 3;
    out.reserve(out.size() + kLongestUtf8Char * static_cast<size_t>(f.nSize));
    PostgresqlText::AppendUtf8(s, out);
}

template <typename T>
void AppendNumber(T v, std::string& out) {
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

// A binary integer column (smallint, integer, bigint: 2, 4 or 8 bytes, most
// significant first).
int64_t BinaryInteger(std::string_view bytes) {
    switch (bytes.size()) {
        case sizeof(int16_t): {
            uint16_t v = 0;
            std::memcpy(&v, bytes.data(), sizeof v);
            return static_cast<int16_t>(be16toh(v));
        }
        case sizeof(int32_t): {
            uint32_t v = 0;
            std::memcpy(&v, bytes.data(), sizeof v);
            return static_cast<int32_t>(be32toh(v));
        }
        case sizeof(int64_t): {
            uint64_t v = 0;
            std::memcpy(&v, bytes.data(), sizeof v);
            return static_cast<int64_t>(be64toh(v));
        }
        default: {
            uint64_t v = 0;
            for (const char c : bytes) {
                v = (v << 8) | static_cast<uint8_t>(c);
            }
            const auto shift = static_cast<unsigned>(64 - 8 * bytes.size()) % 64;
            return static_cast<int64_t>(v << shift) >> shift;
        }
    }
}

// The base-10000 digit at `at` of a binary numeric.
uint64_t NumericDigit(std::string_view bytes, size_t at) {
    return (static_cast<uint64_t>(static_cast<uint8_t>(bytes[at])) << 8) |
           static_cast<uint8_t>(bytes[at + 1]);
}

// real (4 bytes) or double precision (8 bytes), IEEE 754.
double BinaryReal(std::string_view bytes) {
    const uint64_t bits = static_cast<uint64_t>(BinaryInteger(bytes));
    if (bytes.size() == sizeof(float)) {
        return std::bit_cast<float>(static_cast<uint32_t>(bits));
    }
    return std::bit_cast<double>(bits);
}

constexpr int64_t kMicrosPerDay = 86400LL * 1000000;
constexpr int64_t kMicrosPerHundredth = 10000;
// The server counts days from 1 January 2000, which is serial 730120.
constexpr int32_t kSerialOf2000 = 730120;

// The date `days` after 1 January 2000 into a DATE field; false (the field
// left zero) for a date the field cannot hold (before year 1, after year
// 65535, infinity).
bool ReadDate(int64_t days, uint8_t* date) {
    const int64_t serial = days + kSerialOf2000;
    if (serial < 1 || serial > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    const Calendar::Ymd ymd = Calendar::FromSerial(static_cast<int32_t>(serial));
    if (ymd.year > 0xFFFF) {
        return false;
    }
    Tavoren::Codecs::EncodeDate(date, {ymd.day, ymd.month, ymd.year});
    return true;
}

// Microseconds since midnight into a TIME field, cut to hundredths.
void ReadTime(int64_t micros, uint8_t* time) {
    Tavoren::Codecs::EncodeTime(time, static_cast<int32_t>(micros / kMicrosPerHundredth));
}

// A binary numeric: digit count, weight (the power of 10000 of the first
// digit), sign, display scale, then the base-10000 digits. `f`'s column is
// numeric(p, s) at the field's scale, so the value has no more places than
// the field. Zero, NaN and infinities leave the cleared field as it is.
// The value of a binary numeric's digits, A = d0 d1 ... in base 10000, is
// scaled by 10^k, k = 4 * (weight - ndigits + 1) + scale, to give the
// unscaled value. It fits 64 bits with room to spare when A has at most four
// groups and the result at most 18 digits.
int UnscaledExponent(int ndigits, int weight, int scale) {
    return 4 * (weight - ndigits + 1) + scale;
}

bool UnscaledFits(int ndigits, int weight, int scale) {
    constexpr int kMaxGroups = 4;
    constexpr int kMaxDigits = 18;
    return ndigits <= kMaxGroups &&
           4 * ndigits + UnscaledExponent(ndigits, weight, scale) <= kMaxDigits;
}

uint64_t Unscaled(std::string_view digits, int ndigits, int weight, int scale) {
    uint64_t a = 0;
    for (int i = 0; i < ndigits; ++i) {
        a = a * 10000 + NumericDigit(digits, 2 * static_cast<size_t>(i));
    }
    const int k = UnscaledExponent(ndigits, weight, scale);
    if (k < -4 * ndigits) {
        return 0;  // every digit lies below the field's last place
    }
    // Places below the field's are zero (the column holds no more), so the
    // division is exact; UnscaledFits keeps k within the low word's powers.
    return k >= 0 ? a * Tavoren::Codecs::kPowersOfTen[static_cast<size_t>(k)]
                  : a / Tavoren::Codecs::kPowersOfTen[static_cast<size_t>(-k)];
}

void ReadNumeric(std::string_view bytes, const FieldDef& f, uint8_t* p) {
    constexpr uint16_t kPositive = 0x0000;
    constexpr uint16_t kNegative = 0x4000;
    constexpr size_t kHeader = 8;
    // 31 digits and the places of a field, with room for the groups'
    // leading and trailing zeros.
    constexpr size_t kMaxDigits = 80;
    if (bytes.size() < kHeader) {
        return;
    }
    const auto ndigits = static_cast<int>(BinaryInteger(bytes.substr(0, 2)));
    const auto weight = static_cast<int>(BinaryInteger(bytes.substr(2, 2)));
    const auto sign = static_cast<uint16_t>(BinaryInteger(bytes.substr(4, 2)));
    if (ndigits <= 0 || (sign != kPositive && sign != kNegative) ||
        bytes.size() < kHeader + 2 * static_cast<size_t>(ndigits)) {
        return;
    }
    const int scale = f.nScale;
    const bool packed = f.eKind == FieldKind::PDecimal;
    const bool negative = sign == kNegative;
    if (UnscaledFits(ndigits, weight, scale)) {
        // The common case, without text: the unscaled value in 64 bits.
        Tavoren::Codecs::DecimalUnscaled v;
        v.low = Unscaled(bytes.substr(kHeader), ndigits, weight, scale);
        v.negative = negative;
        if (Tavoren::Codecs::EncodeDecimalUnscaled(p, f.nSize, packed, v) !=
            Tavoren::Codecs::DecimalStatus::Ok) {
            throw EngineError(ErrorCode::InvalidArgument,
                              "the stored number does not fit field " + f.sLabel);
        }
        return;
    }
    // The digit string of the unscaled value: every group from the first
    // (or from the units when the value is below 1) down to the field's
    // last place.
    const int lastGroup = -((scale + 3) / 4);  // the group holding the last place
    const int firstGroup = std::max(weight, 0);
    const size_t length = static_cast<size_t>(firstGroup - lastGroup + 1) * 4;
    if (length > kMaxDigits) {
        throw EngineError(ErrorCode::InvalidArgument,
                          "a stored number does not fit field " + f.sLabel);
    }
    char digits[kMaxDigits];
    size_t n = 0;
    for (int g = firstGroup; g >= lastGroup; --g) {
        const int i = weight - g;
        int v = i >= 0 && i < ndigits
                    ? static_cast<int>(NumericDigit(bytes, kHeader + 2 * static_cast<size_t>(i)))
                    : 0;
        for (int d = 3; d >= 0; --d) {
            digits[n + static_cast<size_t>(d)] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        n += 4;
    }
    // Places below the field's are zero: the column holds no more.
    n -= static_cast<size_t>(-lastGroup * 4 - scale);
    std::string_view text(digits, n);
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
    const auto status = packed ? Tavoren::Codecs::EncodePackedDecimal(p, f.nSize, text, negative)
                               : Tavoren::Codecs::EncodeDecimal(p, f.nSize, text, negative);
    if (status != Tavoren::Codecs::DecimalStatus::Ok) {
        throw EngineError(ErrorCode::InvalidArgument,
                          "the stored number does not fit field " + f.sLabel);
    }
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
                                     const uint8_t* record) {
    std::string& text = params.Storage(i);
    if (folded) {
        const FieldDef& f = m_schema.Columns()[column].field;
        // Folded in the codec's own buffer, whose room stays for the next key.
        m_sFolded.assign(StringContent(f, record));
        for (char& c : m_sFolded) {
            c = static_cast<char>(Text::Upper(static_cast<unsigned char>(c)));
        }
        text.clear();
        AppendText(f, m_sFolded, text);
    } else {
        ColumnText(column, record, text);
    }
    params.SetStored(i);
}

void PostgresqlRowCodec::BindKeyTermOfRow(PostgresqlParams& params, size_t i, size_t column,
                                          bool folded, const Row& row) {
    const bool null = IsNull(m_schema.Columns()[column], row);
    BindKeyTerm(params, i, column, folded, null ? m_aBlank.data() : row.aRecord.data());
}

void PostgresqlRowCodec::ReadRow(const PostgresqlResult& result, int row, int first, bool bMemos,
                                 Row& out) {
    // Rows come in binary form: Text() is a column's raw bytes.
    out.nPointer = static_cast<RecordPointer>(BinaryInteger(result.Text(row, first)));
    out.nVersion = static_cast<uint64_t>(BinaryInteger(result.Text(row, first + 1)));
    out.aNulls.clear();
    if (!result.IsNull(row, first + 2)) {
        for (char c : result.Text(row, first + 2)) {
            out.aNulls.push_back(c == '1' ? 1 : 0);
        }
    }
    out.aRecord.assign(m_aBlank.begin(), m_aBlank.end());
    const int fields = first + kFirstFieldColumn;
    const size_t columns = m_schema.ColumnCount();
    // Straight from libpq: this loop is the scan's inner loop. Only a NULL
    // or an empty text has no bytes, and only the text needs telling apart.
    const pg_result* r = result.Get();
    for (size_t k = 0; k < columns; ++k) {
        const int at = fields + static_cast<int>(k);
        const int length = PQgetlength(r, row, at);
        if (length > 0 || (m_schema.Columns()[k].eKind == PostgresqlColumnKind::Text &&
                           PQgetisnull(r, row, at) == 0)) {
            ReadColumn({PQgetvalue(r, row, at), static_cast<size_t>(length)}, k,
                       out.aRecord.data());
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

void PostgresqlRowCodec::ReadColumn(std::string_view bytes, size_t column, uint8_t* record) {
    const PostgresqlColumn& c = m_schema.Columns()[column];
    const FieldDef& f = c.field;
    uint8_t* p = FieldAccess::At(f, record);
    switch (c.eKind) {
        case PostgresqlColumnKind::Integer:
            FieldAccess::WriteInteger(f, record, BinaryInteger(bytes));
            return;
        case PostgresqlColumnKind::Real:
            FieldAccess::WriteReal(f, record, BinaryReal(bytes));
            return;
        case PostgresqlColumnKind::Decimal:
            ReadNumeric(bytes, f, p);
            return;
        case PostgresqlColumnKind::Text:
            if (RecordText::IsAscii(bytes)) {
                FieldAccess::WriteString(f, record, bytes);
                return;
            }
            m_sRead.clear();
            PostgresqlText::AppendRecordText(bytes, m_sRead);
            FieldAccess::WriteString(f, record, m_sRead);
            return;
        case PostgresqlColumnKind::Date:
            ReadDate(BinaryInteger(bytes), p);
            return;
        case PostgresqlColumnKind::Time:
            ReadTime(BinaryInteger(bytes), p);
            return;
        case PostgresqlColumnKind::DateTime: {
            const int64_t micros = BinaryInteger(bytes);
            if (micros == std::numeric_limits<int64_t>::min()) {
                return;  // no date
            }
            // Whole days from the epoch, and the moment within the day.
            const int64_t day = micros / kMicrosPerDay - (micros % kMicrosPerDay < 0 ? 1 : 0);
            const bool dated = micros != std::numeric_limits<int64_t>::max() &&
                               day > std::numeric_limits<int32_t>::min() &&
                               day < std::numeric_limits<int32_t>::max();
            if (dated && ReadDate(day, p)) {
                ReadTime(micros - day * kMicrosPerDay, p + 4);
            }
            return;
        }
    }
}

void PostgresqlRowCodec::ReadMemo(std::string_view bytes, size_t memo,
                                  std::vector<uint8_t>& out) const {
    if (m_schema.Memos()[memo].bBlob) {
        out.assign(bytes.begin(), bytes.end());
        return;
    }
    std::string text;
    PostgresqlText::AppendRecordText(bytes, text);
    out.assign(text.begin(), text.end());
}

}  // namespace TavorenDrv
