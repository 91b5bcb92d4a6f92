/*
 * Gives each test places for its tables and clears them away afterwards. SetUp obtains the engine
 * context and, for drivers other than MEMORY, makes a temporary directory. Fresh must run after
 * it, because owners and text file paths are built from m_dir, and TearDown removes that directory
 * with its contents.
 */
#include "DriverSuite.h"

#include <unistd.h>

#include <atomic>
#include <system_error>

#include "bridge/CLegacyEvaluate.h"

namespace TavorenSuite {

namespace {

std::atomic<int> g_nextTable{0};

}  // namespace

void DriverSuite::SetUp() {
    // The thread's engine context: fails here, with the path it tried, when
    // the engine module is not beside the program.
    ASSERT_NO_THROW(static_cast<void>(Tavoren::CLegacyEvaluate::Evaluator()));
    Tavoren::ErrData::ClearError();
    if (Driver() != "MEMORY") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavoren-suite-XXXXXX").string();
        // mkdtemp writes the final name over the six X characters, so it needs a writable buffer
        // and pattern holds the real path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "no temporary directory";
        m_dir = pattern;
    }
}

void DriverSuite::TearDown() {
    if (!m_dir.empty()) {
        // With an error_code remove_all reports a failed removal there instead of throwing.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

FilePlace DriverSuite::Fresh(std::string_view stem) {
    FilePlace place;
    place.driver = Driver();
    // The process id separates test programs that run at the same time, the counter separates
    // tables within one.
    place.name =
        std::string(stem) + "_" + std::to_string(::getpid()) + "_" + std::to_string(++g_nextTable);
#ifdef TAVOREN_TEST_POSTGRESQL
    // The private test server: tables of one database, told apart by name.
    if (Driver() == "POSTGRESQL") {
        place.owner = TAVOREN_PG_TEST_OWNER;
        return place;
    }
#endif
    if (Driver() == "ASCII" || Driver() == "BASIC") {
        // NAME is the text file's path.
        place.name = (m_dir / (place.name + (Driver() == "ASCII" ? ".txt" : ".csv"))).string();
    } else if (!m_dir.empty()) {
        place.owner = (m_dir / "suite.db").string();
    }
    return place;
}

DriverTraits DriverTraits::Of(std::string_view driver) {
    DriverTraits t;
    if (driver == "ASCII" || driver == "BASIC") {
        t.bKeys = false;
        t.bTransactions = false;
        t.bBlobs = false;
        t.bMemos = driver == "BASIC";
        t.bDelete = driver == "BASIC";
    }
    return t;
}

std::vector<std::string> AllDrivers() {
    // Each macro is either empty or begins with its own comma, so the list is valid in every
    // build.
    std::vector<std::string> drivers{"MEMORY" SUITE_SQLITE SUITE_POSTGRESQL};
    drivers.insert(drivers.end(), {"ASCII", "BASIC"});
    return drivers;
}

std::string ErrorText() {
    using Tavoren::ErrData;
    return std::to_string(ErrData::CurrentErrorCode()) + " " + ErrData::CurrentMessage() + " [" +
           ErrData::FileErrorText(2) + "] " + ErrData::FileErrorText(3);
}

std::string DriverName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

}  // namespace TavorenSuite
