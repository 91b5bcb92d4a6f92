/*
 * Turns a catalog's record layout into the columns of an SQLite table and judges whether a stored
 * table still matches them. The constructor flattens the field tree into m_aColumns, then names
 * the memos, then picks the text columns that need a helper for NOCASE keys. The const methods
 * build SQL text and column lists from these three lists, and CheckStored holds a stored table's
 * columns against the same ones. Columns are matched by position, so the order fields, then memos,
 * must stay the same in each of them.
 */
#include "engine/drivers/sqlite/SqliteSchema.h"

#include <algorithm>

#include "engine/core/EngineError.h"
#include "engine/driver/RecordText.h"
#include "engine/drivers/sqlite/SqliteColumnType.h"
#include "engine/drivers/sqlite/SqliteKeyForms.h"
#include "engine/drivers/sqlite/SqliteSql.h"

namespace TavorenDrv {

namespace {

// A group is stored through its members' columns; undescribed bytes get no column.
bool HasColumn(FieldKind k) { return k != FieldKind::Group && k != FieldKind::Undescribed; }

// Two digits a byte, less the half byte that holds the sign: 5 bytes give 9 digits.
int32_t Digits(const FieldDef& f) { return 2 * f.nSize - 1; }

// What the field holds of a text: a CSTRING keeps a byte for its end, a
// PSTRING for its length.
int32_t Characters(const FieldDef& f) {
    // A length byte counts no further than 255, so a PSTRING of 300 bytes still holds 255
    // characters; a CSTRING of 20 bytes holds 19.
    switch (f.eKind) {
        case FieldKind::CString:
            return std::max(f.nSize - 1, 0);
        case FieldKind::PString:
            return std::clamp(f.nSize - 1, 0, 255);
        default:
            return f.nSize;
    }
}

SqliteColumnKind ColumnKindOf(const FieldDef& f) {
    switch (f.eKind) {
        case FieldKind::SReal:
        case FieldKind::Real:
        case FieldKind::BFloat4:
        case FieldKind::BFloat8:
            return SqliteColumnKind::Real;
        case FieldKind::Decimal:
        case FieldKind::PDecimal:
            // 2n-1 digits; INTEGER keeps up to 18 of them exactly, and REAL
            // every decimal of up to 15 digits.
            if (f.nScale == 0 && Digits(f) <= 18) {
                return SqliteColumnKind::DecimalInteger;
            }
            // With places, 8 bytes (15 digits) still go to REAL, while 9 bytes (17 digits) become
            // text. Without places, 9 bytes are still an INTEGER and 10 bytes (19 digits) become
            // text.
            return Digits(f) <= 15 ? SqliteColumnKind::DecimalReal : SqliteColumnKind::DecimalText;
        case FieldKind::String:
        case FieldKind::CString:
        case FieldKind::PString:
            return SqliteColumnKind::Text;
        case FieldKind::Date:
            return SqliteColumnKind::Date;
        case FieldKind::Time:
            return SqliteColumnKind::Time;
        case FieldKind::DateTime:
            return SqliteColumnKind::DateTime;
        default:
            return SqliteColumnKind::Integer;
    }
}

// Labels are read as ISO 8859-1 whatever the code page of the record's text: the byte E9 becomes
// C3 A9.
std::string Utf8(std::string_view latin1) {
    std::string out;
    RecordText::AppendUtf8(latin1, RecordText::CodePage::Iso8859_1, out);
    return out;
}

std::string Describe(std::string_view name, std::string_view type) {
    return SqliteSql::QuoteIdentifier(name) + " " + std::string(type);
}

}  // namespace

// SQLite derives a column's affinity from words in the type name: DECIMAL gives NUMERIC, so values
// are kept as numbers, while the TEXT in DECIMAL_TEXT and the CHAR in VARCHAR keep them as text.
// The sizes do not limit what SQLite stores; they are there for CheckStored to compare.
std::string SqliteColumn::SqlType() const {
    const std::string sizes =
        "(" + std::to_string(Digits(field)) + "," + std::to_string(field.nScale) + ")";
    switch (eKind) {
        case SqliteColumnKind::DecimalInteger:
        case SqliteColumnKind::DecimalReal:
            return "DECIMAL" + sizes;
        case SqliteColumnKind::DecimalText:
            return "DECIMAL_TEXT" + sizes;
        case SqliteColumnKind::Text:
            return "VARCHAR(" + std::to_string(Characters(field)) + ")";
        default:
            return std::string(LegacySqlType());
    }
}

// The plain types CheckStored also accepts. A decimal with places falls to the default here and is
// TEXT, even where SqlType declares a numeric DECIMAL.
std::string_view SqliteColumn::LegacySqlType() const {
    switch (eKind) {
        case SqliteColumnKind::Integer:
        case SqliteColumnKind::DecimalInteger:
            return "INTEGER";
        case SqliteColumnKind::Real:
            return "REAL";
        default:
            return "TEXT";
    }
}

// The literal that stands in for NULL in the fold helper's expression. It has to equal the blank
// value the codec binds for a null field, or key lookups would miss those rows.
std::string SqliteColumn::ZeroLiteral() const {
    switch (eKind) {
        case SqliteColumnKind::Integer:
        case SqliteColumnKind::DecimalInteger:
        case SqliteColumnKind::DecimalReal:
            return "0";
        case SqliteColumnKind::Real:
            return "0.0";
        case SqliteColumnKind::DecimalText:
            // Without places: a declaration with more places reads the same
            // key indexes.
            return "'0'";
        case SqliteColumnKind::Time:
            return SqliteSql::QuoteLiteral("00:00:00.00");
        default:
            return "''";
    }
}

SqliteSchema::SqliteSchema(const Catalog& catalog)
    : m_aNullColumns(static_cast<size_t>(catalog.FieldCount()), 0),
      m_aChildren(static_cast<size_t>(catalog.FieldCount()) + 1),
      m_taken{SqliteSql::FoldName(SqliteSql::kPointerColumn),
              SqliteSql::FoldName(SqliteSql::kVersionColumn)} {
    for (const FieldDef& f : catalog.Fields()) {
        // Field numbers start at 1, so slot 0 collects the fields outside any group; hence the one
        // extra slot in m_aChildren.
        m_aChildren[static_cast<size_t>(f.nParent)].push_back(f.nNumber);
    }
    for (int32_t number : m_aChildren[0]) {
        AddField(catalog, *catalog.Field(number), 0, {}, {}, true);
    }
    for (const SqliteColumn& c : m_aColumns) {
        for (int32_t owner : c.aOwners) {
            // Counts the columns that belong to each field, groups included: a group of 2 elements
            // with 3 plain members gets 6, each member 2.
            ++m_aNullColumns[static_cast<size_t>(owner) - 1];
        }
    }
    for (const MemoDef& m : catalog.Memos()) {
        // Memos are named after all fields, so on a clash the field keeps the plain name and the
        // memo gets the tagged one.
        m_aMemos.push_back({UniqueName(Utf8(m.BareLabel()), m.nNumber, 'M'), m.IsBlob()});
    }
    for (const KeyDef& key : catalog.Keys()) {
        if (!key.IsNoCase()) {
            continue;
        }
        for (const KeyComponent& comp : key.aComps) {
            // A key component may be a group, which brings in several columns; only the text ones
            // need folding.
            for (size_t i : KeyColumnsOf(comp.nField)) {
                if (m_aColumns[i].eKind == SqliteColumnKind::Text &&
                    std::find(m_aFolded.begin(), m_aFolded.end(), i) == m_aFolded.end()) {
                    // A column used by several NOCASE keys is entered once, since each entry
                    // becomes a column definition in CreateTableSql.
                    m_aFolded.push_back(i);
                }
            }
        }
    }
}

std::string SqliteSchema::FoldHelperName(size_t column) const {
    return "_" + m_aColumns[column].sName + "_nocase";
}

std::string SqliteSchema::FoldHelperDefinition(size_t column) const {
    const SqliteColumn& c = m_aColumns[column];
    // NULL is folded as the column's zero literal, so a null field and a blank one get the same
    // key value.
    const std::string value =
        "ifnull(" + SqliteSql::QuoteIdentifier(c.sName) + "," + c.ZeroLiteral() + ")";
    // VIRTUAL computes the value when it is read, so the helper takes no room in the table's rows.
    return SqliteSql::QuoteIdentifier(FoldHelperName(column)) + " TEXT GENERATED ALWAYS AS (" +
           SqliteKeyForms::FoldHelperSql(value) + ") VIRTUAL";
}

// Walks one field and, for a group, its members once per element. `delta` is the distance of the
// enclosing group elements from their first ones, and `suffix` holds their element numbers. With a
// group of 10-byte elements, a member at offset 4 lands at 4 in the first element and at 14, with
// suffix _2, in the second.
void SqliteSchema::AddField(const Catalog& catalog, const FieldDef& f, int32_t delta,
                            const std::string& suffix, std::vector<int32_t> owners, bool first) {
    // Puts the field's own number first and the enclosing groups after it, innermost to outermost.
    owners.insert(owners.begin(), f.nNumber);
    for (int32_t e = 0; e < f.nElements; ++e) {
        const std::string elementSuffix =
            f.nElements > 1 ? suffix + "_" + std::to_string(e + 1) : suffix;
        const int32_t offset = delta + e * f.nSize;
        // True only when this element and those of all enclosing groups are the first; one later
        // element on the way down clears it for everything below.
        const bool firstElement = first && e == 0;
        if (f.IsGroup()) {
            for (int32_t member : m_aChildren[static_cast<size_t>(f.nNumber)]) {
                AddField(catalog, *catalog.Field(member), offset, elementSuffix, owners,
                         firstElement);
            }
        } else if (HasColumn(f.eKind)) {
            // An unlabelled field passes an empty name without its suffix, and UniqueName then
            // makes one from the field number.
            std::string name =
                f.sLabel.empty() ? std::string() : Utf8(f.BareLabel()) + elementSuffix;
            AddColumn(f, f.nOffset + offset, std::move(name), owners, firstElement);
        }
    }
}

void SqliteSchema::AddColumn(const FieldDef& f, int32_t offset, std::string name,
                             std::vector<int32_t> owners, bool first) {
    SqliteColumn c;
    c.eKind = ColumnKindOf(f);
    c.field = f;
    // The copy describes this single element at its final place in the record, so users of the
    // column need no dimensions or group offsets.
    c.field.nOffset = offset;
    c.field.nElements = 1;
    c.field.aDims.clear();
    c.aOwners = std::move(owners);
    c.bFirstElement = first;
    c.sName = UniqueName(std::move(name), f.nNumber, 'F');
    m_aColumns.push_back(std::move(c));
}

// Labels may repeat across groups or be missing; a column name must not.
std::string SqliteSchema::UniqueName(std::string name, int32_t number, char fallback) {
    // The tag is built from the field or memo number: a second "Name" at field 7 becomes Name_F7,
    // and if that is taken too, Name_F7_2. An unlabelled field 7 is F7.
    const std::string tag = std::string(1, fallback) + std::to_string(number);
    if (name.empty()) {
        name = tag;
    }
    auto taken = [this](const std::string& n) {
        // Compares folded names, because SQLite treats column names that differ only in ASCII case
        // as the same.
        return m_taken.count(SqliteSql::FoldName(n)) != 0;
    };
    const std::string tagged = name + "_" + tag;
    std::string candidate = taken(name) ? tagged : name;
    for (int n = 2; taken(candidate); ++n) {
        candidate = tagged;
        candidate += "_" + std::to_string(n);
    }
    // The constructor seeds m_taken with the pointer and version names, so a label equal to one of
    // them gets a tag as well.
    m_taken.insert(SqliteSql::FoldName(candidate));
    return candidate;
}

std::vector<size_t> SqliteSchema::KeyColumnsOf(int32_t number) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < m_aColumns.size(); ++i) {
        const SqliteColumn& c = m_aColumns[i];
        // Keys use just the first element of an array. Searching the owners makes a group's number
        // yield the columns of all its members, in record order.
        if (c.bFirstElement &&
            std::find(c.aOwners.begin(), c.aOwners.end(), number) != c.aOwners.end()) {
            out.push_back(i);
        }
    }
    return out;
}

std::string SqliteSchema::SelectList(bool bMemos, std::string_view table) const {
    const std::string q = table.empty() ? std::string() : SqliteSql::QuoteIdentifier(table) + ".";
    // The version comes second here but last in the table and in ColumnList, so the two lists
    // cannot be swapped. SqliteRowCodec::ReadRow depends on this order.
    std::string s = q + SqliteSql::QuoteIdentifier(SqliteSql::kPointerColumn) + "," + q +
                    SqliteSql::QuoteIdentifier(SqliteSql::kVersionColumn);
    for (const SqliteColumn& c : m_aColumns) {
        s += "," + q + SqliteSql::QuoteIdentifier(c.sName);
    }
    if (bMemos) {
        for (const SqliteMemoColumn& m : m_aMemos) {
            s += "," + q + SqliteSql::QuoteIdentifier(m.sName);
        }
    }
    return s;
}

// Gives the first element's column for an array, and -1 for a group, an undescribed field or an
// unknown number.
int SqliteSchema::ColumnOfField(int32_t number) const {
    for (size_t i = 0; i < m_aColumns.size(); ++i) {
        const SqliteColumn& c = m_aColumns[i];
        if (c.bFirstElement && c.field.nNumber == number) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string SqliteSchema::CreateTableSql(std::string_view table) const {
    // The pointer's type must be exactly INTEGER for SQLite to make it the rowid, and
    // AUTOINCREMENT keeps it from giving a deleted row's number to a new one.
    std::string s = "CREATE TABLE " + SqliteSql::QuoteIdentifier(table) + " (" +
                    Describe(SqliteSql::kPointerColumn, "INTEGER") + " PRIMARY KEY AUTOINCREMENT";
    for (const SqliteColumn& c : m_aColumns) {
        s += ", " + Describe(c.sName, c.SqlType());
    }
    for (const SqliteMemoColumn& m : m_aMemos) {
        s += ", " + Describe(m.sName, m.bBlob ? "BLOB" : "TEXT");
    }
    s += ", " + Describe(SqliteSql::kVersionColumn, "INTEGER") + " NOT NULL DEFAULT 1";
    // The helpers follow the version column and are left out of ExpectedColumns and ColumnList,
    // since a generated column cannot be written to.
    for (size_t i : m_aFolded) {
        s += ", " + FoldHelperDefinition(i);
    }
    return s + ")";
}

// Lists fields, then memos, without the pointer and version columns, so entry i here is entry i +
// 1 of a full stored list.
std::vector<SqliteSchema::Expected> SqliteSchema::ExpectedColumns() const {
    std::vector<Expected> e;
    for (const SqliteColumn& c : m_aColumns) {
        e.push_back({c.sName, c.SqlType(), c.LegacySqlType()});
    }
    for (const SqliteMemoColumn& m : m_aMemos) {
        const std::string_view type = m.bBlob ? "BLOB" : "TEXT";
        e.push_back({m.sName, std::string(type), type});
    }
    return e;
}

// The list a newly created table should show, in the layout CheckStored takes: pointer first,
// version last.
std::vector<SqliteStoredColumn> SqliteSchema::DeclaredColumns() const {
    std::vector<SqliteStoredColumn> columns{{std::string(SqliteSql::kPointerColumn), "INTEGER"}};
    for (const Expected& e : ExpectedColumns()) {
        columns.push_back({e.sName, e.sType});
    }
    columns.push_back({std::string(SqliteSql::kVersionColumn), "INTEGER"});
    return columns;
}

std::string SqliteSchema::ColumnList() const {
    std::string s = SqliteSql::QuoteIdentifier(SqliteSql::kPointerColumn);
    for (const Expected& e : ExpectedColumns()) {
        s += "," + SqliteSql::QuoteIdentifier(e.sName);
    }
    return s + "," + SqliteSql::QuoteIdentifier(SqliteSql::kVersionColumn);
}

// Matches ColumnList position by position, so rows can be copied from an old table into a new one.
// `stored` must have passed CheckStored, as it is indexed here without a length check.
std::string SqliteSchema::ConvertedColumnList(const std::vector<SqliteStoredColumn>& stored) const {
    std::string s = SqliteSql::QuoteIdentifier(SqliteSql::kPointerColumn);
    const std::vector<Expected> expected = ExpectedColumns();
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string column = SqliteSql::QuoteIdentifier(expected[i].sName);
        const SqliteColumnType from = SqliteColumnType::Parse(stored[i + 1].sType);
        if (from.eFamily == SqliteColumnType::Family::Decimal &&
            SqliteColumnType::Parse(expected[i].sType).eFamily ==
                SqliteColumnType::Family::DecimalText) {
            // A number going into a text column is written with the stored type's places, so 12.5
            // from DECIMAL(15,2) becomes '12.50'. The typeof test lets NULLs and values already
            // held as text through unchanged.
            s += ",CASE WHEN typeof(" + column + ") IN ('integer','real') THEN printf('%." +
                 std::to_string(from.nSecond) + "f'," + column + ") ELSE " + column + " END";
        } else {
            s += "," + column;
        }
    }
    return s + "," + SqliteSql::QuoteIdentifier(SqliteSql::kVersionColumn);
}

// Returns Current when every type matches SqlType and Rebuild when the types differ but the values
// fit; anything else throws. Names are checked before types and the column count last, so a
// renamed column is reported by its name rather than as a wrong count.
SqliteStoredForm SqliteSchema::CheckStored(const std::vector<SqliteStoredColumn>& all) const {
    // The pointer and version columns are the driver's own; a table without
    // them was not made by it, and no error text names them.
    const auto internal = [](const SqliteStoredColumn& c, std::string_view name) {
        return SqliteSql::SameName(c.sName, name) && SqliteSql::SameName(c.sType, "INTEGER");
    };
    // The version column must be the last entry, so the caller has to leave out the generated
    // helpers that follow it in the table.
    if (all.size() < 2 || !internal(all.front(), SqliteSql::kPointerColumn) ||
        !internal(all.back(), SqliteSql::kVersionColumn)) {
        throw EngineError(ErrorCode::DeclarationMismatch,
                          "the stored table was not made by this driver");
    }
    const std::vector<SqliteStoredColumn> stored(all.begin() + 1, all.end() - 1);
    const std::vector<Expected> expected = ExpectedColumns();
    const size_t n = std::min(expected.size(), stored.size());
    bool legacy = true;
    for (size_t i = 0; i < n; ++i) {
        if (!SqliteSql::SameName(expected[i].sName, stored[i].sName)) {
            throw EngineError(ErrorCode::DeclarationMismatch,
                              "column " + std::to_string(i + 1) + " of the stored table is " +
                                  SqliteSql::QuoteIdentifier(stored[i].sName) +
                                  ", the declaration's is " +
                                  SqliteSql::QuoteIdentifier(expected[i].sName));
        }
        // Stays true only while every compared column has its plain type; a single sized type
        // makes the whole table count as not legacy.
        legacy = legacy && SqliteSql::SameName(expected[i].sLegacyType, stored[i].sType);
    }
    bool current = true;
    // Plain types carry no sizes to compare, so a legacy table skips the fit check.
    for (size_t i = 0; i < n && !legacy; ++i) {
        const Expected& e = expected[i];
        const SqliteStoredColumn& s = stored[i];
        if (const std::optional<std::string> narrower = SqliteColumnType::Narrower(
                SqliteColumnType::Parse(e.sType), SqliteColumnType::Parse(s.sType))) {
            throw EngineError(ErrorCode::DeclarationMismatch,
                              "the stored column " + Describe(s.sName, s.sType) +
                                  " does not fit the declaration's " + Describe(e.sName, e.sType) +
                                  " (" + *narrower + ")");
        }
    }
    // Also runs for a legacy table: one with only INTEGER and REAL fields that SqlType declares
    // the same way is Current, not Rebuild.
    for (size_t i = 0; i < n; ++i) {
        current = current && SqliteSql::SameName(expected[i].sType, stored[i].sType);
    }
    if (expected.size() != stored.size()) {
        const bool more = stored.size() > expected.size();
        // The first n names agree by now, so entry n of the longer list is the first one without a
        // partner: with 3 declared and 4 stored, stored[3] is named.
        const auto& extra = more ? stored[n].sName : expected[n].sName;
        throw EngineError(ErrorCode::DeclarationMismatch,
                          "the stored table has " + std::to_string(stored.size()) +
                              " columns of fields and memos, the declaration " +
                              std::to_string(expected.size()) + " (" +
                              SqliteSql::QuoteIdentifier(extra) +
                              (more ? " is not declared)" : " is not stored)"));
    }
    return current ? SqliteStoredForm::Current : SqliteStoredForm::Rebuild;
}

}  // namespace TavorenDrv
