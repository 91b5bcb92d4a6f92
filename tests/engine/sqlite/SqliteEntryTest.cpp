// The SQLITE driver behind the engine entry, driven with raw command blocks
// the way the library drives it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../AllocationCount.h"
#include "../CustomerFile.h"
#include "SqliteTestFixture.h"

namespace TavorenDrv::SqliteTest {
namespace {

using EngineTest::Customers;
using EngineTest::kAmount;
using EngineTest::kById;
using EngineTest::kId;
using EngineTest::kNotes;
using EngineTest::kPhoto;

class SqliteEntryTest : public ::testing::Test {
protected:
    // The command block only points at the characters of m_sOwner, so that string must stay
    // unchanged for as long as the file is used.
    void Own(EngineTest::TestFile& f) {
        f.tav.szOwner = m_sOwner.data();
        f.tav.nOwnerLen = static_cast<int32_t>(m_sOwner.size());
    }
    // A failed ASSERT leaves only this helper, not the test, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void CreateAndOpen(Customers& c) {
        Own(c);
        ASSERT_EQ(c.Create(), 0) << c.b.Text(3);
        ASSERT_EQ(c.Open(), 0) << c.b.Text(3);
    }

    // Declared before m_sOwner, whose initializer calls it.
    TempDir m_dir;
    std::string m_sOwner = m_dir.File("entry.db");
};

TEST_F(SqliteEntryTest, AFileLivesThroughTheEntryInEveryOrder) {
    Customers c("CUST", "SQLITE");
    Own(c);
    ASSERT_EQ(c.Create(), 0) << c.b.Text(1) << " " << c.b.Text(3);
    ASSERT_EQ(c.Open(), 0) << c.b.Text(1) << " " << c.b.Text(3);
    ASSERT_EQ(c.Add(3, "Smith", "Bern", "12.50"), 0) << c.b.Text(3);
    ASSERT_EQ(c.Add(1, "adams", "", "-3.00"), 0);
    ASSERT_EQ(c.Add(2, "Jones", "Zug", "100.00"), 0);
    ASSERT_EQ(c.Add(5, "smith", "Bern", "9.99"), 0);
    // ID 3 is taken. The walks below expect four records, so the refused one must leave no trace.
    EXPECT_NE(c.Add(3, "again"), 0);
    EXPECT_EQ(c.b.d.nParam1, static_cast<int32_t>(ErrorCode::DuplicateKey));

    using Ids = std::vector<int32_t>;
    // Without a key the records come in the order they were added.
    EXPECT_EQ(c.Walk(TAV_OP_NEXT), (Ids{3, 1, 2, 5}));
    EXPECT_EQ(c.Walk(TAV_OP_NEXT, EngineTest::kById), (Ids{1, 2, 3, 5}));
    EXPECT_EQ(c.Walk(TAV_OP_PREVIOUS, EngineTest::kById), (Ids{5, 3, 2, 1}));
    // Case is ignored: adams, Jones, then Smith and smith, a tie that falls back to the order of
    // adding, 3 before 5.
    EXPECT_EQ(c.Walk(TAV_OP_NEXT, EngineTest::kByName), (Ids{1, 2, 3, 5}));
    // Record 1 has a blank city and is left out of this key; Bern gives 3 and 5, Zug gives 2.
    EXPECT_EQ(c.Walk(TAV_OP_NEXT, EngineTest::kByCity), (Ids{3, 5, 2}));
    EXPECT_EQ(c.Walk(TAV_OP_NEXT, EngineTest::kByIdDesc), (Ids{5, 3, 2, 1}));
    EXPECT_EQ(c.Records(), 4);
    ASSERT_EQ(c.Close(), 0);

    ASSERT_EQ(c.Open(), 0) << c.b.Text(3);
    // The exact reverse of the forward walk, tied names included. It ends on record 1, so the
    // amount checked next is that of adams.
    EXPECT_EQ(c.Walk(TAV_OP_PREVIOUS, EngineTest::kByName), (Ids{5, 3, 2, 1}));
    EXPECT_EQ(c.GetText(EngineTest::kAmount), "-3.00");
    EXPECT_EQ(c.Close(), 0);
}

// A Put writes only what changed since the read, so whatever changes the
// engine's copy of the current record after the read must reach the store
// all the same.
TEST_F(SqliteEntryTest, APutStoresMemosClearedAndBlobsWrittenSinceTheRead) {
    Customers c("CUST", "SQLITE");
    ASSERT_NO_FATAL_FAILURE(CreateAndOpen(c));
    c.Clear();
    c.SetLong(kId, 1);
    c.SetMemo(kNotes, "first note");
    c.b.Init(TAV_OP_BLOB_WRITE).File(c).P1(kPhoto).Slot(1, "abc");
    c.b.d.aSlot[1].nLen = c.b.d.aSlot[1].nCap;
    ASSERT_EQ(c.b.Call(), 0);
    ASSERT_EQ(c.Run(TAV_OP_ADD), 0) << c.b.Text(3);

    ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, kById), 0);
    // Written after the read and before the Put. Four bytes replace three, so the size alone shows
    // which blob was stored.
    c.b.Init(TAV_OP_BLOB_WRITE).File(c).P1(kPhoto).Slot(1, "xyz!");
    c.b.d.aSlot[1].nLen = c.b.d.aSlot[1].nCap;
    ASSERT_EQ(c.b.Call(), 0);
    ASSERT_EQ(c.Run(TAV_OP_PUT), 0) << c.b.Text(3);
    ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, kById), 0);
    ASSERT_EQ(c.b.Init(TAV_OP_BLOB_SIZE).File(c).P1(kPhoto).Call(), 0);
    EXPECT_EQ(c.b.d.nResult, 4) << "the blob written in place was stored";

    // Clearing empties the memo and the blob without writing to either, and the Put must count
    // that as a change.
    ASSERT_EQ(c.Run(TAV_OP_CLEAR_RECORD), 0);
    c.SetLong(kId, 1);
    ASSERT_EQ(c.Run(TAV_OP_PUT), 0) << c.b.Text(3);
    // This text exists only in memory. If the blanks below are found, they came from the Get that
    // follows and not from a leftover buffer.
    c.SetMemo(kNotes, "stale");
    ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, kById), 0);
    EXPECT_EQ(c.MemoText(kNotes), std::string(20, ' ')) << "the cleared memo was stored";
    ASSERT_EQ(c.b.Init(TAV_OP_BLOB_SIZE).File(c).P1(kPhoto).Call(), 0);
    EXPECT_EQ(c.b.d.nResult, 0) << "and the cleared blob";
    EXPECT_EQ(c.Close(), 0);
}

TEST_F(SqliteEntryTest, AGetAndAPutOfOneChangedFieldAllocateNothingOnceWarm) {
    Customers c("CUST", "SQLITE");
    ASSERT_NO_FATAL_FAILURE(CreateAndOpen(c));
    for (int32_t id = 1; id <= 100; ++id) {
        ASSERT_EQ(c.Add(id, "Customer Name " + std::to_string(id), "Bern", "1.00"), 0);
    }
    // Only the Get and the Put are counted: the test's decimal text goes
    // through texts of its own.
    size_t allocations = 0;
    // The first pass is left out of the sum, since statements and buffers may still be set up
    // there; the other 99 must allocate nothing.
    for (int32_t id = 1; id <= 100; ++id) {
        c.Clear();
        c.SetLong(kId, id);
        // The counter lives only around the call under test: it is reset before SetText and built
        // anew for the Put.
        std::optional<EngineTest::AllocationCount> count(std::in_place);
        ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, kById), 0) << c.b.Text(3);
        allocations += id > 1 ? count->Count() : 0;
        count.reset();
        // Every amount differs from the stored 1.00, so each Put has a changed field to write; ID
        // 42 gets 2.42, which is read back at the end.
        c.SetText(kAmount, "2." + std::to_string(id % 100));
        count.emplace();
        ASSERT_EQ(c.Run(TAV_OP_PUT), 0) << c.b.Text(3);
        allocations += id > 1 ? count->Count() : 0;
    }
    EXPECT_EQ(allocations, 0u);
    c.SetLong(kId, 42);
    ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, kById), 0);
    EXPECT_EQ(c.GetText(kAmount), "2.42");
    EXPECT_EQ(c.Close(), 0);
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
