// Holds, the file lock and the sharing modes between processes: each case
// runs the helper program as another process on the same database file.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SqliteFixture.h"

namespace TavorenSqlite {
namespace {

using namespace std::chrono_literals;
using Tavoren::ErrData;

// Open modes: low nibble access (0 read, 2 read/write), high nibble sharing
// (1 exclusive, 2 deny write, 3 deny read, 4 deny none).
constexpr std::int32_t kExclusive = 0x12;
constexpr std::int32_t kReadDenyWrite = 0x20;
constexpr std::int32_t kReadWriteDenyRead = 0x32;
constexpr std::int32_t kReadOnly = 0x40;
constexpr std::int32_t kRecords = 4;

// Gives each test its own start: a CUSTOMER table with ids 1 to 4, and a way to run the helper on
// that same table.
class MultiProcess : public SqliteFixture {
protected:
    void SetUp() override {
        SqliteFixture::SetUp();
        m_owner = DatabasePath("shared.db");
        CustomerFile file(Place(m_owner));
        SQ_ASSERT_OK(file.Create());
        SQ_ASSERT_OK(file.Open(kSharedReadWrite));
        for (std::int32_t id = 1; id <= kRecords; ++id) {
            FillFor(file, id);
            // Counters reads the balances as plain counts of increments, so they have to start at
            // zero.
            file.Record.Balance.Assign(Tavoren::TavDecimal("0"));
            SQ_ASSERT_OK(file.Add());
        }
        // This handle is closed before a test begins, so that its sharing mode plays no part in
        // the opens under test.
        SQ_ASSERT_OK(file.Close());
    }

    // Starts the helper and waits for its first line.
    std::string Run(ChildProcess& helper, const std::vector<std::string>& args) {
        // The command word stays first and the database and table go in behind it: {"hold", "2",
        // "1"} becomes hold, m_owner, CUSTOMER, 2, 1. args must hold at least the command.
        std::vector<std::string> all{args[0], m_owner, "CUSTOMER"};
        all.insert(all.end(), args.begin() + 1, args.end());
        const std::string started = helper.Start(ChildProcess::Beside(TAVOREN_SQLITE_HELPER), all);
        // Start answers an empty text on success. A failure text is returned in place of the
        // helper's line, so the caller's comparison fails and prints the reason.
        if (!started.empty()) return started;
        return helper.ReadLine(60s).value_or("(no line)");
    }

    std::string m_owner;
};

// The mode opened first, the mode opened second, and whether the second open must be refused with
// kFileInUse.
struct SharingCase {
    const char* name;
    std::int32_t first;
    std::int32_t second;
    bool refused;
};

// Each pair in both orders: which process opens first must not matter.
const SharingCase kSharing[] = {
    {"ExclusiveKeepsOutReaders", kExclusive, kReadOnly, true},
    {"DenyWriteKeepsOutWriters", kReadDenyWrite, kSharedReadWrite, true},
    {"DenyWriteLetsReadersIn", kReadDenyWrite, kReadOnly, false},
    {"DenyReadKeepsOutReaders", kReadWriteDenyRead, kReadOnly, true},
    {"DenyNoneSharesWithDenyNone", kSharedReadWrite, kSharedReadWrite, false},
};

TEST_F(MultiProcess, SharingModesHoldAcrossProcesses) {
    for (const SharingCase& c : kSharing) {
        SCOPED_TRACE(c.name);
        {
            // First order: this process opens with c.first and the helper follows with c.second. A
            // refusal comes back as one line, kRefused, a space and the error code.
            CustomerFile here(Place(m_owner));
            SQ_ASSERT_OK(here.Open(c.first));
            ChildProcess helper;
            EXPECT_EQ(Run(helper, {"open", std::to_string(c.second), "1"}),
                      c.refused ? std::string(kRefused) + " " + std::to_string(kFileInUse)
                                : std::string(kOpened));
            helper.CloseInput();
            helper.Wait(30s);
            SQ_EXPECT_OK(here.Close());
        }
        {
            // Second order: the roles are swapped. The helper must report kOpened before this
            // process tries, otherwise the two opens would race.
            ChildProcess helper;
            ASSERT_EQ(Run(helper, {"open", std::to_string(c.first), "1"}), kOpened);
            CustomerFile here(Place(m_owner));
            here.Open(c.second);
            EXPECT_EQ(ErrData::CurrentErrorCode(), c.refused ? kFileInUse : 0) << ErrorText();
            // Close runs after a refused open too, so its result is not checked.
            here.Close();
            helper.CloseInput();
            helper.Wait(30s);
        }
    }
}

TEST_F(MultiProcess, ExclusiveOpenEndsWithTheKilledProcess) {
    ChildProcess helper;
    ASSERT_EQ(Run(helper, {"open", std::to_string(kExclusive), "1"}), kOpened);
    CustomerFile here(Place(m_owner));
    here.Open(kReadOnly);
    EXPECT_EQ(ErrData::CurrentErrorCode(), kFileInUse) << ErrorText();
    // Create and Remove would take the table from under the other process.
    here.Create();
    EXPECT_EQ(ErrData::CurrentErrorCode(), kFileInUse) << ErrorText();
    // SIGKILL cannot be caught, so the helper gets no chance to close its file. Wait comes before
    // the next open so that the process is really gone by then.
    helper.Kill(SIGKILL);
    helper.Wait(30s);
    // An exclusive open is the strictest check: it would also fail on anything left over from the
    // refused calls above.
    SQ_EXPECT_OK(here.Open(kExclusive));
    SQ_EXPECT_OK(here.Close());
}

// Hold the record of id 2 here without waiting; the answer's code.
std::int32_t TryHold(CustomerFile& file, std::int32_t seconds = 0) {
    if (seconds > 0) {
        file.Hold(seconds);
    } else {
        file.Hold();
    }
    // Hold comes before the Get, and it is the Get's error code that tells whether the record was
    // obtained. The code is read at once, before another call can replace it.
    file.Record.Id = 2;
    file.Get(&file.IdKey);
    return ErrData::CurrentErrorCode();
}

class HeldElsewhere : public MultiProcess {
protected:
    // The helper holds the record of id 2; `here` is opened beside it.
    void HoldInHelper(ChildProcess& helper, CustomerFile& here) {
        // The ASSERT macros leave only this function, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_EQ(Run(helper, {"hold", "2", "1"}), kHeld);
        SQ_ASSERT_OK(here.Open(kSharedReadWrite));
        EXPECT_EQ(TryHold(here), kRecordHeld);
    }
};

TEST_F(HeldElsewhere, RecordIsRefusedUntilReleased) {
    ChildProcess helper;
    CustomerFile here(Place(m_owner));
    ASSERT_NO_FATAL_FAILURE(HoldInHelper(helper, here));
    // Waiting for a hold that stays ends with the same error.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(TryHold(here, 1), kRecordHeld);
    // The wait asked for is one second; 900ms leaves room for timer rounding while still telling a
    // wait from an immediate refusal.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 900ms);
    // A read without Hold (a refused Hold stays armed until Release) gets
    // the record, but may not change it.
    SQ_ASSERT_OK(here.Release());
    here.Record.Id = 2;
    SQ_ASSERT_OK(here.Get(&here.IdKey));
    here.Put();
    EXPECT_EQ(ErrData::CurrentErrorCode(), kRecordHeld) << ErrorText();
    here.Delete();
    EXPECT_EQ(ErrData::CurrentErrorCode(), kRecordHeld) << ErrorText();
    // Other records are free.
    here.Hold();
    // Id 3 shows that the helper's hold covers a single record and not the whole table.
    here.Record.Id = 3;
    SQ_EXPECT_OK(here.Get(&here.IdKey));

    ASSERT_TRUE(helper.Send("release\n"));
    // The helper's answer is awaited before trying again; without it the next TryHold, which does
    // not wait, could run before the release.
    ASSERT_TRUE(helper.WaitForLine(kReleased, 30s));
    EXPECT_EQ(TryHold(here), 0) << ErrorText();
    SQ_EXPECT_OK(here.Put());
    helper.CloseInput();
    helper.Wait(30s);
}

TEST_F(HeldElsewhere, HoldEndsWithTheKilledHolder) {
    ChildProcess helper;
    CustomerFile here(Place(m_owner));
    ASSERT_NO_FATAL_FAILURE(HoldInHelper(helper, here));
    helper.Kill(SIGKILL);
    helper.Wait(30s);
    // No waiting time is given, so the hold must already be free once the killed process has been
    // waited for.
    EXPECT_EQ(TryHold(here), 0) << ErrorText();
    // And this process's hold keeps the next one out.
    ChildProcess second;
    EXPECT_NE(Run(second, {"hold", "2", "1"}), kHeld);
    second.Kill(SIGKILL);
    second.Wait(30s);
}

TEST_F(MultiProcess, FileLockKeepsOtherProcessesFromWriting) {
    ChildProcess helper;
    ASSERT_EQ(Run(helper, {"lock", "1", "1"}), kLocked);
    CustomerFile here(Place(m_owner));
    SQ_ASSERT_OK(here.Open(kSharedReadWrite));
    here.Lock(0);
    EXPECT_EQ(ErrData::CurrentErrorCode(), kFileLocked) << ErrorText();
    // Reading goes on under the other process's lock; the Put and the Add below are what it
    // refuses.
    here.Record.Id = 1;
    SQ_ASSERT_OK(here.Get(&here.IdKey));
    here.Put();
    EXPECT_EQ(ErrData::CurrentErrorCode(), kFileLocked) << ErrorText();
    // Id 99 lies outside the ids 1 to 4 made in SetUp, so a refusal cannot come from a duplicate
    // key. The same buffer is added again once the lock is gone.
    FillFor(here, 99);
    here.Add();
    EXPECT_EQ(ErrData::CurrentErrorCode(), kFileLocked) << ErrorText();

    ASSERT_TRUE(helper.Send("unlock\n"));
    ASSERT_TRUE(helper.WaitForLine(kUnlocked, 30s));
    SQ_EXPECT_OK(here.Lock(0));
    SQ_EXPECT_OK(here.Add());
    SQ_EXPECT_OK(here.Unlock());

    // The second half repeats the lock with a holder that dies without unlocking; the lock must
    // end with it.
    ChildProcess killed;
    ASSERT_EQ(Run(killed, {"lock", "1", "1"}), kLocked);
    here.Lock(0);
    EXPECT_EQ(ErrData::CurrentErrorCode(), kFileLocked) << ErrorText();
    killed.Kill(SIGKILL);
    killed.Wait(30s);
    SQ_EXPECT_OK(here.Lock(0));
    helper.CloseInput();
    helper.Wait(30s);
}

class Counters : public MultiProcess, public ::testing::WithParamInterface<int> {};

// Hold + Get + Put + Release with no transaction: every increment of every
// process must land.
TEST_P(Counters, NoUpdateIsLost) {
    const int processes = GetParam();
    constexpr std::int32_t kRounds = 200;
    std::vector<std::unique_ptr<ChildProcess>> helpers;
    for (int p = 0; p < processes; ++p) {
        helpers.push_back(std::make_unique<ChildProcess>());
        // Start is called directly because Run would wait for each helper's first line. All
        // helpers are started before any is awaited, so that their updates overlap.
        ASSERT_EQ(helpers.back()->Start(ChildProcess::Beside(TAVOREN_SQLITE_HELPER),
                                        {"count", m_owner, "CUSTOMER", std::to_string(kRounds),
                                         std::to_string(kRecords)}),
                  "");
    }
    for (auto& helper : helpers) {
        EXPECT_TRUE(helper->WaitForLine(kCounted, 300s));
        // The exit status is checked apart from the kCounted line, so a helper that reports and
        // then crashes still fails the test.
        const int status = helper->Wait(30s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
    }
    CustomerFile here(Place(m_owner));
    SQ_ASSERT_OK(here.Open(kSharedReadWrite));
    std::int64_t total = 0;
    for (std::int32_t id = 1; id <= kRecords; ++id) {
        here.Record.Id = id;
        SQ_ASSERT_OK(here.Get(&here.IdKey));
        const std::int64_t counted = std::stoll(here.Record.Balance.ToString());
        // The rounds are expected to spread evenly over the ids: two processes give 2 * 200 / 4 =
        // 100 on each record, eight give 400. kRounds must stay a multiple of kRecords for the
        // division to be exact.
        EXPECT_EQ(counted, processes * kRounds / kRecords) << "id " << id;
        total += counted;
    }
    // The sum tells how many updates are missing in all: with two processes it must be 400, so a
    // total of 397 reports 3.
    EXPECT_EQ(total, processes * kRounds) << "lost updates: " << processes * kRounds - total;
}

// Each count runs as its own test on a fresh table from SetUp, named 2Processes or 8Processes.
INSTANTIATE_TEST_SUITE_P(Processes, Counters, ::testing::Values(2, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Processes";
                         });

}  // namespace
}  // namespace TavorenSqlite
