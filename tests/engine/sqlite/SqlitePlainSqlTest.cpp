// What a plain SQL tool gets from the stored tables: key indexes it uses for
// `WHERE column = value`, decimals that order and sum as numbers, sizes in
// the column types; and the way tables of an earlier release's form are
// brought to this one.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"

namespace TavorenDrv::SqliteTest {
namespace {

// Key components are field numbers counted from 1 in declaration order, so {2, -4} means CUSTOMER
// and then TOTAL, the latter with a minus sign.
Catalog Layout() {
    return TestLayout()
        .Long("O:ID")
        .Long("O:CUSTOMER")
        .String("O:NAME", 12)
        .Decimal("O:TOTAL", 6, 2)
        .Key("O:BYID", {1})
        .Key("O:BYCUSTOMER", {2, -4}, TAV_KEY_DUP)
        .Key("O:BYNAME", {3}, TAV_KEY_DUP | TAV_KEY_NOCASE)
        .Build();
}

class SqlitePlainSqlTest : public SqliteFixture {
protected:
    // How SQLite runs the query: the details of its plan.
    std::string Plan(const std::string& query) {
        // SQLite puts the readable detail in the last column of a plan row, so back() is enough
        // and the id columns are skipped.
        std::string details;
        for (const auto& row : Sql("EXPLAIN QUERY PLAN " + query)) {
            details += row.back() + ";";
        }
        return details;
    }

    Catalog m_catalog = Layout();
};

// "USING INDEX" does not match a search by INTEGER PRIMARY KEY, so a plan passes when it goes
// through one of the key indexes. The NAME query gives no COLLATE, and SQLite uses an index for it
// only if the collations agree, which makes the NOCASE key the delicate case.
TEST_F(SqlitePlainSqlTest, WhereOnAKeysFirstColumnUsesAnIndex) {
    auto table = CreateAndOpen(m_catalog, "O");
    // id % 7 gives 0 to 6, so customers repeat (3, 10, 17 and so on share customer 3), which
    // BYCUSTOMER permits through TAV_KEY_DUP.
    for (int id = 1; id <= 50; ++id) {
        Insert(*table, m_catalog,
               {{"O:ID", std::to_string(id)},
                {"O:CUSTOMER", std::to_string(id % 7)},
                {"O:NAME", "name " + std::to_string(id)}});
    }
    for (const char* query : {"SELECT * FROM O WHERE ID = 44", "SELECT * FROM O WHERE CUSTOMER = 3",
                              "SELECT * FROM O WHERE NAME = 'name 7'"}) {
        EXPECT_NE(Plan(query).find("USING INDEX"), std::string::npos)
            << query << ": " << Plan(query);
    }
    EXPECT_EQ(Sql("SELECT NAME FROM O WHERE ID = 44"), (Rows{{"name 44"}}));
}

TEST_F(SqlitePlainSqlTest, DecimalsOrderAndSumAsNumbers) {
    auto table = CreateAndOpen(m_catalog, "O");
    // Compared as texts, 993.87 would come before 12345678.91 in descending order because 9 sorts
    // after 1. The expected order therefore holds only for numbers.
    const char* totals[] = {"993.87", "1000.50", "99.99", "0.10", "0.20", "-5.05", "12345678.91"};
    int id = 0;
    for (const char* total : totals) {
        Insert(*table, m_catalog, {{"O:ID", std::to_string(++id)}, {"O:TOTAL", total}});
    }
    EXPECT_EQ(Sql("SELECT TOTAL FROM O ORDER BY TOTAL DESC LIMIT 3"),
              (Rows{{"12345678.91"}, {"1000.5"}, {"993.87"}}));
    EXPECT_EQ(Sql("SELECT sum(TOTAL), round(sum(TOTAL), 2) FROM O"),
              (Rows{{"12347768.52", "12347768.52"}}));
    // Ids 4 and 5 hold 0.10 and 0.20, which have no exact binary form; the sum must still show as
    // 0.3.
    EXPECT_EQ(Sql("SELECT sum(TOTAL) FROM O WHERE ID IN (4, 5)"), (Rows{{"0.3"}}));
    // A DECIMAL of 6 bytes has 6 * 2 - 1 = 11 digits, which with 2 places gives DECIMAL(11,2).
    EXPECT_EQ(Sql("SELECT type FROM pragma_table_info('O') WHERE name IN ('NAME', 'TOTAL')"),
              (Rows{{"VARCHAR(12)"}, {"DECIMAL(11,2)"}}));
    EXPECT_EQ(Sql("PRAGMA user_version"), (Rows{{"2"}}));
}

// A table as an earlier release stored it: decimal texts, types without
// sizes, record pointers with a gap and a sequence beyond the last.
void StoreLegacyTable(const std::function<Rows(const std::string&)>& sql) {
    sql("CREATE TABLE \"O\" (\"_rowptr\" INTEGER PRIMARY KEY AUTOINCREMENT, \"ID\" INTEGER, "
        "\"CUSTOMER\" INTEGER, \"NAME\" TEXT, \"TOTAL\" TEXT, \"_rowver\" INTEGER NOT NULL "
        "DEFAULT 1)");
    // Pointers 1 and 5 and versions 3 and 1 are uneven on purpose: a migration that renumbered the
    // records or reset their versions would show.
    sql("INSERT INTO O VALUES (1, 1, 7, 'one', '993.87', 3), (5, 2, 7, 'two', '-0.05', 1)");
    // The inserts leave the sequence at 5. Raising it to 9 stands for records that were added and
    // deleted since, whose pointers must not be given out again.
    sql("UPDATE sqlite_sequence SET seq = 9 WHERE name = 'O'");
}

TEST_F(SqlitePlainSqlTest, AnEarlierReleasesTableIsMigratedInPlaceOnItsFirstWritingOpen) {
    // Sql() opens without SQLITE_OPEN_CREATE, so the database file has to exist before the legacy
    // table can be stored in it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &db), SQLITE_OK);
    sqlite3_close(db);
    StoreLegacyTable([this](const std::string& s) { return Sql(s); });
    // Read-only, it cannot be migrated: the error says what to do.
    const auto refused = Failure([&] {
        Driver().Open(Identity("O"), m_catalog, {Access::Read, Sharing::DenyNone}, false);
    });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->Code(), ErrorCode::DeclarationMismatch);
    EXPECT_NE(refused->Detail().find("open it once for writing"), std::string::npos)
        << refused->Detail();

    auto table = Driver().Open(Identity("O"), m_catalog, Shared(), false);
    EXPECT_EQ(Sql("SELECT _rowptr, typeof(TOTAL), TOTAL, _rowver FROM O ORDER BY ID"),
              (Rows{{"1", "real", "993.87", "3"}, {"5", "real", "-0.05", "1"}}));
    EXPECT_EQ(Sql("SELECT seq FROM sqlite_sequence WHERE name = 'O'"), (Rows{{"9"}}));
    EXPECT_EQ(Sql("PRAGMA user_version"), (Rows{{"2"}}));
    EXPECT_EQ(Sql("PRAGMA integrity_check"), (Rows{{"ok"}}));
    Row row = NewRow(m_catalog);
    Set(m_catalog, row, "O:ID", "1");
    // The buffer that supplies the key value also receives the record found.
    ASSERT_TRUE(table->GetByKey(*m_catalog.Key(1), row.aRecord.data(), {}, row));
    EXPECT_EQ(Get(m_catalog, row, "O:TOTAL"), "993.87");
    EXPECT_EQ(Get(m_catalog, row, "O:NAME"), "one");
    Insert(*table, m_catalog, {{"O:ID", "3"}});
    // The sequence of 9 was carried over, so the new record gets 10 and not 6.
    EXPECT_EQ(Sql("SELECT max(_rowptr) FROM O"), (Rows{{"10"}}));
}

TEST_F(SqlitePlainSqlTest, ADatabaseOfANewerReleaseIsRefused) {
    CreateAndOpen(m_catalog, "O").reset();
    // The driver writes 2, so 3 is the smallest version that counts as newer. The layout itself
    // still fits, which is why the code is DriverFailure and not DeclarationMismatch.
    Sql("PRAGMA user_version = 3");
    const auto error = Failure([&] { Driver().Open(Identity("O"), m_catalog, Shared(), false); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Code(), ErrorCode::DriverFailure);
    EXPECT_NE(error->Detail().find("newer release"), std::string::npos) << error->Detail();
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
