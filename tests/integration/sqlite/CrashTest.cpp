// A process killed in the middle of a transaction: after reopening, the
// table holds all of the transaction's records or none, and works on.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CustomerData.h"
#include "SqliteFixture.h"

namespace TavorenSqlite {
namespace {

using namespace std::chrono_literals;
using Tavoren::ErrData;

constexpr std::int32_t kCount = 10000;
constexpr std::int32_t kEvery = 500;

struct KillPoint {
    std::string line;  // the helper's line after which it is killed
    // Only a kill after the commit returned has one possible outcome.
    bool mustBeCommitted;
};

std::vector<KillPoint> KillPoints() {
    return {
        {kLoggedOut, false},      {AddedLine(1), false},    {AddedLine(2500), false},
        {AddedLine(5000), false}, {AddedLine(7500), false}, {kCommitting, false},
        {kCommitted, true},
    };
}

using KilledWriter = SqliteFixture;

// Reopened after the kill: all or nothing, every record whole, reachable in
// the key's and the record order, and the table takes new records. The
// count found is left in `found`.
void CheckAfterKill(const std::string& owner, const KillPoint& point, std::int32_t& found) {
    CustomerFile file(SqliteFixture::Place(owner));
    SQ_ASSERT_OK(file.Open(kSharedReadWrite));
    const std::int32_t stored = file.Records();
    ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
    found = stored;
    EXPECT_TRUE(stored == 0 || stored == kCount) << stored << " records: a torn transaction";
    if (point.mustBeCommitted) {
        EXPECT_EQ(stored, kCount) << "a commit that returned was lost";
    }

    const Scan scan = ScanById(file);
    EXPECT_EQ(scan.fault, "");
    EXPECT_EQ(scan.endCode, kRecordNotAvailable);
    ASSERT_EQ(static_cast<std::int32_t>(scan.ids.size()), stored);
    if (stored == kCount) {
        for (std::int32_t k = 0; k < stored; ++k) {
            ASSERT_EQ(scan.ids[static_cast<std::size_t>(k)], k + 1) << "ids are 1.." << kCount;
        }
    }
    std::int32_t endCode = 0;
    const std::vector<std::int32_t> inRecordOrder =
        TavorenSuite::WalkIds(file, nullptr, true, &endCode);
    EXPECT_EQ(endCode, kRecordNotAvailable);
    EXPECT_EQ(static_cast<std::int32_t>(inRecordOrder.size()), stored);

    const std::int32_t fresh = kCount + 1;
    FillFor(file, fresh);
    SQ_ASSERT_OK(file.Add());
    EXPECT_EQ(file.Records(), stored + 1);
    file.ClearRec();
    file.Record.Id = fresh;
    SQ_ASSERT_OK(file.Get(&file.IdKey));
    EXPECT_EQ(Inconsistency(file), "");
    SQ_EXPECT_OK(file.Close());
}

TEST_F(KilledWriter, LeavesAllOrNoneOfItsTransaction) {
    std::vector<std::string> outcomes;
    int trial = 0;
    for (const KillPoint& point : KillPoints()) {
        SCOPED_TRACE("killed after '" + point.line + "'");
        const std::string owner = DatabasePath("trial" + std::to_string(++trial) + ".db");
        {
            CustomerFile maker(Place(owner));
            SQ_ASSERT_OK(maker.Open(kSharedReadWrite));
            SQ_ASSERT_OK(maker.Close());
        }

        ChildProcess helper;
        ASSERT_EQ(helper.Start(ChildProcess::Beside(TAVOREN_SQLITE_HELPER),
                               {"transaction", owner, "CUSTOMER", std::to_string(kCount),
                                std::to_string(kEvery)}),
                  "");
        std::vector<std::string> seen;
        const bool reached = helper.WaitForLine(point.line, 120s, &seen);
        helper.Kill(SIGKILL);
        bool timedOut = false;
        const int status = helper.Wait(30s, &timedOut);
        ASSERT_TRUE(reached) << "the helper " << DescribeStatus(status) << " after "
                             << (seen.empty() ? std::string("no line") : "'" + seen.back() + "'");
        EXPECT_FALSE(timedOut);
        // The helper never ends by itself before its input closes: the
        // kill, and nothing else, stopped it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << DescribeStatus(status);

        std::int32_t found = -1;
        CheckAfterKill(owner, point, found);
        if (HasFatalFailure()) return;
        outcomes.push_back(point.line + ": " + std::to_string(found));
    }
    std::string summary;
    for (const std::string& o : outcomes) summary += o + "; ";
    RecordProperty("outcomes", summary);
}

}  // namespace
}  // namespace TavorenSqlite
