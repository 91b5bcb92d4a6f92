// How records are stored on the server: natural column types that psql
// shows plainly, NULL for null fields, key indexes that a plain WHERE uses,
// and every byte of the record coming back as it went in.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/ViewComparison.h"
#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"
#include "engine/catalog/FieldAccess.h"
#include "engine/drivers/postgresql/PostgresqlDriver.h"

namespace TavorenDrv::PostgresqlTest {
namespace {

using SqliteTest::Rows;
using SqliteTest::TestLayout;

// Key parts are field numbers, counted from 1: 9 is T:NAME and -7 is T:PRICE, descending. Adding
// or moving a field above T:NAME shifts them, and also changes the column list the tests expect.
Catalog EveryKind() {
    return TestLayout()
        .Long("T:ID")
        .Byte("T:SMALL")
        .Short("T:COUNT")
        .ULong("T:BIG")
        .SReal("T:RATIO")
        .Real("T:AMOUNT")
        .Decimal("T:PRICE", 6, 2)
        .PDecimal("T:EXACT", 16, 10)
        .String("T:NAME", 10)
        .CString("T:CODE", 6)
        .Date("T:BORN")
        .Time("T:AT")
        .DateTime("T:STAMP")
        .Long("T:SCORES")
        .Dims({2})
        .Group("T:ADDR")
        .String("T:STREET", 12)
        .End()
        .Memo("T:NOTES")
        .Blob("T:PICTURE")
        .Key("T:BYID", {1})
        .Key("T:BYNAME", {9}, TAV_KEY_DUP | TAV_KEY_NOCASE)
        .Key("T:BYPRICE", {-7, 1}, TAV_KEY_DUP | TAV_KEY_OPT)
        .Build();
}

// The label must exist in the catalog, since the pointer found is dereferenced unchecked.
const FieldDef& F(const Catalog& c, std::string_view label) { return *c.FindLabel(label); }

class PostgresqlStorageTest : public SqliteTest::SqliteFixture {
protected:
    void TearDown() override { PostgresqlDriver::Instance().Shutdown(); }

    TableIdentity Table() const {
        TableIdentity id;
        id.sName = m_sTable;
        id.sOwner = TAVOREN_PG_TEST_OWNER;
        return id;
    }
    // Create must come first: with false as its last argument, Open reports a missing table
    // instead of making one.
    std::unique_ptr<ITable> CreateAndOpen(const Catalog& c) {
        PostgresqlDriver::Instance().Create(Table(), c);
        return PostgresqlDriver::Instance().Open(Table(), c, Shared(), false);
    }
    // What psql would show: every value as text, NULL as "NULL".
    Rows Psql(const std::string& sql) const {
        std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(TAVOREN_PG_TEST_OWNER),
                                                          &PQfinish);
        // PQexec asks for text results, unlike the driver's binary reads, so the values are
        // formatted by the server and do not depend on the driver's decoding. Given several
        // statements, it returns the result of the last one.
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn.get(), sql.c_str()), &PQclear);
        // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. On
        // failure there are no tuples, so the caller gets empty rows.
        EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQerrorMessage(conn.get());
        Rows rows;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            rows.emplace_back();
            for (int k = 0; k < PQnfields(r.get()); ++k) {
                rows.back().push_back(PQgetisnull(r.get(), i, k) ? "NULL"
                                                                 : PQgetvalue(r.get(), i, k));
            }
        }
        return rows;
    }
    // Fills the fields with values that show up conversion errors: negatives, a BIG above the
    // signed 32-bit range, decimals using all their digits, and bytes outside ASCII.
    Row FullRow(const Catalog& c) {
        Row row = NewRow(c);
        // Stays valid only as long as nothing resizes aRecord.
        uint8_t* r = row.aRecord.data();
        for (const auto& [label, text] : std::vector<std::pair<std::string, std::string>>{
                 {"T:ID", "42"},
                 {"T:SMALL", "200"},
                 {"T:COUNT", "-7"},
                 {"T:BIG", "4000000000"},
                 {"T:RATIO", "0.5"},
                 {"T:AMOUNT", "-1234.5"},
                 {"T:PRICE", "-123456789.05"},
                 {"T:EXACT", "-123456789012345678901.2345678901"},
                 {"T:NAME", "Zo\xEB"},
                 {"T:CODE", "ab"},
                 {"T:STREET", "Main Street"}}) {
            Set(c, row, label, text);
        }
        FieldAccess::WriteDate(F(c, "T:BORN"), r, {15, 3, 2024});
        // Hundredths of a second since midnight: 13:45:30.25 is 49530 * 100 + 25 = 4953025.
        FieldAccess::WriteTime(F(c, "T:AT"), r, ((13 * 60 + 45) * 60 + 30) * 100 + 25);
        // STAMP is one field written in two halves, date and then time, and is stored as one
        // timestamp column.
        FieldAccess::WriteDate(F(c, "T:STAMP"), r, {1, 12, 1999});
        FieldAccess::WriteTime(F(c, "T:STAMP"), r, ((23 * 60 + 59) * 60 + 58) * 100 + 99);
        // The last argument is the element, counted from 0, while the columns count from 1:
        // element 0 is stored in scores_1.
        FieldAccess::WriteInteger(F(c, "T:SCORES"), r, -10, 0);
        FieldAccess::WriteInteger(F(c, "T:SCORES"), r, -20, 1);
        // Memos are held beside the record, in order of declaration: 0 is NOTES, 1 is PICTURE. The
        // byte 0xE9 in the text must reach the server as UTF-8, C3 A9, while the blob's bytes, a
        // zero among them, must stay as they are.
        row.aMemos[0].assign({'l', 'i', 'n', 'e', '\n', 0xE9});
        row.aMemos[1].assign({0x00, 0xFF, 0x10});
        return row;
    }

    std::string m_sTable = ViewComparison::World::TableName("st");
};

TEST_F(PostgresqlStorageTest, EveryKindHasItsNaturalTypeAndPlainValue) {
    const Catalog c = EveryKind();
    auto table = CreateAndOpen(c);
    Row row = FullRow(c);
    table->Insert(row);

    // Name, type and text of each column, in stored order. The group T:ADDR gets no column of its
    // own, only its member street does. BIG needs bigint because the server's integer is signed
    // and ends at 2147483647.
    const Rows expected = {
        {"_rowptr", "integer", "1"},
        {"id", "integer", "42"},
        {"small", "smallint", "200"},
        {"count", "smallint", "-7"},
        {"big", "bigint", "4000000000"},
        {"ratio", "real", "0.5"},
        {"amount", "double precision", "-1234.5"},
        {"price", "numeric(11,2)", "-123456789.05"},
        {"exact", "numeric(31,10)", "-123456789012345678901.2345678901"},
        {"name", "text", "Zo\xC3\xAB"},
        {"code", "text", "ab"},
        {"born", "date", "2024-03-15"},
        {"at", "time without time zone", "13:45:30.25"},
        {"stamp", "timestamp without time zone", "1999-12-01 23:59:58.99"},
        {"scores_1", "integer", "-10"},
        {"scores_2", "integer", "-20"},
        {"street", "text", "Main Street"},
        {"notes", "text", "line\n\xC3\xA9"},
        {"picture", "bytea", "\\x00ff10"},
        {"_rowver", "bigint", "1"},
        {"_rownulls", "text", "NULL"},
    };
    // format_type with atttypmod adds the precision, as in numeric(11,2). The conditions leave out
    // system columns and dropped ones.
    const Rows columns = Psql(
        "SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = '" +
        m_sTable + "'::regclass AND attnum > 0 AND NOT attisdropped ORDER BY attnum");
    // Must stop the test on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(columns.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i][0]);
        EXPECT_EQ(columns[i][0], expected[i][0]);
        EXPECT_EQ(columns[i][1], expected[i][1]);
        EXPECT_EQ(Psql("SELECT \"" + expected[i][0] + "\" FROM " + m_sTable),
                  (Rows{{expected[i][2]}}));
    }

    Row back;
    ASSERT_TRUE(table->GetByPointer(row.nPointer, {}, back));
    EXPECT_EQ(Differences(c, back, row), std::vector<std::string>());
    // Memos are not part of aRecord, so they are compared on their own.
    EXPECT_EQ(back.aMemos, row.aMemos);
}

// Row 1 is blank without being null, row 2 is full with four fields marked null. The two must stay
// distinct after storing: a blank NAME and a null NAME both show as an empty string in the column,
// yet aNulls must come back different.
TEST_F(PostgresqlStorageTest, ABlankRecordAndNullFieldsComeBackAsTheyWent) {
    const Catalog c = EveryKind();
    auto table = CreateAndOpen(c);
    Row blank = NewRow(c);
    table->Insert(blank);
    Row nulls = FullRow(c);
    // One flag for each field, at its number less one: T:NAME, field 9, is aNulls[8].
    nulls.aNulls.assign(static_cast<size_t>(c.FieldCount()), 0);
    for (const char* label : {"T:NAME", "T:CODE", "T:PRICE", "T:BORN"}) {
        nulls.aNulls[static_cast<size_t>(F(c, label).nNumber) - 1] = 1;
    }
    table->Insert(nulls);

    // No date is -infinity, which sorts before every date as zero does.
    EXPECT_EQ(
        Psql("SELECT name, born, at, stamp, price, notes FROM " + m_sTable + " WHERE _rowptr = 1"),
        (Rows{{"", "-infinity", "00:00:00", "-infinity", "0.00", "NULL"}}));
    // NAME and PRICE are key columns: they hold the blank value key orders read.
    EXPECT_EQ(Psql("SELECT name, code, price, born FROM " + m_sTable + " WHERE _rowptr = 2"),
              (Rows{{"", "NULL", "0.00", "NULL"}}));
    for (const Row* stored : {&blank, &nulls}) {
        Row back;
        ASSERT_TRUE(table->GetByPointer(stored->nPointer, {}, back));
        EXPECT_EQ(back.aNulls, stored->aNulls);
        // Only the blank row can match byte for byte. The other still holds values such as
        // "Zo\xEB" under its null flags, and those were not stored.
        if (stored == &blank) {
            EXPECT_EQ(Differences(c, back, *stored), std::vector<std::string>());
        }
    }
}

// The indexes are built on an empty table; one check asks the planner whether it can use them, the
// others read their definitions.
TEST_F(PostgresqlStorageTest, KeyIndexesServePlainQueries) {
    const Catalog c = EveryKind();
    auto table = CreateAndOpen(c);
    for (const KeyDef& key : c.Keys()) {
        table->BuildIndex(key);
    }
    const std::string plan = [&] {
        std::string text;
        // With no rows to find, a sequential scan could look cheapest, so it is discouraged first.
        // Both statements must go in one call, because each Psql call has its own session and the
        // setting ends with it. This shows that the index can serve the query, not that the
        // planner would prefer it.
        for (const auto& row : Psql("SET enable_seqscan = off; EXPLAIN SELECT * FROM " + m_sTable +
                                    " WHERE id = 42")) {
            text += row[0] + "\n";
        }
        return text;
    }();
    EXPECT_NE(plan.find("Index"), std::string::npos) << plan;
    const Rows indexes =
        Psql("SELECT indexdef FROM pg_indexes WHERE tablename = '" + m_sTable + "' ORDER BY 1");
    std::string all;
    for (const auto& row : indexes) all += row[0] + "\n";
    // BYID lacks TAV_KEY_DUP, hence a unique index on id alone. The descending BYPRICE allows
    // duplicates and ends in _rowptr, which gives equal keys a fixed order; its TAV_KEY_OPT
    // becomes the WHERE of a partial index. The translate call comes from TAV_KEY_NOCASE on
    // BYNAME.
    EXPECT_NE(all.find("UNIQUE INDEX"), std::string::npos) << all;
    EXPECT_NE(all.find("(id)"), std::string::npos) << all;
    EXPECT_NE(all.find("price DESC, id, _rowptr) WHERE"), std::string::npos) << all;
    EXPECT_NE(all.find("translate(name"), std::string::npos) << all;
}

TEST_F(PostgresqlStorageTest, AnotherDeclarationIsAClearMismatch) {
    // Closes the table at once, so that the second Open is the only one using it.
    CreateAndOpen(EveryKind()).reset();
    const Catalog other = TestLayout().Long("T:ID").String("T:NAME", 12).Build();
    const auto error = SqliteTest::Failure(
        [&] { PostgresqlDriver::Instance().Open(Table(), other, Shared(), false); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Code(), ErrorCode::DeclarationMismatch);
    // Columns count from 1 with _rowptr first, so id in column 2 still agrees and column 3 is the
    // first to differ: small is stored where the new declaration has T:NAME.
    EXPECT_NE(error->Detail().find("column 3 of the stored table is \"small\" smallint"),
              std::string::npos)
        << error->Detail();
}

}  // namespace
}  // namespace TavorenDrv::PostgresqlTest
