#include "engine/drivers/postgresql/PostgresqlSchema.h"

#include <algorithm>

#include "engine/core/EngineError.h"

namespace TavorenDrv {

namespace {

std::string LowerAscii(std::string_view name) {
    std::string s(name);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

std::string NumericType(const FieldDef& f) {
    const int digits = std::max({2 * f.nSize - 1, f.nScale, 1});
    return "numeric(" + std::to_string(digits) + "," + std::to_string(f.nScale) + ")";
}

std::string TypeOf(const SqliteColumn& c) {
    switch (c.field.eKind) {
        case FieldKind::Byte:
        case FieldKind::Short:
            return "smallint";
        case FieldKind::UShort:
        case FieldKind::Long:
            return "integer";
        case FieldKind::ULong:
            return "bigint";
        case FieldKind::SReal:
        case FieldKind::BFloat4:
            return "real";
        case FieldKind::Real:
        case FieldKind::BFloat8:
            return "double precision";
        case FieldKind::Decimal:
        case FieldKind::PDecimal:
            return NumericType(c.field);
        case FieldKind::Date:
            return "date";
        case FieldKind::Time:
            return "time without time zone";
        case FieldKind::DateTime:
            return "timestamp without time zone";
        default:
            return "text";
    }
}

std::string Describe(std::string_view name, std::string_view type) {
    return PostgresqlSchema::Quote(name) + " " + std::string(type);
}

}  // namespace

PostgresqlSchema::PostgresqlSchema(const Catalog& catalog) : m_layout(catalog) {
    const auto& columns = m_layout.Columns();
    for (const SqliteColumn& c : columns) {
        m_aNames.push_back(LowerAscii(c.sName));
        m_aTypes.push_back(TypeOf(c));
    }
    for (const SqliteMemoColumn& m : m_layout.Memos()) {
        m_aMemoNames.push_back(LowerAscii(m.sName));
    }
    m_aKeyRead.assign(columns.size(), false);
    for (const KeyDef& key : catalog.Keys()) {
        for (const KeyComponent& comp : key.aComps) {
            for (size_t i : m_layout.KeyColumnsOf(comp.nField)) {
                m_aKeyRead[i] = true;
            }
        }
    }
}

std::string PostgresqlSchema::Quote(std::string_view identifier) {
    std::string s = "\"";
    for (char c : identifier) {
        s += c;
        if (c == '"') {
            s += '"';
        }
    }
    return s + "\"";
}

std::string PostgresqlSchema::Literal(std::string_view text) {
    std::string s = "'";
    for (char c : text) {
        s += c;
        if (c == '\'') {
            s += '\'';
        }
    }
    return s + "'";
}

std::string PostgresqlSchema::SelectList(bool bMemos, std::string_view alias) const {
    const std::string q = alias.empty() ? std::string() : Quote(alias) + ".";
    std::string s =
        q + Quote(kPointerColumn) + "," + q + Quote(kVersionColumn) + "," + q + Quote(kNullsColumn);
    for (const std::string& name : m_aNames) {
        s += "," + q + Quote(name);
    }
    if (bMemos) {
        for (const std::string& name : m_aMemoNames) {
            s += "," + q + Quote(name);
        }
    }
    return s;
}

std::string PostgresqlSchema::InsertList() const {
    std::string s;
    for (const std::string& name : m_aNames) {
        s += Quote(name) + ",";
    }
    for (const std::string& name : m_aMemoNames) {
        s += Quote(name) + ",";
    }
    return s + Quote(kNullsColumn);
}

std::string PostgresqlSchema::InsertCast(size_t i) const {
    if (i < ColumnCount()) {
        return m_aTypes[i];
    }
    if (i < ColumnCount() + MemoCount()) {
        return m_layout.Memos()[i - ColumnCount()].bBlob ? "bytea" : "text";
    }
    return "text";
}

std::string PostgresqlSchema::CreateTableSql(const std::string& qualified) const {
    std::string s = "CREATE TABLE " + qualified + " (" + Quote(kPointerColumn) +
                    " integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    for (size_t i = 0; i < ColumnCount(); ++i) {
        const std::string& type = m_aTypes[i];
        s += ", " + Describe(m_aNames[i], type) + (type == "text" ? " COLLATE \"C\"" : "");
    }
    for (size_t m = 0; m < MemoCount(); ++m) {
        s += ", " + Describe(m_aMemoNames[m], m_layout.Memos()[m].bBlob ? "bytea" : "text");
    }
    return s + ", " + Quote(kVersionColumn) + " bigint NOT NULL DEFAULT 1, " + Quote(kNullsColumn) +
           " text)";
}

std::vector<PostgresqlStoredColumn> PostgresqlSchema::ExpectedColumns() const {
    std::vector<PostgresqlStoredColumn> e;
    e.push_back({std::string(kPointerColumn), "integer"});
    for (size_t i = 0; i < ColumnCount(); ++i) {
        e.push_back({m_aNames[i], m_aTypes[i]});
    }
    for (size_t m = 0; m < MemoCount(); ++m) {
        e.push_back({m_aMemoNames[m], m_layout.Memos()[m].bBlob ? "bytea" : "text"});
    }
    e.push_back({std::string(kVersionColumn), "bigint"});
    e.push_back({std::string(kNullsColumn), "text"});
    return e;
}

void PostgresqlSchema::CheckStored(const std::vector<PostgresqlStoredColumn>& stored) const {
    const std::vector<PostgresqlStoredColumn> expected = ExpectedColumns();
    const size_t n = std::min(expected.size(), stored.size());
    for (size_t i = 0; i < n; ++i) {
        const PostgresqlStoredColumn& e = expected[i];
        const PostgresqlStoredColumn& s = stored[i];
        if (e.sName != s.sName || e.sType != s.sType) {
            throw EngineError(ErrorCode::DeclarationMismatch,
                              "column " + std::to_string(i + 1) + " of the stored table is " +
                                  Describe(s.sName, s.sType) + ", the declaration stores " +
                                  Describe(e.sName, e.sType) + " there");
        }
    }
    if (expected.size() != stored.size()) {
        const bool more = stored.size() > expected.size();
        const std::string& extra = more ? stored[n].sName : expected[n].sName;
        throw EngineError(ErrorCode::DeclarationMismatch,
                          "the stored table has " + std::to_string(stored.size()) +
                              " columns, the declaration " + std::to_string(expected.size()) +
                              " (" + Quote(extra) +
                              (more ? " is not declared)" : " is not stored)"));
    }
}

}  // namespace TavorenDrv
