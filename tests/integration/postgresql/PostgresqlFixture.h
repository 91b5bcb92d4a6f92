// Base of the POSTGRESQL-only tests: the engine loaded from the program's own
// directory, the private test server (started by the ctest fixture), fresh
// table names, and the second process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SqliteFixture.h"
#include "SqliteRows.h"
#include "platform/ErrData.h"

namespace TavorenPostgresql {

using TavorenSqlite::ChildProcess;
using TavorenSqlite::CustomerFile;
using TavorenSqlite::ErrorText;

// The engine's documented codes that these tests meet (docs/errors.md).
enum EngineCode : std::int32_t {
    kFileNotFound = 101,
    kFileLocked = 106,
    kFileInUse = 107,
    kRecordNotAvailable = 201,
    kRecordChanged = 204,
    kRecordHeld = 205,
    kDriverFailure = 402,
};

// The test server's connection string.
std::string TestOwner();

class PostgresqlFixture : public ::testing::Test {
public:
    static TavorenSuite::FilePlace Place(const std::string& table,
                                         const std::string& owner = TestOwner());

protected:
    void SetUp() override;

    // A table name no other test of any process uses.
    static std::string FreshTable(const std::string& stem);
    // A table of customers 1..n.
    static void MakeCustomers(const std::string& table, std::int32_t n);
    // Starts the helper on `table` of the test server; fails the test when it
    // does not start or does not say `line`.
    static void StartHelper(ChildProcess& helper, const std::vector<std::string>& args,
                            const std::string& line);
};

// Reads customer `id` by the id key.
void GetById(CustomerFile& file, std::int32_t id);

}  // namespace TavorenPostgresql

#define PG_ASSERT_OK(statement)                                    \
    do {                                                           \
        statement;                                                 \
        ASSERT_EQ(::Tavoren::ErrData::CurrentErrorCode(), 0)       \
            << #statement << ": " << ::TavorenSqlite::ErrorText(); \
    } while (0)
#define PG_EXPECT_ERROR(statement, code)                           \
    do {                                                           \
        statement;                                                 \
        EXPECT_EQ(::Tavoren::ErrData::CurrentErrorCode(), (code))  \
            << #statement << ": " << ::TavorenSqlite::ErrorText(); \
    } while (0)
