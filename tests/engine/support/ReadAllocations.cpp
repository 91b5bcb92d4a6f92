#include "ReadAllocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "../AllocationCount.h"
#include "../CustomerFile.h"

namespace TavorenDrv::ReadAllocations {
namespace {

using EngineTest::AllocationCount;
using EngineTest::Customers;

// Longer than a short string's inline room, so that a copy of one allocates.
std::string NameOf(int32_t id) { return "Customer Name " + std::to_string(id); }

}  // namespace

void ExpectOrdinaryReadsAllocateNothing(const std::string& driver, std::string owner,
                                        const std::string& table) {
    {
        // The count sees an allocation.
        static void* volatile sink = nullptr;
        AllocationCount probe;
        sink = ::operator new(16);
        ::operator delete(sink);
        ASSERT_EQ(probe.Count(), 1u);
    }
    Customers c(table, driver);
    c.tav.szOwner = owner.data();
    c.tav.nOwnerLen = static_cast<int32_t>(owner.size());
    ASSERT_EQ(c.Create(), 0) << c.b.Text(3);
    ASSERT_EQ(c.Open(), 0) << c.b.Text(3);
    std::vector<int32_t> ids(2000);
    for (size_t i = 0; i < ids.size(); ++i) {
        ids[i] = static_cast<int32_t>(i) + 1;
    }
    std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
    ASSERT_EQ(c.Run(TAV_OP_LOGOUT), 0) << c.b.Text(3);
    for (int32_t id : ids) {
        ASSERT_EQ(c.Add(id, NameOf(id), "Bern", "12.50"), 0) << c.b.Text(3);
    }
    ASSERT_EQ(c.Run(TAV_OP_COMMIT), 0) << c.b.Text(3);

    struct Case {
        const char* what;
        int32_t op;
        int key;
    } cases[] = {
        {"Next by the id key", TAV_OP_NEXT, EngineTest::kById},
        {"Previous by the name key", TAV_OP_PREVIOUS, EngineTest::kByName},
        {"Next in record order", TAV_OP_NEXT, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto set = [&] {
            return k.key ? c.RunKey(TAV_OP_SET_KEY, k.key) : c.Run(TAV_OP_SET);
        };
        // The whole order twice: the read-ahead grows to its largest batch,
        // and the second walk starts with it, as the counted one does.
        for (int walk = 0; walk < 2; ++walk) {
            ASSERT_EQ(set(), 0);
            int rc = 0;
            while ((rc = c.Run(k.op)) == 0) {
            }
            ASSERT_EQ(rc, 201) << c.b.Text(3);
        }
        ASSERT_EQ(set(), 0);
        AllocationCount count;
        for (int i = 0; i < 1500; ++i) {
            ASSERT_EQ(c.Run(k.op), 0) << c.b.Text(3);
        }
        EXPECT_EQ(count.Count(), 0u);
    }

    // Only the Get itself is counted: filling the key value in the test's
    // buffer goes through texts of its own.
    const auto fillKey = [&](int key, int32_t id) {
        c.Clear();
        key == EngineTest::kById ? c.SetLong(EngineTest::kId, id)
                                 : c.SetText(EngineTest::kName, NameOf(id));
    };
    for (int key : {EngineTest::kById, EngineTest::kByName}) {
        SCOPED_TRACE(key == EngineTest::kById ? "Get by the id key" : "Get by the name key");
        fillKey(key, ids[0]);
        ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, key), 0) << c.b.Text(3);
        size_t allocations = 0;
        for (size_t i = 1; i < 1000; ++i) {
            const int32_t id = ids[i];
            fillKey(key, id);
            AllocationCount count;
            ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, key), 0) << c.b.Text(3);
            allocations += count.Count();
            ASSERT_EQ(c.GetLong(EngineTest::kId), id);
        }
        EXPECT_EQ(allocations, 0u);
    }
    EXPECT_EQ(c.Close(), 0);
}

}  // namespace TavorenDrv::ReadAllocations
