/*
 * Turns a catalog's record layout into the columns and memos of a PostgreSQL table and writes the
 * SQL text that depends on them. The constructor works out names, types and flags once; the const
 * methods then only walk the two lists it filled. Three orders follow from those lists: reads put
 * pointer, version and null map first, inserts put the null map last and leave out pointer and
 * version, and the table itself ends with version and null map. PostgresqlRowCodec binds and reads
 * by position, so a change to the read or insert order must be made there too.
 */
#include "engine/drivers/postgresql/PostgresqlSchema.h"

#include <algorithm>

#include "engine/core/EngineError.h"
#include "engine/driver/RecordColumns.h"
#include "engine/drivers/postgresql/PostgresqlText.h"

namespace TavorenDrv {

namespace {

// Changes only the bytes A to Z, whatever the locale. The bytes of a multi-byte UTF-8 character
// are all 0x80 or above, so they pass through intact.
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
    // Packed decimals hold two digits a byte less the sign's half byte: 4 bytes with 2 places give
    // numeric(7,2). The precision is raised to the scale where that is larger, so 1 byte with 3
    // places gives numeric(3,3).
    const int digits = std::max({2 * f.nSize - 1, f.nScale, 1});
    return "numeric(" + std::to_string(digits) + "," + std::to_string(f.nScale) + ")";
}

// CheckStored compares these spellings character for character, so an alias such as int4 would
// create the same column but no longer match the type name read back.
std::string TypeOf(const FieldDef& f) {
    switch (f.eKind) {
        case FieldKind::Byte:
        case FieldKind::Short:
            return "smallint";
        // An unsigned 16-bit value reaches 65535, beyond smallint's 32767, hence the next wider
        // type; ULONG goes to bigint for the same reason.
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
            return NumericType(f);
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

// Picks the conversion PostgresqlRowCodec applies to the column, so it has to agree with the SQL
// type TypeOf gives the same field.
PostgresqlColumnKind KindOf(const FieldDef& f) {
    switch (f.eKind) {
        case FieldKind::SReal:
        case FieldKind::Real:
        case FieldKind::BFloat4:
        case FieldKind::BFloat8:
            return PostgresqlColumnKind::Real;
        case FieldKind::Decimal:
        case FieldKind::PDecimal:
            return PostgresqlColumnKind::Decimal;
        case FieldKind::Date:
            return PostgresqlColumnKind::Date;
        case FieldKind::Time:
            return PostgresqlColumnKind::Time;
        case FieldKind::DateTime:
            return PostgresqlColumnKind::DateTime;
        default:
            return f.IsString() ? PostgresqlColumnKind::Text : PostgresqlColumnKind::Integer;
    }
}

// A name as the server keeps it: lower-case ASCII letters, UTF-8.
std::string StoredName(std::string_view recordName) {
    std::string utf8;
    PostgresqlText::AppendNameUtf8(recordName, utf8);
    // Quote keeps the case of a name, and the server folds only unquoted ones, so the folding has
    // to happen here.
    return LowerAscii(utf8);
}

std::string Describe(std::string_view name, std::string_view type) {
    return PostgresqlSchema::Quote(name) + " " + std::string(type);
}

}  // namespace

PostgresqlSchema::PostgresqlSchema(const Catalog& catalog) {
    const RecordColumns layout(catalog);
    for (const RecordColumn& rc : layout.Columns()) {
        PostgresqlColumn c;
        c.sName = StoredName(rc.sName);
        c.sType = TypeOf(rc.field);
        c.eKind = KindOf(rc.field);
        c.field = rc.field;
        c.aOwners = rc.aOwners;
        // Later elements of the field or of a group array around it lie
        // beyond the field's own (first) offset.
        const FieldDef* declared = catalog.Field(rc.field.nNumber);
        // For three 4-byte elements declared at offset 10, the columns lie at 10, 14 and 18, and
        // only the one at 10 is a first element.
        c.bFirstElement = declared != nullptr && declared->nOffset == rc.field.nOffset;
        m_aColumns.push_back(std::move(c));
    }
    // Needs the finished column list, which KeyColumnsOf searches. A component that names a group
    // marks the first elements of its members.
    for (const KeyDef& key : catalog.Keys()) {
        for (const KeyComponent& comp : key.aComps) {
            for (size_t i : KeyColumnsOf(comp.nField)) {
                m_aColumns[i].bKeyRead = true;
            }
        }
    }
    for (const MemoDef& m : catalog.Memos()) {
        std::string name = StoredName(m.BareLabel());
        const auto taken = [&](const std::string& n) {
            return std::any_of(m_aColumns.begin(), m_aColumns.end(),
                               [&](const PostgresqlColumn& c) { return c.sName == n; }) ||
                   std::any_of(m_aMemos.begin(), m_aMemos.end(),
                               [&](const PostgresqlMemo& o) { return o.sName == n; });
        };
        // Fields have their names by now, so the memo gives way: memo number 3 called notes
        // becomes notes_memo3 beside a field notes.
        if (name.empty() || taken(name)) {
            name += "_memo" + std::to_string(m.nNumber);
        }
        m_aMemos.push_back({std::move(name), m.IsBlob()});
    }
}

std::vector<size_t> PostgresqlSchema::KeyColumnsOf(int32_t number) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < m_aColumns.size(); ++i) {
        const PostgresqlColumn& c = m_aColumns[i];
        // The owners include the enclosing groups, so one search serves a field's number and a
        // group's alike.
        if (c.bFirstElement &&
            std::find(c.aOwners.begin(), c.aOwners.end(), number) != c.aOwners.end()) {
            out.push_back(i);
        }
    }
    return out;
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
    // The fixed columns come before the fields, so leaving out the memos at the end shifts no
    // other position.
    std::string s =
        q + Quote(kPointerColumn) + "," + q + Quote(kVersionColumn) + "," + q + Quote(kNullsColumn);
    for (const PostgresqlColumn& c : m_aColumns) {
        s += "," + q + Quote(c.sName);
    }
    if (bMemos) {
        for (const PostgresqlMemo& m : m_aMemos) {
            s += "," + q + Quote(m.sName);
        }
    }
    return s;
}

// The pointer is absent because the server rejects a plain insert into a GENERATED ALWAYS
// identity; the version is absent so that it starts at its default of 1.
std::string PostgresqlSchema::InsertList() const {
    std::string s;
    for (const PostgresqlColumn& c : m_aColumns) {
        s += Quote(c.sName) + ",";
    }
    for (const PostgresqlMemo& m : m_aMemos) {
        s += Quote(m.sName) + ",";
    }
    return s + Quote(kNullsColumn);
}

// Counts from 0: with three fields and one memo, 0 to 2 are fields, 3 is the memo and 4 the null
// map.
std::string PostgresqlSchema::InsertCast(size_t i) const {
    if (i < ColumnCount()) {
        return m_aColumns[i].sType;
    }
    if (i < ColumnCount() + MemoCount()) {
        return m_aMemos[i - ColumnCount()].bBlob ? "bytea" : "text";
    }
    return "text";
}

// The table name goes in as given, so the caller must have quoted it.
std::string PostgresqlSchema::CreateTableSql(const std::string& qualified) const {
    std::string s = "CREATE TABLE " + qualified + " (" + Quote(kPointerColumn) +
                    " integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    for (const PostgresqlColumn& c : m_aColumns) {
        // The C collation compares text byte by byte, independent of the database's locale. Only
        // text columns take the clause, since numbers and dates have no collation.
        s += ", " + Describe(c.sName, c.sType) + (c.sType == "text" ? " COLLATE \"C\"" : "");
    }
    for (const PostgresqlMemo& m : m_aMemos) {
        s += ", " + Describe(m.sName, m.bBlob ? "bytea" : "text");
    }
    return s + ", " + Quote(kVersionColumn) + " bigint NOT NULL DEFAULT 1, " + Quote(kNullsColumn) +
           " text)";
}

// Must keep the order of CreateTableSql, because CheckStored compares position by position.
std::vector<StoredColumn> PostgresqlSchema::ExpectedColumns() const {
    std::vector<StoredColumn> e;
    e.push_back({std::string(kPointerColumn), "integer"});
    for (const PostgresqlColumn& c : m_aColumns) {
        e.push_back({c.sName, c.sType});
    }
    for (const PostgresqlMemo& m : m_aMemos) {
        e.push_back({m.sName, m.bBlob ? "bytea" : "text"});
    }
    e.push_back({std::string(kVersionColumn), "bigint"});
    e.push_back({std::string(kNullsColumn), "text"});
    return e;
}

void PostgresqlSchema::CheckStored(const std::vector<StoredColumn>& stored) const {
    const std::vector<StoredColumn> expected = ExpectedColumns();
    const size_t n = std::min(expected.size(), stored.size());
    for (size_t i = 0; i < n; ++i) {
        const StoredColumn& e = expected[i];
        const StoredColumn& s = stored[i];
        if (e.sName != s.sName || e.sType != s.sType) {
            throw EngineError(ErrorCode::DeclarationMismatch,
                              "column " + std::to_string(i + 1) + " of the stored table is " +
                                  Describe(s.sName, s.sType) + ", the declaration stores " +
                                  Describe(e.sName, e.sType) + " there");
        }
    }
    // Reached only when the shorter list matches the start of the longer one, so index n is the
    // first surplus column: with 6 expected and 5 stored, expected[5] is named as not stored.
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
