// Reading NULL, zero and other values of every column form into a row buffer
// that already holds another record: the number readers ask SQLite for a
// value's type only when it reads as zero, and a row read over an older one
// rewrites only the bytes its columns own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"

namespace TavorenDrv::SqliteTest {
namespace {

Catalog Numbers() {
    return TestLayout()
        .Long("T:ID")
        .Byte("T:SMALL")
        .Short("T:COUNT")
        .Long("T:QTY")
        .Real("T:AMOUNT")
        .SReal("T:RATIO")
        .Decimal("T:PRICE", 6, 2)
        .PDecimal("T:EXACT", 16, 10)
        .String("T:NAME", 10)
        .Date("T:BORN")
        .Time("T:AT")
        .Build();
}

const std::vector<std::string> kFields = {"T:SMALL", "T:COUNT", "T:QTY",  "T:AMOUNT", "T:RATIO",
                                          "T:PRICE", "T:EXACT", "T:NAME", "T:BORN",   "T:AT"};

class SqliteNullReadTest : public SqliteFixture {};

TEST_F(SqliteNullReadTest, NullZeroAndValuesReadAlikeIntoFreshAndReusedRows) {
    const Catalog c = Numbers();
    auto table = CreateAndOpen(c);

    Row full = NewRow(c);
    const std::vector<std::string> values = {"7",      "-300",         "123456", "2.5",   "0.25",
                                             "-12.34", "1.0000000001", "Anna",   "80000", "123456"};
    Set(c, full, "T:ID", "1");
    for (size_t i = 0; i < kFields.size(); ++i) {
        Set(c, full, kFields[i], values[i]);
    }
    table->Insert(full);

    Row nulls = NewRow(c);
    Set(c, nulls, "T:ID", "2");
    nulls.aNulls.assign(static_cast<size_t>(c.FieldCount()), 1);
    nulls.aNulls[static_cast<size_t>(c.FindLabel("T:ID")->nNumber) - 1] = 0;
    table->Insert(nulls);

    Row zeros = NewRow(c);
    Set(c, zeros, "T:ID", "3");
    table->Insert(zeros);
    ASSERT_EQ(Sql("SELECT SMALL, QTY, AMOUNT, PRICE, BORN FROM T ORDER BY ID"),
              (Rows{{"7", "123456", "2.5", "-12.34", "0220-01-13"},
                    {"NULL", "NULL", "NULL", "NULL", "NULL"},
                    {"0", "0", "0.0", "0", ""}}));

    // One buffer for every read, so that each record is read over another.
    Row back;
    for (const Row* expected : {&full, &nulls, &zeros, &full, &zeros, &nulls, &full}) {
        SCOPED_TRACE(Get(c, *expected, "T:ID"));
        ASSERT_TRUE(table->GetByPointer(expected->nPointer, {}, back));
        EXPECT_EQ(Differences(c, back, *expected), std::vector<std::string>{});
        const bool null = expected == &nulls;
        ASSERT_EQ(back.aNulls.size(), null ? static_cast<size_t>(c.FieldCount()) : 0u);
        for (const std::string& label : kFields) {
            SCOPED_TRACE(label);
            if (null) {
                EXPECT_EQ(back.aNulls[static_cast<size_t>(c.FindLabel(label)->nNumber) - 1], 1);
            }
        }
    }
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
