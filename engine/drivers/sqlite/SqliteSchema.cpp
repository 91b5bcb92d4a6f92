#include "engine/drivers/sqlite/SqliteSchema.h"

#include <algorithm>

#include "engine/core/EngineError.h"
#include "engine/drivers/sqlite/SqliteKeyForms.h"
#include "engine/drivers/sqlite/SqliteSql.h"
#include "engine/drivers/sqlite/SqliteText.h"

namespace TavorenDrv {

namespace {

bool HasColumn(FieldKind k) { return k != FieldKind::Group && k != FieldKind::Undescribed; }

SqliteColumnKind ColumnKindOf(const FieldDef& f) {
    switch (f.eKind) {
        case FieldKind::SReal:
        case FieldKind::Real:
        case FieldKind::BFloat4:
        case FieldKind::BFloat8:
            return SqliteColumnKind::Real;
        case FieldKind::Decimal:
        case FieldKind::PDecimal:
            // 2n-1 digits; INTEGER keeps up to 18 of them exactly.
            return f.nScale == 0 && 2 * f.nSize - 1 <= 18 ? SqliteColumnKind::DecimalInteger
                                                          : SqliteColumnKind::DecimalText;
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

std::string Utf8(std::string_view latin1) {
    std::string out;
    SqliteText::AppendUtf8(latin1, out);
    return out;
}

std::string Describe(std::string_view name, std::string_view type) {
    return SqliteSql::QuoteIdentifier(name) + " " + std::string(type);
}

}  // namespace

std::string_view SqliteColumn::SqlType() const {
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

std::string SqliteColumn::ZeroLiteral() const {
    switch (eKind) {
        case SqliteColumnKind::Integer:
        case SqliteColumnKind::DecimalInteger:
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
        m_aChildren[static_cast<size_t>(f.nParent)].push_back(f.nNumber);
    }
    for (int32_t number : m_aChildren[0]) {
        AddField(catalog, *catalog.Field(number), 0, {}, {}, true);
    }
    for (const SqliteColumn& c : m_aColumns) {
        for (int32_t owner : c.aOwners) {
            ++m_aNullColumns[static_cast<size_t>(owner) - 1];
        }
    }
    for (const MemoDef& m : catalog.Memos()) {
        m_aMemos.push_back({UniqueName(Utf8(m.BareLabel()), m.nNumber, 'M'), m.IsBlob()});
    }
    for (const KeyDef& key : catalog.Keys()) {
        if (!key.IsNoCase()) {
            continue;
        }
        for (const KeyComponent& comp : key.aComps) {
            for (size_t i : KeyColumnsOf(comp.nField)) {
                if (m_aColumns[i].eKind == SqliteColumnKind::Text &&
                    std::find(m_aFolded.begin(), m_aFolded.end(), i) == m_aFolded.end()) {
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
    const std::string value =
        "ifnull(" + SqliteSql::QuoteIdentifier(c.sName) + "," + c.ZeroLiteral() + ")";
    return SqliteSql::QuoteIdentifier(FoldHelperName(column)) + " TEXT GENERATED ALWAYS AS (" +
           SqliteKeyForms::FoldHelperSql(value) + ") VIRTUAL";
}

void SqliteSchema::AddField(const Catalog& catalog, const FieldDef& f, int32_t delta,
                            const std::string& suffix, std::vector<int32_t> owners, bool first) {
    owners.insert(owners.begin(), f.nNumber);
    for (int32_t e = 0; e < f.nElements; ++e) {
        const std::string elementSuffix =
            f.nElements > 1 ? suffix + "_" + std::to_string(e + 1) : suffix;
        const int32_t offset = delta + e * f.nSize;
        const bool firstElement = first && e == 0;
        if (f.IsGroup()) {
            for (int32_t member : m_aChildren[static_cast<size_t>(f.nNumber)]) {
                AddField(catalog, *catalog.Field(member), offset, elementSuffix, owners,
                         firstElement);
            }
        } else if (HasColumn(f.eKind)) {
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
    const std::string tag = std::string(1, fallback) + std::to_string(number);
    if (name.empty()) {
        name = tag;
    }
    auto taken = [this](const std::string& n) {
        return m_taken.count(SqliteSql::FoldName(n)) != 0;
    };
    const std::string tagged = name + "_" + tag;
    std::string candidate = taken(name) ? tagged : name;
    for (int n = 2; taken(candidate); ++n) {
        candidate = tagged;
        candidate += "_" + std::to_string(n);
    }
    m_taken.insert(SqliteSql::FoldName(candidate));
    return candidate;
}

std::vector<size_t> SqliteSchema::KeyColumnsOf(int32_t number) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < m_aColumns.size(); ++i) {
        const SqliteColumn& c = m_aColumns[i];
        if (c.bFirstElement &&
            std::find(c.aOwners.begin(), c.aOwners.end(), number) != c.aOwners.end()) {
            out.push_back(i);
        }
    }
    return out;
}

std::string SqliteSchema::SelectList(bool bMemos, std::string_view table) const {
    const std::string q = table.empty() ? std::string() : SqliteSql::QuoteIdentifier(table) + ".";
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
    std::string s = "CREATE TABLE " + SqliteSql::QuoteIdentifier(table) + " (" +
                    Describe(SqliteSql::kPointerColumn, "INTEGER") + " PRIMARY KEY AUTOINCREMENT";
    for (const SqliteColumn& c : m_aColumns) {
        s += ", " + Describe(c.sName, c.SqlType());
    }
    for (const SqliteMemoColumn& m : m_aMemos) {
        s += ", " + Describe(m.sName, m.bBlob ? "BLOB" : "TEXT");
    }
    s += ", " + Describe(SqliteSql::kVersionColumn, "INTEGER") + " NOT NULL DEFAULT 1";
    for (size_t i : m_aFolded) {
        s += ", " + FoldHelperDefinition(i);
    }
    return s + ")";
}

std::vector<SqliteSchema::Expected> SqliteSchema::ExpectedColumns() const {
    std::vector<Expected> e;
    e.push_back({std::string(SqliteSql::kPointerColumn), "INTEGER"});
    for (const SqliteColumn& c : m_aColumns) {
        e.push_back({c.sName, c.SqlType()});
    }
    for (const SqliteMemoColumn& m : m_aMemos) {
        e.push_back({m.sName, m.bBlob ? "BLOB" : "TEXT"});
    }
    e.push_back({std::string(SqliteSql::kVersionColumn), "INTEGER"});
    return e;
}

std::vector<SqliteStoredColumn> SqliteSchema::DeclaredColumns() const {
    std::vector<SqliteStoredColumn> columns;
    for (const Expected& e : ExpectedColumns()) {
        columns.push_back({e.sName, std::string(e.sType)});
    }
    return columns;
}

void SqliteSchema::CheckStored(const std::vector<SqliteStoredColumn>& stored) const {
    const std::vector<Expected> expected = ExpectedColumns();
    const size_t n = std::min(expected.size(), stored.size());
    for (size_t i = 0; i < n; ++i) {
        const Expected& e = expected[i];
        const SqliteStoredColumn& s = stored[i];
        if (!SqliteSql::SameName(e.sName, s.sName) || !SqliteSql::SameName(e.sType, s.sType)) {
            throw EngineError(ErrorCode::DeclarationMismatch,
                              "column " + std::to_string(i + 1) + " of the stored table is " +
                                  Describe(s.sName, s.sType) + ", the declaration stores " +
                                  Describe(e.sName, e.sType) + " there");
        }
    }
    if (expected.size() != stored.size()) {
        const bool more = stored.size() > expected.size();
        const auto& extra = more ? stored[n].sName : expected[n].sName;
        throw EngineError(ErrorCode::DeclarationMismatch,
                          "the stored table has " + std::to_string(stored.size()) +
                              " columns, the declaration " + std::to_string(expected.size()) +
                              " (" + SqliteSql::QuoteIdentifier(extra) +
                              (more ? " is not declared)" : " is not stored)"));
    }
}

}  // namespace TavorenDrv
