// Values that another program stored with SQL come back into the record as
// the field can hold them: rows are read in the server's binary form, whose
// numbers, dates and times the driver decodes itself.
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

using SqliteTest::TestLayout;

// A decimal of size n holds 2n - 1 digits: PRICE 11, EXACT 31, WHOLE 7. The cases fill those
// widths, as -123456789.99 does for PRICE, so a smaller size here would make them overflow. Key
// {1} names its field by number, so T:ID must stay first.
Catalog Layout() {
    return TestLayout()
        .Long("T:ID")
        .Short("T:COUNT")
        .ULong("T:BIG")
        .SReal("T:RATIO")
        .Real("T:AMOUNT")
        .Decimal("T:PRICE", 6, 2)
        .PDecimal("T:EXACT", 16, 10)
        .Decimal("T:WHOLE", 4, 0)
        .Date("T:BORN")
        .Time("T:AT")
        .DateTime("T:STAMP")
        .Key("T:BYID", {1})
        .Build();
}

class PostgresqlForeignValuesTest : public SqliteTest::SqliteFixture {
protected:
    // Runs after the test body has returned, so the table object, a local there, is already gone
    // when the driver shuts down.
    void TearDown() override { PostgresqlDriver::Instance().Shutdown(); }

    // Each call opens a session of its own and commits by itself, so the driver's session sees the
    // change at its next read. The table name goes in unquoted, so it must survive the server's
    // folding to lower case.
    void Sql(const std::string& sql) const {
        std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(TAVOREN_PG_TEST_OWNER),
                                                          &PQfinish);
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn.get(), sql.c_str()), &PQclear);
        // A failed connection ends here too: PQexec then returns null, whose status reads as a
        // fatal error. The assert leaves only this helper; the caller goes on.
        ASSERT_EQ(PQresultStatus(r.get()), PGRES_COMMAND_OK) << PQerrorMessage(conn.get());
    }

    std::string m_sTable = ViewComparison::World::TableName("fv");
};

// The driver inserts one blank row, then each case overwrites a single column through SQL and
// reads the row back by its pointer. Times count hundredths of a second from midnight and drop the
// rest: 10:00:00.129999 is 36000 * 100 + 12 = 3600012. Before 2000 they must still round down, so
// 23:59:59.999 stays 8639999 on day 719162. NaN, infinity and dates BC have no counterpart in the
// field and read as zero.
TEST_F(PostgresqlForeignValuesTest, StoredValuesReadAsTheFieldHoldsThem) {
    struct Case {
        const char* column;
        const char* literal;
        const char* label;
        std::string expected;  // FieldAccess::ReadText of the field read back
    };
    const Catalog c = Layout();
    // A real as the field holds it, in ReadText's form.
    const auto real = [&](const char* label, double v) {
        // Passing the number through the field itself gives the expected text the same rounding as
        // the value read back, which matters for 0.1 in a four-byte real.
        Row r = NewRow(c);
        FieldAccess::WriteReal(*c.FindLabel(label), r.aRecord.data(), v);
        return FieldAccess::ReadText(*c.FindLabel(label), r.aRecord.data());
    };
    // Serial 730120 is 1 January 2000, the server's day 0.
    const std::vector<Case> cases = {
        {"count", "-32768", "T:COUNT", "-32768"},
        {"big", "4294967295", "T:BIG", "4294967295"},
        {"ratio", "0.1", "T:RATIO", real("T:RATIO", 0.1F)},
        {"amount", "-2.5e-300", "T:AMOUNT", real("T:AMOUNT", -2.5e-300)},
        {"price", "0.05", "T:PRICE", "0.05"},
        {"price", "-0.5", "T:PRICE", "-0.50"},
        {"price", "10000", "T:PRICE", "10000.00"},
        {"price", "-123456789.99", "T:PRICE", "-123456789.99"},
        {"price", "'NaN'", "T:PRICE", "0.00"},
        {"exact", "0.0000000001", "T:EXACT", "0.0000000001"},
        {"exact", "-12.5", "T:EXACT", "-12.5000000000"},
        {"exact", "99999999.9999999999", "T:EXACT", "99999999.9999999999"},
        {"exact", "100000000000000000000", "T:EXACT", "100000000000000000000.0000000000"},
        {"whole", "-9999999", "T:WHOLE", "-9999999"},
        {"born", "'2000-01-01'", "T:BORN", "730120"},
        {"born", "'1900-02-28'", "T:BORN", "693654"},
        {"born", "'0001-01-01'", "T:BORN", "1"},
        {"born", "'9999-12-31'", "T:BORN", "3652059"},
        {"born", "'0044-03-15 BC'", "T:BORN", "0"},
        {"born", "'infinity'", "T:BORN", "0"},
        {"at", "'24:00:00'", "T:AT", "8640000"},
        {"at", "'10:00:00.129999'", "T:AT", "3600012"},
        {"stamp", "'1969-12-31 23:59:59.999'", "T:STAMP", "719162 8639999"},
        {"stamp", "'2000-01-01 00:00:00'", "T:STAMP", "730120 0"},
        {"stamp", "'infinity'", "T:STAMP", "0 0"},
    };
    TableIdentity id;
    id.sName = m_sTable;
    id.sOwner = TAVOREN_PG_TEST_OWNER;
    PostgresqlDriver::Instance().Create(id, c);
    auto table = PostgresqlDriver::Instance().Open(id, c, Shared(), false);
    Row row = NewRow(c);
    table->Insert(row);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.column) + " = " + k.literal);
        // No WHERE is needed, as the table holds just this row. Columns set by earlier cases keep
        // their values, so each case checks only its own field.
        Sql("UPDATE " + m_sTable + " SET " + k.column + " = " + k.literal);
        Row back;
        ASSERT_TRUE(table->GetByPointer(row.nPointer, {}, back));
        EXPECT_EQ(FieldAccess::ReadText(*c.FindLabel(k.label), back.aRecord.data()), k.expected);
    }
}

}  // namespace
}  // namespace TavorenDrv::PostgresqlTest
