// What a program that dies and a server that restarts leave behind: a
// client killed inside a Logout leaves all of its records or none, and a
// restart between requests gives one clear error, after which the file
// works again.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PostgresqlFixture.h"

namespace TavorenPostgresql {
namespace {

using namespace std::chrono_literals;
using Tavoren::ErrData;

constexpr std::int32_t kCount = 10000;
constexpr std::int32_t kEvery = 2500;

using KilledWriter = PostgresqlFixture;

TEST_F(KilledWriter, LeavesAllOrNoneOfItsTransaction) {
    struct KillPoint {
        std::string line;
        bool mustBeCommitted;  // only a kill after Commit returned has one outcome
    };
    const KillPoint points[] = {{TavorenSqlite::AddedLine(5000), false},
                                {TavorenSqlite::kCommitting, false},
                                {TavorenSqlite::kCommitted, true}};
    for (const KillPoint& point : points) {
        SCOPED_TRACE("killed after '" + point.line + "'");
        const std::string table = FreshTable("killed");
        MakeCustomers(table, 0);
        ChildProcess helper;
        StartHelper(
            helper,
            {"transaction", TestOwner(), table, std::to_string(kCount), std::to_string(kEvery)},
            point.line);
        if (HasFatalFailure()) return;
        helper.Kill(SIGKILL);
        const int status = helper.Wait(30s);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << TavorenSqlite::DescribeStatus(status);

        CustomerFile file(Place(table));
        PG_ASSERT_OK(file.Open(TavorenSqlite::kSharedReadWrite));
        const std::int32_t stored = file.Records();
        EXPECT_TRUE(stored == 0 || stored == kCount) << stored << " records: a torn transaction";
        if (point.mustBeCommitted) {
            EXPECT_EQ(stored, kCount) << "a commit that returned was lost";
        }
        const TavorenSqlite::Scan scan = TavorenSqlite::ScanById(file);
        EXPECT_EQ(scan.fault, "");
        EXPECT_EQ(static_cast<std::int32_t>(scan.ids.size()), stored);
        // The killed session's file lock died with it.
        PG_EXPECT_ERROR(file.Lock(0), 0);
    }
}

// A server of its own: restarting the shared one would disturb the tests
// running beside this one.
class ServerRestart : public PostgresqlFixture {
protected:
    void SetUp() override {
        PostgresqlFixture::SetUp();
        std::string pattern = "/tmp/tavoren-pg-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        ASSERT_EQ(Server("start"), 0) << "the private server did not start";
    }
    void TearDown() override {
        if (!m_dir.empty()) Server("stop");
    }
    int Server(const std::string& action) const {
        const std::string command =
            "sh '" TAVOREN_PG_SERVER_SCRIPT "' " + action + " '" + m_dir + "' >&2";
        return std::system(command.c_str());
    }
    std::string Owner() const { return "host=" + m_dir + " dbname=postgres user=tavoren"; }

    std::string m_dir;
};

TEST_F(ServerRestart, BetweenRequestsGivesOneClearErrorThenWorks) {
    const std::string table = "restarted";
    CustomerFile file(Place(table, Owner()));
    PG_ASSERT_OK(file.Create());
    PG_ASSERT_OK(file.Open(TavorenSqlite::kSharedReadWrite));
    TavorenSqlite::FillFor(file, 1);
    PG_ASSERT_OK(file.Add());

    ASSERT_EQ(Server("restart"), 0);
    GetById(file, 1);
    EXPECT_EQ(ErrData::CurrentErrorCode(), kDriverFailure) << ErrorText();
    const std::string detail = ErrData::FileErrorText(3);
    EXPECT_NE(detail.find("connection to the server was lost"), std::string::npos) << detail;
    EXPECT_NE(detail.find(table), std::string::npos) << "names the file: " << detail;
    EXPECT_EQ(detail.find(m_dir), std::string::npos) << "never the OWNER: " << detail;

    PG_ASSERT_OK(GetById(file, 1));
    EXPECT_EQ(TavorenSqlite::Inconsistency(file), "");
    TavorenSqlite::FillFor(file, 2);
    PG_EXPECT_ERROR(file.Add(), 0);
    EXPECT_EQ(file.Records(), 2);
    PG_EXPECT_ERROR(file.Close(), 0);
}

}  // namespace
}  // namespace TavorenPostgresql
