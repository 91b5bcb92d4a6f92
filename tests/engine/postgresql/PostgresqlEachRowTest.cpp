// A read whose rows are handed over one by one as they arrive: a failure
// part way through, the server's or the caller's, is reported after the rest
// of the statement was read, so the session serves the next statement.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/core/EngineError.h"
#include "engine/drivers/postgresql/PostgresqlConnection.h"

namespace TavorenDrv::PostgresqlTest {
namespace {

// Counts the rows read, and that each arrives in order.
struct Counter {
    int nRows = 0;
    void operator()(const PostgresqlResult& result, int row) {
        ++nRows;
        // Binary form: an integer of four bytes, most significant first.
        const std::string_view bytes = result.Text(row, 0);
        ASSERT_EQ(bytes.size(), 4U);
        EXPECT_EQ(static_cast<uint8_t>(bytes[3]), static_cast<uint8_t>(nRows));
    }
};

void ExpectSessionServes(PostgresqlConnection& connection) {
    const PostgresqlParams none;
    const PostgresqlResult after = connection.Run("SELECT 7", none, "reading after");
    ASSERT_EQ(after.Rows(), 1);
    EXPECT_EQ(after.Integer(0, 0), 7);
}

TEST(PostgresqlEachRowTest, EveryRowComesOnceInOrder) {
    PostgresqlConnection connection(TAVOREN_PG_TEST_OWNER);
    PostgresqlParams params;
    params.Resize(1);
    params.SetInteger(0, 200);
    Counter counter;
    connection.RunForEachRow("SELECT g FROM generate_series(1, $1::integer) g", params,
                             "reading rows", std::ref(counter));
    EXPECT_EQ(counter.nRows, 200);
    ExpectSessionServes(connection);
}

TEST(PostgresqlEachRowTest, AFailurePartWayLeavesTheSessionFree) {
    PostgresqlConnection connection(TAVOREN_PG_TEST_OWNER);
    const PostgresqlParams none;
    {
        // The server fails at the 100th row, after it sent the ones before.
        Counter counter;
        EXPECT_THROW(connection.RunForEachRow("SELECT g / (100 - g) * 0 + g FROM "
                                              "generate_series(1, 1000) g",
                                              none, "reading rows", std::ref(counter)),
                     EngineError);
        EXPECT_EQ(counter.nRows, 99);
        ExpectSessionServes(connection);
    }
    {
        // The caller fails at the 10th row of 1000.
        int rows = 0;
        EXPECT_THROW(connection.RunForEachRow("SELECT g FROM generate_series(1, 1000) g", none,
                                              "reading rows",
                                              [&](const PostgresqlResult&, int) {
                                                  if (++rows == 10) {
                                                      throw std::runtime_error("refused");
                                                  }
                                              }),
                     std::runtime_error);
        EXPECT_EQ(rows, 10);
        ExpectSessionServes(connection);
    }
}

}  // namespace
}  // namespace TavorenDrv::PostgresqlTest
