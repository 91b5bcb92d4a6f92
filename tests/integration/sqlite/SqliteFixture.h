// Base of the SQLITE-only tests: the engine loaded from the program's own
// directory, a temporary directory for the test's database files, and
// checks over a whole customer table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "SqliteRows.h"
#include "platform/ErrData.h"

namespace TavorenSqlite {

// The engine's documented codes that these tests meet (docs/errors.md).
enum EngineCode : std::int32_t {
    kFileNotFound = 101,
    kAccessDenied = 103,
    kFileNotOpen = 105,
    kFileLocked = 106,
    kFileInUse = 107,
    kRecordNotAvailable = 201,
    kRecordHeld = 205,
    kDeclarationMismatch = 302,
    kDriverFailure = 402,
};

// The error state as a readable text for failure messages.
std::string ErrorText();

class SqliteFixture : public ::testing::Test {
public:
    static TavorenSuite::FilePlace Place(const std::string& owner,
                                         const std::string& table = "CUSTOMER");

protected:
    void SetUp() override;
    void TearDown() override;

    // A database file in the test's directory (not made here).
    std::string DatabasePath(const std::string& file) const;

    std::filesystem::path m_dir;
};

// What one walk over the id key found.
struct Scan {
    std::vector<std::int32_t> ids;
    std::int32_t endCode = 0;
    // The first problem: a record that does not match its id, ids out of
    // order. Empty when there was none.
    std::string fault;
};

// Set on the id key, then Next until a read fails.
Scan ScanById(CustomerFile& file);

}  // namespace TavorenSqlite

#define SQ_ASSERT_OK(statement)                                    \
    do {                                                           \
        statement;                                                 \
        ASSERT_EQ(::Tavoren::ErrData::CurrentErrorCode(), 0)       \
            << #statement << ": " << ::TavorenSqlite::ErrorText(); \
    } while (0)
#define SQ_EXPECT_OK(statement)                                    \
    do {                                                           \
        statement;                                                 \
        EXPECT_EQ(::Tavoren::ErrData::CurrentErrorCode(), 0)       \
            << #statement << ": " << ::TavorenSqlite::ErrorText(); \
    } while (0)
