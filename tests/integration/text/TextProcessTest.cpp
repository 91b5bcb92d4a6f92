// Two processes on one text file: the sharing modes, holds and the file lock
// of one bind the other, and what a process held is free once it is gone,
// also when it was killed.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "DriverSuite.h"
#include "TextDirectory.h"
#include "sqlite/ChildProcess.h"

namespace TavorenText {
namespace {

using Tavoren::ErrData;
using Tavoren::TavDecimal;
using TavorenSqlite::ChildProcess;
using TavorenSuite::ErrorText;
using TavorenSuite::FilePlace;
using TavorenSuite::kSharedReadWrite;
using TavorenSuite::ProductFile;

constexpr std::int32_t kExclusiveReadWrite = 0x12;
constexpr std::int32_t kDenyWriteReadWrite = 0x22;
constexpr std::int32_t kReadDenyNone = 0x40;
constexpr std::int32_t kFileLocked = 106;
constexpr std::int32_t kFileInUse = 107;
constexpr std::int32_t kRecordHeld = 205;
// Bounds each single wait for the helper, so a stuck child fails the test instead of hanging it.
constexpr auto kTimeout = std::chrono::seconds(20);

// The parameter is the driver string, so each test runs once per driver on a fresh file.
class TextProcesses : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        m_dir.Make();
        m_place.driver = GetParam();
        m_place.name = m_dir.PathOf("products.txt");
        ProductFile f(m_place);
        SUITE_ASSERT_OK(f.Create());
        SUITE_ASSERT_OK(f.Open(kSharedReadWrite));
        for (int i = 1; i <= 3; ++i) {
            f.ClearRec();
            f.Record.Id = i;
            f.Record.Name.AssignString("p" + std::to_string(i));
            f.Record.Price.Assign(TavDecimal(7, 2, "1.00"));
            SUITE_ASSERT_OK(f.Add());
        }
        // Closed before the test begins, as a file still open here could clash with the exclusive
        // opens.
        SUITE_ASSERT_OK(f.Close());
    }
    void TearDown() override { m_dir.Remove(); }

    // Starts the helper with `action` on the file; "" when it started.
    std::string Start(ChildProcess& child, const std::string& action,
                      const std::string& mode = {}) {
        // The order is the one the helper expects: action, driver, path and, for open alone, the
        // mode.
        std::vector<std::string> args = {action, m_place.driver, m_place.name};
        if (!mode.empty()) args.push_back(mode);
        return child.Start(ChildProcess::Beside(TAVOREN_TEXT_HELPER), args);
    }
    // The code the helper reports for opening with `mode`.
    std::string OpenElsewhere(std::int32_t mode) {
        ChildProcess child;
        // The mode travels in decimal, 0x22 as "34", because the helper reads it with atoi.
        EXPECT_EQ(Start(child, "open", std::to_string(mode)), "");
        auto line = child.ReadLine(kTimeout);
        // The helper keeps the file open until its input ends, so this must come before Wait. On
        // return the helper is gone and the next call finds the file free of it.
        child.CloseInput();
        child.Wait(kTimeout);
        return line.value_or("no answer");
    }
    // The read must succeed, so the error code left for the caller is that of the Put alone.
    void PutFirst(ProductFile& f) {
        f.Set();
        f.Next();
        ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
        f.Put();
    }

    TextDirectory m_dir;
    FilePlace m_place;
};

TEST_P(TextProcesses, SharingModesBindTheOtherProcess) {
    {
        ProductFile mine(m_place);
        SUITE_ASSERT_OK(mine.Open(kExclusiveReadWrite));
        EXPECT_EQ(OpenElsewhere(kReadDenyNone), std::to_string(kFileInUse));
        SUITE_ASSERT_OK(mine.Close());
    }
    {
        ProductFile mine(m_place);
        SUITE_ASSERT_OK(mine.Open(kDenyWriteReadWrite));
        EXPECT_EQ(OpenElsewhere(kReadDenyNone), "0") << "reading is not denied";
        // This process denies writing only, so the mode that also writes is refused.
        EXPECT_EQ(OpenElsewhere(kSharedReadWrite), std::to_string(kFileInUse));
        SUITE_ASSERT_OK(mine.Close());
    }
    EXPECT_EQ(OpenElsewhere(kExclusiveReadWrite), "0") << "closed here: free again";
}

TEST_P(TextProcesses, HeldRecordIsFreedWhenTheHolderIsKilled) {
    ChildProcess holder;
    ASSERT_EQ(Start(holder, "hold"), "");
    // Waiting for the word makes sure the hold is in place before this process tries its Put.
    ASSERT_TRUE(holder.WaitForLine("held", kTimeout));
    ProductFile mine(m_place);
    SUITE_ASSERT_OK(mine.Open(kSharedReadWrite));
    // The other's hold does not stop this process from opening the file or reading the record,
    // only from putting it back.
    SUITE_EXPECT_ERROR(PutFirst(mine), kRecordHeld);
    // SIGKILL cannot be caught, so the helper gets no chance to release the hold itself.
    holder.Kill(SIGKILL);
    // The process must be gone before the second try, or the hold might still stand.
    holder.Wait(kTimeout);
    SUITE_EXPECT_OK(PutFirst(mine));
}

TEST_P(TextProcesses, FileLockKeepsOutWritersUntilReleased) {
    ChildProcess locker;
    ASSERT_EQ(Start(locker, "lock"), "");
    ASSERT_TRUE(locker.WaitForLine("locked", kTimeout));
    ProductFile mine(m_place);
    SUITE_ASSERT_OK(mine.Open(kSharedReadWrite));
    SUITE_EXPECT_ERROR(PutFirst(mine), kFileLocked);
    // The end of its input makes the helper leave, and its lock goes with it.
    locker.CloseInput();
    locker.Wait(kTimeout);
    SUITE_EXPECT_OK(PutFirst(mine));
}

TEST_P(TextProcesses, ChangesOfTheOtherProcessAreSeen) {
    ProductFile mine(m_place);
    SUITE_ASSERT_OK(mine.Open(kSharedReadWrite));
    // Counting first means that this object has already looked at the file when the other process
    // writes to it.
    EXPECT_EQ(mine.Records(), 3);
    ChildProcess writer;
    ASSERT_EQ(Start(writer, "put"), "");
    EXPECT_EQ(writer.ReadLine(kTimeout).value_or("no answer"), "0");
    // The put action does not wait for its input to end, so no CloseInput is needed.
    writer.Wait(kTimeout);
    mine.Set();
    SUITE_ASSERT_OK(mine.Next());
    EXPECT_EQ(mine.Record.Id, 1);
    // The record the other process put back reads as before, so it is not
    // taken for changed.
    SUITE_EXPECT_OK(mine.Put());
}

// DriverName supplies the part of each test's name that tells the drivers apart.
INSTANTIATE_TEST_SUITE_P(Drivers, TextProcesses, ::testing::Values("ASCII", "BASIC"),
                         ::TavorenSuite::DriverName);

}  // namespace
}  // namespace TavorenText
