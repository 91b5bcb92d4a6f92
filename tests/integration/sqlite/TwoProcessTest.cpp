// A second process adds records to the table while this one reads it: the
// reader sees only whole, committed transactions, every record complete,
// and in the end all of them.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SqliteFixture.h"

namespace TavorenSqlite {
namespace {

using namespace std::chrono_literals;
using Tavoren::ErrData;

constexpr std::int32_t kCount = 2000;
constexpr std::int32_t kBatch = 100;

using SecondProcess = SqliteFixture;

// The highest count the helper has said it committed, from the lines it has
// written so far (without waiting for more).
void TakeAnnouncements(ChildProcess& helper, std::int32_t& committed) {
    const std::string prefix = std::string(kCommitted) + " ";
    while (std::optional<std::string> line = helper.ReadLine(0ms)) {
        if (line->rfind(prefix, 0) == 0) {
            committed = std::max(committed,
                                 static_cast<std::int32_t>(std::stol(line->substr(prefix.size()))));
        }
    }
}

// One look at the table through `file`: its count, a walk over the id key
// and reads by key of records the walk met. `committed` is what the writer
// had announced before the look began; `floor` the count of the previous
// look through this file object.
void Look(CustomerFile& file, std::int32_t committed, std::int32_t& floor) {
    const std::int32_t before = file.Records();
    ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << "Records: " << ErrorText();
    EXPECT_EQ(before % kBatch, 0) << "a count that splits a transaction: " << before;
    EXPECT_GE(before, committed) << "a commit the writer announced is not seen";
    EXPECT_GE(before, floor) << "records went missing";
    EXPECT_LE(before, kCount);
    floor = before;

    const Scan scan = ScanById(file);
    EXPECT_EQ(scan.fault, "");
    EXPECT_EQ(scan.endCode, kRecordNotAvailable);
    const auto walked = static_cast<std::int32_t>(scan.ids.size());
    const std::int32_t after = file.Records();
    ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << "Records: " << ErrorText();
    EXPECT_GE(walked, before) << "the walk missed records that were there before it began";
    EXPECT_LE(walked, after) << "the walk met records that were never committed";

    // Records once seen stay, whole, and are found by their key.
    for (std::size_t k = 0; k < scan.ids.size(); k += 97) {
        const std::int32_t id = scan.ids[k];
        file.ClearRec();
        file.Record.Id = id;
        file.Get(&file.IdKey);
        ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << "Get " << id << ": " << ErrorText();
        EXPECT_EQ(file.Record.Id, id);
        EXPECT_EQ(Inconsistency(file), "") << "Get " << id;
    }
}

TEST_F(SecondProcess, ReaderSeesWholeCommittedTransactionsWhileAnotherProcessAdds) {
    const std::string owner = DatabasePath("shared.db");
    // Makes the database and the table before the writer starts.
    CustomerFile reader(Place(owner));
    SQ_ASSERT_OK(reader.Open(kSharedReadWrite));
    // Without batches: every read looks at the table again.
    CustomerFile single(Place(owner));
    SQ_ASSERT_OK(single.Open(kSharedReadWrite));
    SQ_ASSERT_OK(single.Buffer(1, 0, 0, 0));

    ChildProcess helper;
    ASSERT_EQ(
        helper.Start(ChildProcess::Beside(TAVOREN_SQLITE_HELPER),
                     {"grow", owner, "CUSTOMER", std::to_string(kCount), std::to_string(kBatch)}),
        "");
    ASSERT_TRUE(helper.WaitForLine(kReady, 60s)) << "the helper did not open the table";
    std::int32_t committed = 0;
    std::int32_t floors[2] = {0, 0};
    CustomerFile* const files[2] = {&reader, &single};
    for (int f = 0; f < 2; ++f) Look(*files[f], committed, floors[f]);
    ASSERT_EQ(floors[0], 0);
    ASSERT_TRUE(helper.Send("go\n"));

    // Bounded so a writer that stalls fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    int looks = 0;
    std::set<std::int32_t> counts;
    while (!helper.Poll() && !HasFailure() && std::chrono::steady_clock::now() < deadline) {
        TakeAnnouncements(helper, committed);
        for (int f = 0; f < 2 && !HasFailure(); ++f) {
            Look(*files[f], committed, floors[f]);
            counts.insert(floors[f]);
        }
        ++looks;
    }
    RecordProperty("looks while the helper ran", looks);
    RecordProperty("counts seen", static_cast<int>(counts.size()));
    bool timedOut = false;
    const int status = helper.Wait(60s, &timedOut);
    EXPECT_FALSE(timedOut) << "the helper did not end";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "helper " << DescribeStatus(status) << " after " << looks << " looks";
    TakeAnnouncements(helper, committed);
    EXPECT_EQ(committed, kCount);

    std::vector<std::int32_t> all(kCount);
    std::iota(all.begin(), all.end(), 1);
    for (CustomerFile* file : files) {
        EXPECT_EQ(file->Records(), kCount);
        const Scan scan = ScanById(*file);
        EXPECT_EQ(scan.fault, "");
        EXPECT_EQ(scan.endCode, kRecordNotAvailable);
        EXPECT_EQ(scan.ids, all);
    }
    SQ_EXPECT_OK(single.Close());
    SQ_EXPECT_OK(reader.Close());
}

}  // namespace
}  // namespace TavorenSqlite
