// Two file objects on one MEMORY table: sharing modes, Watch, Hold, Lock and
// transactions.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCount.h"
#include "CustomerFile.h"

using namespace EngineTest;

namespace {

class TwoObjects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(a.Create(), 0);
        ASSERT_EQ(a.Open(), 0);
        ASSERT_EQ(b.Open(), 0);
        ASSERT_EQ(a.Add(1, "Ann", "Aarau"), 0);
        ASSERT_EQ(a.Add(2, "Ben", "Bern"), 0);
    }
    void TearDown() override {
        a.Close();
        b.Close();
    }

    // Reads record `id` by the primary key.
    int32_t Get(Customers& f, int32_t id) {
        f.Clear();
        f.SetLong(kId, id);
        return f.RunKey(TAV_OP_GET_KEY, kById);
    }

    std::string m_name = UniqueName("SHARED");
    Customers a{m_name};
    Customers b{m_name};
};

TEST_F(TwoObjects, BothSeeOneTable) {
    ASSERT_EQ(b.Add(3, "Cid"), 0);
    EXPECT_EQ(a.Records(), 3);
    ASSERT_EQ(Get(a, 3), 0);
    EXPECT_EQ(a.GetText(kName), "Cid");
}

TEST_F(TwoObjects, SharingModesConflict) {
    struct Case {
        int32_t held;
        int32_t wanted;
        int32_t result;
    } cases[] = {
        {0x42, 0x42, 0},                     // deny none, twice
        {0x42, 0x12, 107},                   // exclusive while another has it
        {0x22, 0x40, 0},                     // deny write lets a reader in
        {0x22, 0x42, 107},                   // but not a writer
        {0x32, 0x41, 0},                     // deny read lets a writer in
        {0x32, 0x40, 107}, {0x40, 0x22, 0},  // a reader does not stop deny write
        {0x42, 0x22, 107},                   // a writer does
    };
    a.Close();
    b.Close();
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.held) + " then " + std::to_string(k.wanted));
        ASSERT_EQ(a.Open(k.held), 0);
        EXPECT_EQ(b.Open(k.wanted), k.result);
        a.Close();
        b.Close();
    }
}

TEST_F(TwoObjects, WatchNoticesAChangeByTheOtherObject) {
    ASSERT_EQ(a.Run(TAV_OP_WATCH), 0);
    ASSERT_EQ(Get(a, 1), 0);
    ASSERT_EQ(Get(b, 1), 0);
    b.SetText(kCity, "Basel");
    ASSERT_EQ(b.Run(TAV_OP_PUT), 0);
    a.SetText(kCity, "Chur");
    EXPECT_EQ(a.Run(TAV_OP_PUT), 204);
    EXPECT_EQ(a.b.Text(1), "Record changed by another user");
    ASSERT_EQ(Get(a, 1), 0);
    EXPECT_EQ(a.GetText(kCity), "Basel") << "the refused Put stored nothing";

    // Without Watch the last writer wins; with it a deletion is noticed too.
    a.SetText(kCity, "Chur");
    EXPECT_EQ(a.Run(TAV_OP_PUT), 0);
    a.Run(TAV_OP_WATCH);
    ASSERT_EQ(Get(a, 2), 0);
    ASSERT_EQ(Get(b, 2), 0);
    ASSERT_EQ(b.Run(TAV_OP_DELETE), 0);
    EXPECT_EQ(a.Run(TAV_OP_PUT), 204);
}

TEST_F(TwoObjects, HoldKeepsOthersOffUntilRelease) {
    ASSERT_EQ(a.Run(TAV_OP_HOLD), 0);
    ASSERT_EQ(Get(a, 1), 0);
    ASSERT_EQ(Get(b, 1), 0) << "a plain read of a held record is allowed";
    EXPECT_EQ(b.Run(TAV_OP_PUT), 205);
    EXPECT_EQ(b.Run(TAV_OP_DELETE), 205);
    b.Run(TAV_OP_HOLD);
    EXPECT_EQ(Get(b, 1), 205);
    b.Run(TAV_OP_HOLD);
    ASSERT_EQ(Get(b, 2), 0) << "another record is free";
    ASSERT_EQ(a.Run(TAV_OP_RELEASE), 0);
    ASSERT_EQ(Get(b, 1), 0);
    EXPECT_EQ(b.Run(TAV_OP_PUT), 0);
    // Closing releases holds too.
    a.Run(TAV_OP_HOLD);
    ASSERT_EQ(Get(a, 1), 0);
    a.Close();
    ASSERT_EQ(Get(b, 1), 0);
    EXPECT_EQ(b.Run(TAV_OP_PUT), 0);
}

TEST_F(TwoObjects, FileLockStopsTheOtherObjectsWrites) {
    ASSERT_EQ(a.b.Init(TAV_OP_LOCK).File(a).P1(0).Call(), 0);
    EXPECT_EQ(b.Add(9, "Nope"), 106);
    EXPECT_EQ(b.b.Init(TAV_OP_LOCK).File(b).P1(0).Call(), 106);
    EXPECT_EQ(a.Add(9, "Mine"), 0);
    ASSERT_EQ(a.Run(TAV_OP_UNLOCK), 0);
    EXPECT_EQ(b.Add(10, "Now"), 0);
}

class Transactions : public TwoObjects {
protected:
    int32_t Logout(std::vector<TestFile*> files, int32_t timeout = 0) {
        t.Init(TAV_OP_LOGOUT).P1(timeout).P2(static_cast<int32_t>(files.size()));
        for (size_t i = 0; i < files.size(); ++i) {
            t.d.pFiles[i] = &files[i]->tav;
        }
        return t.Call();
    }
    int32_t End(int32_t op) { return t.Init(op).Call(); }

    Block t;
};

TEST_F(Transactions, RollbackRestoresAddedChangedAndDeletedRecords) {
    ASSERT_EQ(Logout({&a}), 0);
    ASSERT_EQ(a.Add(3, "Cid"), 0);
    ASSERT_EQ(Get(a, 1), 0);
    a.SetText(kName, "Changed");
    ASSERT_EQ(a.Run(TAV_OP_PUT), 0);
    ASSERT_EQ(Get(a, 2), 0);
    ASSERT_EQ(a.Run(TAV_OP_DELETE), 0);
    ASSERT_EQ(End(TAV_OP_ROLLBACK), 0);

    EXPECT_EQ(a.Walk(TAV_OP_NEXT, kById), (std::vector<int32_t>{1, 2}));
    ASSERT_EQ(Get(a, 1), 0);
    EXPECT_EQ(a.GetText(kName), "Ann");
    ASSERT_EQ(Get(b, 2), 0);
    EXPECT_EQ(b.GetText(kName), "Ben");
}

TEST_F(Transactions, CommitKeepsAndOneTransactionAtATime) {
    EXPECT_EQ(End(TAV_OP_COMMIT), 602);
    EXPECT_EQ(End(TAV_OP_ROLLBACK), 602);
    ASSERT_EQ(Logout({&a, &b}), 0);
    EXPECT_EQ(Logout({&a}), 601);
    ASSERT_EQ(a.Add(3, "Cid"), 0);
    ASSERT_EQ(b.Add(4, "Dan"), 0) << "both objects take part";
    ASSERT_EQ(End(TAV_OP_COMMIT), 0);
    EXPECT_EQ(a.Records(), 4);
    ASSERT_EQ(Logout({&a}), 0);
    ASSERT_EQ(End(TAV_OP_ROLLBACK), 0);
    EXPECT_EQ(a.Records(), 4);
}

TEST_F(Transactions, LogoutWaitsForAFileLockAndFailsCleanly) {
    ASSERT_EQ(b.b.Init(TAV_OP_LOCK).File(b).P1(0).Call(), 0);
    EXPECT_EQ(Logout({&a}, 0), 106);
    EXPECT_EQ(End(TAV_OP_COMMIT), 602) << "the failed Logout started nothing";
    Customers closed{UniqueName("NEVER_OPENED")};
    EXPECT_EQ(Logout({&closed}), 105);
}

// A rollback restores the records as the transaction found them; a write by
// a file object outside the transaction, or by another thread, in between
// would be undone with it, so the transaction's files are locked to them.
TEST_F(Transactions, OnlyTheTransactionsObjectsWriteItsFilesUntilItEnds) {
    ASSERT_EQ(Logout({&a}), 0);
    EXPECT_EQ(b.Add(5, "Outside"), 106) << "an object not in the Logout";
    EXPECT_EQ(b.b.Init(TAV_OP_LOCK).File(b).P1(0).Call(), 106);
    int32_t fromOtherThread = 0;
    int32_t logoutOnOtherThread = 0;
    std::thread([&] {
        Customers c{m_name};
        ASSERT_EQ(c.Open(), 0);
        fromOtherThread = c.Add(6, "Elsewhere");
        Block other;
        other.Init(TAV_OP_LOGOUT).P1(0).P2(1);
        other.d.pFiles[0] = &c.tav;
        logoutOnOtherThread = other.Call();
        c.Close();
    }).join();
    EXPECT_EQ(fromOtherThread, 106);
    EXPECT_EQ(logoutOnOtherThread, 106);
    ASSERT_EQ(a.Add(3, "Cid"), 0);
    ASSERT_EQ(End(TAV_OP_ROLLBACK), 0);
    EXPECT_EQ(b.Add(4, "Dan"), 0) << "the file lock ended with the transaction";
    EXPECT_EQ(a.Walk(TAV_OP_NEXT, kById), (std::vector<int32_t>{1, 2, 4}));

    ASSERT_EQ(Logout({&a, &b}), 0);
    EXPECT_EQ(b.Add(7, "Partner"), 0) << "both objects share the transaction's lock";
    ASSERT_EQ(End(TAV_OP_COMMIT), 0);
}

// Threads that add one to a counter inside Logout/Commit, retrying while
// the file is locked, lose no update.
TEST_F(Transactions, ConcurrentIncrementsInsideTransactionsLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            Customers c{m_name};
            if (c.Open() != 0) {
                ++failures;
                return;
            }
            Block tx;
            for (int done = 0; done < kRounds;) {
                tx.Init(TAV_OP_LOGOUT).P1(1).P2(1);
                tx.d.pFiles[0] = &c.tav;
                if (tx.Call() != 0) {
                    continue;
                }
                c.Clear();
                c.SetLong(kId, 1);
                bool ok = c.RunKey(TAV_OP_GET_KEY, kById) == 0;
                if (ok) {
                    c.SetText(kAmount, std::to_string(std::stoi(c.GetText(kAmount)) + 1));
                    ok = c.Run(TAV_OP_PUT) == 0;
                }
                if (tx.Init(ok ? TAV_OP_COMMIT : TAV_OP_ROLLBACK).Call() != 0) {
                    ++failures;
                }
                done += ok ? 1 : 0;
            }
            c.Close();
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    ASSERT_EQ(Get(a, 1), 0);
    EXPECT_EQ(std::stoi(a.GetText(kAmount)), kThreads * kRounds);
}

// The undo log of a long transaction grows by doubling: growing it by one
// entry an insert moved the whole log every time, which made a transaction
// of a million inserts take quadratic time.
TEST_F(Transactions, ALongTransactionsUndoLogGrowsByDoubling) {
    constexpr int32_t kAdds = 2000;
    size_t outside = 0;
    {
        AllocationCount count;
        for (int32_t i = 0; i < kAdds; ++i) {
            ASSERT_EQ(a.Add(1000 + i, "Out"), 0);
        }
        outside = count.Count();
    }
    ASSERT_EQ(Logout({&a}), 0);
    size_t inside = 0;
    {
        AllocationCount count;
        for (int32_t i = 0; i < kAdds; ++i) {
            ASSERT_EQ(a.Add(5000 + i, "In"), 0);
        }
        inside = count.Count();
    }
    ASSERT_EQ(End(TAV_OP_ROLLBACK), 0);
    EXPECT_EQ(a.Records(), 2 + kAdds);
    // The log's few doublings, not one move per insert.
    EXPECT_LT(inside, outside + 64);
}

}  // namespace
