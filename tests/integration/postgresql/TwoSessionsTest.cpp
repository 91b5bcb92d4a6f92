// Two programs on two connections to one server: what one holds, locks or
// opens exclusively, the other meets as an error, and a change one makes
// shows in the other's Watch. Each lock goes when its program ends.
#include <chrono>
#include <cstdint>
#include <string>

#include "PostgresqlFixture.h"

namespace TavorenPostgresql {
namespace {

using namespace std::chrono_literals;

using TwoSessions = PostgresqlFixture;

TEST_F(TwoSessions, AHeldRecordIsHeldForTheOtherProgramUntilItEnds) {
    const std::string table = FreshTable("held");
    MakeCustomers(table, 5);
    ChildProcess helper;
    StartHelper(helper, {"hold", TestOwner(), table, "3"}, "held");

    CustomerFile file(Place(table));
    PG_ASSERT_OK(file.Open(TavorenSqlite::kSharedReadWrite));
    PG_EXPECT_ERROR((file.Hold(0), GetById(file, 3)), kRecordHeld);
    // Another record, and reading without a hold, stay free.
    PG_EXPECT_ERROR((file.Hold(0), GetById(file, 4)), 0);
    PG_EXPECT_ERROR(file.Release(), 0);
    PG_ASSERT_OK(GetById(file, 3));
    file.Record.City.AssignString("Elsewhere");
    PG_EXPECT_ERROR(file.Put(), kRecordHeld);

    helper.CloseInput();
    EXPECT_EQ(helper.Wait(30s), 0);
    PG_EXPECT_ERROR((file.Hold(0), GetById(file, 3)), 0);
    file.Record.City.AssignString("Elsewhere");
    PG_EXPECT_ERROR(file.Put(), 0);
    PG_EXPECT_ERROR(file.Close(), 0);
}

TEST_F(TwoSessions, ALockedFileRefusesTheOtherProgramsLocksAndWrites) {
    const std::string table = FreshTable("locked");
    MakeCustomers(table, 3);
    ChildProcess helper;
    StartHelper(helper, {"lock", TestOwner(), table}, "locked");

    CustomerFile file(Place(table));
    PG_ASSERT_OK(file.Open(TavorenSqlite::kSharedReadWrite));
    PG_EXPECT_ERROR(file.Lock(0), kFileLocked);
    // The engine reports a hold the file lock refuses as a held record.
    PG_EXPECT_ERROR((file.Hold(0), GetById(file, 2)), kRecordHeld);
    PG_EXPECT_ERROR(file.Release(), 0);
    TavorenSqlite::FillFor(file, 10);
    PG_EXPECT_ERROR(file.Add(), kFileLocked);
    PG_ASSERT_OK(GetById(file, 1));
    file.Record.City.AssignString("Elsewhere");
    PG_EXPECT_ERROR(file.Put(), kFileLocked);
    PG_EXPECT_ERROR(file.Delete(), kFileLocked);
    // Reading goes on.
    EXPECT_EQ(file.Records(), 3);

    helper.CloseInput();
    EXPECT_EQ(helper.Wait(30s), 0);
    TavorenSqlite::FillFor(file, 10);
    PG_EXPECT_ERROR(file.Add(), 0);
    PG_EXPECT_ERROR(file.Lock(0), 0);
    PG_EXPECT_ERROR(file.Close(), 0);
}

// Open modes: low nibble access (0 read, 1 write, 2 read/write), high
// nibble sharing (1 exclusive, 2 deny write, 3 deny read, 4 deny none).
struct SharingCase {
    std::int32_t first;   // the helper's
    std::int32_t second;  // this program's
    bool admitted;
};

TEST_F(TwoSessions, SharingModesHoldBetweenPrograms) {
    const SharingCase cases[] = {
        {0x42, 0x42, true},  {0x42, 0x12, false}, {0x12, 0x40, false}, {0x20, 0x40, true},
        {0x20, 0x42, false}, {0x30, 0x41, true},  {0x30, 0x40, false}, {0x41, 0x20, false},
        {0x40, 0x20, true},  {0x22, 0x20, false},
    };
    const std::string table = FreshTable("sharing");
    MakeCustomers(table, 1);
    for (const SharingCase& c : cases) {
        SCOPED_TRACE("helper " + std::to_string(c.first) + ", then " + std::to_string(c.second));
        ChildProcess helper;
        StartHelper(helper, {"open", TestOwner(), table, std::to_string(c.first)}, "opened");
        CustomerFile file(Place(table));
        file.Open(c.second);
        EXPECT_EQ(Tavoren::ErrData::CurrentErrorCode(), c.admitted ? 0 : kFileInUse) << ErrorText();
        file.Close();
        helper.CloseInput();
        EXPECT_EQ(helper.Wait(30s), 0);
    }
    // With the other program gone, an exclusive open succeeds.
    CustomerFile file(Place(table));
    PG_EXPECT_ERROR(file.Open(0x12), 0);
}

TEST_F(TwoSessions, WatchSeesAChangeTheOtherProgramMade) {
    const std::string table = FreshTable("watched");
    MakeCustomers(table, 3);
    CustomerFile file(Place(table));
    PG_ASSERT_OK(file.Open(TavorenSqlite::kSharedReadWrite));
    PG_ASSERT_OK((file.Watch(), GetById(file, 2)));

    ChildProcess helper;
    StartHelper(helper, {"change", TestOwner(), table, "2"}, "changed");
    EXPECT_EQ(helper.Wait(30s), 0);

    file.Record.City.AssignString("Mine");
    PG_EXPECT_ERROR(file.Put(), kRecordChanged);
    PG_ASSERT_OK(GetById(file, 2));
    EXPECT_EQ(TavorenSuite::Trimmed(file.Record.Name), "Changed elsewhere");
    // Read again without Watch: the Put goes through.
    file.Record.City.AssignString("Mine");
    PG_EXPECT_ERROR(file.Put(), 0);
}

}  // namespace
}  // namespace TavorenPostgresql
