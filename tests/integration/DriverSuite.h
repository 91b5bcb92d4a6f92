// The shared driver suite: the library's public API on the real engine
// module, which the program loads from its own directory as an application
// does. Every test runs once per driver (the test parameter is the driver
// name); each gets fresh table names, and on a driver that stores files on
// disk, a directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "SuiteFiles.h"
#include "platform/ErrData.h"

namespace TavorenSuite {

// The engine's documented error codes (docs/errors.md) that the suite meets.
enum EngineCode : std::int32_t {
    kInvalidName = 102,
    kFileAlreadyOpen = 104,
    kFileNotOpen = 105,
    kRecordNotAvailable = 201,
    kRecordNotFound = 202,
    kDuplicateKey = 203,
    kRecordChanged = 204,
    kRecordHeld = 205,
    kTransactionActive = 601,
    kTransactionNotActive = 602,
    kInvalidState = 603,
    kInvalidExpression = 501,
    kUnknownName = 502,
    kNotSupported = 403,
};

// What a driver keeps beyond records in record order, so that one suite can
// run on every driver and leave out what a driver does not offer.
struct DriverTraits {
    bool bKeys = true;          // key orders, Get by key, Build, Duplicate
    bool bDelete = true;        // Delete of one record
    bool bTransactions = true;  // Logout, Commit, Rollback
    bool bMemos = true;         // MEMO fields
    bool bBlobs = true;         // BLOB fields

    static DriverTraits Of(std::string_view driver);
};

// Open mode: read/write, deny none, so several file objects share a table.
constexpr std::int32_t kSharedReadWrite = 0x42;

// The whole contents of a BLOB as one property.
constexpr std::int32_t kBlobContents = 31894;

class DriverSuite : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& Driver() const { return GetParam(); }
    DriverTraits Traits() const { return DriverTraits::Of(Driver()); }
    // A place for a new table: its name is unique in the process (MEMORY
    // tables are shared by NAME), its OWNER the test's database, if any.
    FilePlace Fresh(std::string_view stem);

    std::filesystem::path m_dir;
};

// The error state as a readable text for failure messages.
std::string ErrorText();

// gtest names: "MEMORY" stays as it is.
std::string DriverName(const ::testing::TestParamInfo<std::string>& info);

}  // namespace TavorenSuite

// A statement that must succeed / fail with a given engine code.
#define SUITE_EXPECT_OK(statement)                                \
    do {                                                          \
        statement;                                                \
        EXPECT_EQ(::Tavoren::ErrData::CurrentErrorCode(), 0)      \
            << #statement << ": " << ::TavorenSuite::ErrorText(); \
    } while (0)
#define SUITE_ASSERT_OK(statement)                                \
    do {                                                          \
        statement;                                                \
        ASSERT_EQ(::Tavoren::ErrData::CurrentErrorCode(), 0)      \
            << #statement << ": " << ::TavorenSuite::ErrorText(); \
    } while (0)
#define SUITE_EXPECT_ERROR(statement, code)                       \
    do {                                                          \
        statement;                                                \
        EXPECT_EQ(::Tavoren::ErrData::CurrentErrorCode(), (code)) \
            << #statement << ": " << ::TavorenSuite::ErrorText(); \
    } while (0)

// Runs a suite on every driver the build has that keeps keys.
#ifdef TAVOREN_TEST_SQLITE
#define SUITE_SQLITE , "SQLITE"
#else
#define SUITE_SQLITE
#endif
#ifdef TAVOREN_TEST_POSTGRESQL
#define SUITE_POSTGRESQL , "POSTGRESQL"
#else
#define SUITE_POSTGRESQL
#endif
#define SUITE_INSTANTIATE(Suite)                                                        \
    INSTANTIATE_TEST_SUITE_P(Drivers, Suite,                                            \
                             ::testing::Values("MEMORY" SUITE_SQLITE SUITE_POSTGRESQL), \
                             ::TavorenSuite::DriverName)

// Runs a suite on every driver, the text-file drivers (record order only)
// included.
#define RECORD_ORDER_INSTANTIATE(Suite)                                                         \
    INSTANTIATE_TEST_SUITE_P(Drivers, Suite, ::testing::ValuesIn(::TavorenSuite::AllDrivers()), \
                             ::TavorenSuite::DriverName)
// Runs a suite on the drivers that keep records in record order only.
#define TEXT_DRIVERS_INSTANTIATE(Suite)                                           \
    INSTANTIATE_TEST_SUITE_P(Drivers, Suite, ::testing::Values("ASCII", "BASIC"), \
                             ::TavorenSuite::DriverName)

namespace TavorenSuite {
std::vector<std::string> AllDrivers();
}  // namespace TavorenSuite
