// Eight threads, each with its own file objects on one MEMORY table.
#include <gtest/gtest.h>

#include <thread>

#include "CustomerFile.h"

using namespace EngineTest;

namespace {

// Adds to one table from eight threads at once, each checking its own share while others may still
// be writing. A thread adds its records through its own file object, reads every seventh back by
// id, then walks the rows with its city. Failures go into one tally per thread, read only after
// every join.
TEST(Threads, EightThreadsAddAndReadTenThousandRecordsEach) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 10000;
    const std::string name = UniqueName("THREADS");
    {
        Customers creator{name};
        ASSERT_EQ(creator.Create(), 0);
    }
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Customers f{name};
            int& bad = failures[static_cast<size_t>(t)];
            bad += f.Open() != 0;
            for (int i = 0; i < kPerThread; ++i) {
                // Thread 2 at i = 5 adds id 20006 with city T2, so no two threads share an id or a
                // city.
                bad += f.Add(t * kPerThread + i + 1, "N" + std::to_string(i % 97),
                             "T" + std::to_string(t)) != 0;
            }
            for (int i = 0; i < kPerThread; i += 7) {
                f.Clear();
                f.SetLong(kId, t * kPerThread + i + 1);
                bad += f.RunKey(TAV_OP_GET_KEY, kById) != 0;
                bad += f.GetText(kCity) != "T" + std::to_string(t);
            }
            f.Clear();
            f.SetText(kCity, "T" + std::to_string(t));
            f.b.Init(TAV_OP_SET_KEY_KEY).File(f).Key(f.Key(kByCity)).Key2(f.Key(kByCity)).Call();
            int mine = 0;
            // The walk stops at the next thread's city or at the end of the file, so mine counts
            // just this thread's rows.
            while (f.Next() == 0 && f.GetText(kCity) == "T" + std::to_string(t)) {
                ++mine;
            }
            bad += mine != kPerThread;
            bad += f.Close() != 0;
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << "thread " << t;
    }
    Customers check{name};
    ASSERT_EQ(check.Open(), 0);
    EXPECT_EQ(check.Records(), kThreads * kPerThread);
    check.Close();
}

}  // namespace
