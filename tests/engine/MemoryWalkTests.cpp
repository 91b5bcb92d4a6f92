// Walks of MEMORY tables large enough to span many index leaves: the walk
// keeps its place between requests while nothing changes and must still
// see every change another file object makes in between; an ordinary read
// makes no heap allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AllocationCount.h"
#include "CustomerFile.h"

using namespace EngineTest;

namespace {

// The id is the record's first four bytes (a LONG in machine order).
int32_t IdOf(const std::vector<uint8_t>& record) {
    int32_t id = 0;
    std::memcpy(&id, record.data(), sizeof id);
    return id;
}

// Longer than a short string's inline room, so that copying one would allocate.
std::string NameOf(int32_t id) { return "Customer Name Number " + std::to_string(id); }

int32_t GetById(Customers& c, int32_t id) {
    c.SetLong(kId, id);
    return c.RunKey(TAV_OP_GET_KEY, kById);
}

TEST(MemoryWalks, AWalkSeesWhatAnotherFileObjectChangesBetweenItsSteps) {
    const std::string name = UniqueName("WALKED");
    Customers a(name);
    Customers b(name);
    ASSERT_EQ(a.Create(), 0);
    ASSERT_EQ(a.Open(), 0);
    ASSERT_EQ(b.Open(), 0);
    std::set<int32_t> model;
    for (int32_t id = 10; id <= 30000; id += 10) {
        ASSERT_EQ(a.Add(id, "N" + std::to_string(id)), 0) << a.b.Text(3);
        model.insert(id);
    }

    ASSERT_EQ(a.RunKey(TAV_OP_SET_KEY, kById), 0);
    int32_t current = 0;
    int steps = 0;
    while (a.Next() == 0) {
        const int32_t id = a.GetLong(kId);
        auto expected = model.upper_bound(current);
        ASSERT_NE(expected, model.end()) << "read " << id << " after the last record";
        ASSERT_EQ(id, *expected) << "after " << current;
        current = id;
        if (++steps % 50 != 0) {
            continue;
        }
        // The record the walk would read next goes ...
        auto next = model.upper_bound(current);
        if (next != model.end()) {
            ASSERT_EQ(GetById(b, *next), 0);
            ASSERT_EQ(b.Run(TAV_OP_DELETE), 0);
            model.erase(next);
        }
        // ... one comes right after the current one ...
        ASSERT_EQ(b.Add(current + 5, "inserted"), 0);
        model.insert(current + 5);
        // ... the one before it goes and others come behind it, so that what
        // lies before the walk's place shifts ...
        auto behind = model.lower_bound(current);
        if (behind != model.begin()) {
            ASSERT_EQ(GetById(b, *std::prev(behind)), 0);
            ASSERT_EQ(b.Run(TAV_OP_DELETE), 0);
            model.erase(std::prev(behind));
        }
        for (int32_t k = 1; k <= 3; ++k) {
            if (model.insert(current - k).second) {
                ASSERT_EQ(b.Add(current - k, "behind"), 0);
            }
        }
        // ... and one far ahead moves a little.
        const int32_t far = current + 500 - (current + 500) % 10;
        if (model.count(far) != 0 && model.count(far + 3) == 0) {
            ASSERT_EQ(GetById(b, far), 0);
            b.SetLong(kId, far + 3);
            ASSERT_EQ(b.Run(TAV_OP_PUT), 0) << b.b.Text(3);
            model.erase(far);
            model.insert(far + 3);
        }
        // Turning round reads the one before, then the walk goes on.
        if (steps % 200 == 0) {
            ASSERT_EQ(a.Previous(), 0);
            auto before = model.lower_bound(current);
            ASSERT_NE(before, model.begin());
            ASSERT_EQ(a.GetLong(kId), *std::prev(before));
            current = *std::prev(before);
        }
    }
    EXPECT_EQ(a.b.d.nParam1, 201) << "the walk ends with the end-of-file error";
    EXPECT_EQ(current, *model.rbegin());
    EXPECT_EQ(a.Records(), static_cast<int32_t>(model.size()));
    EXPECT_EQ(b.Close(), 0);
    EXPECT_EQ(a.Close(), 0);
}

TEST(MemoryWalks, ADuplicateKeyKeepsRecordOrderWithinAValueAcrossLeaves) {
    Customers c(UniqueName("DUPS"));
    ASSERT_EQ(c.Create(), 0);
    ASSERT_EQ(c.Open(), 0);
    const char* names[] = {"delta", "Alpha", "charlie", "BRAVO"};
    for (int32_t id = 1; id <= 2400; ++id) {
        ASSERT_EQ(c.Add(id, names[id % 4]), 0);
    }
    // By name, case-insensitively, and within one name by record pointer,
    // which here is the order of the ids.
    std::vector<int32_t> expected;
    for (int group : {1, 3, 2, 0}) {
        for (int32_t id = 1; id <= 2400; ++id) {
            if (id % 4 == group) {
                expected.push_back(id);
            }
        }
    }
    EXPECT_EQ(c.Walk(TAV_OP_NEXT, kByName), expected);
    EXPECT_EQ(c.Walk(TAV_OP_PREVIOUS, kByName),
              std::vector<int32_t>(expected.rbegin(), expected.rend()));
    // A Get on the duplicate key reads the first record with the value.
    c.Clear();
    c.SetText(kName, "CHARLIE");
    ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, kByName), 0);
    EXPECT_EQ(c.GetLong(kId), 2);
    // Set at a value goes on from the first record with it.
    c.SetText(kName, "Bravo");
    ASSERT_EQ(c.b.Init(TAV_OP_SET_KEY_KEY).File(c).Key(c.Key(kByName)).Key2(c.Key(kByName)).Call(),
              0);
    ASSERT_EQ(c.Next(), 0);
    EXPECT_EQ(c.GetLong(kId), 3);
    EXPECT_EQ(c.Close(), 0);
}

// A file without memos, as a program that reads plain records has.
class PlainFile : public TestFile {
public:
    explicit PlainFile(const std::string& name)
        : TestFile(name, Stream(), Length(),
                   {{"PLN:BYID", {1}, TAV_KEY_PRIMARY}, {"PLN:BYNAME", {2}, TAV_KEY_NOCASE}}) {}

    int32_t Run(int32_t op) { return b.Init(op).File(*this).Key(Key(1)).Call(); }

    Block b;

private:
    static std::vector<uint8_t> Build(int32_t& recLen) {
        StreamBuilder s;
        s.Field(TAV_TYPE_LONG, "PLN:ID").Field(TAV_TYPE_STRING, "PLN:NAME", 30);
        auto bytes = s.Finish();
        recLen = s.RecordLength();
        return bytes;
    }
    static std::vector<uint8_t> Stream() {
        int32_t n = 0;
        return Build(n);
    }
    static int32_t Length() {
        int32_t n = 0;
        Build(n);
        return n;
    }
};

TEST(MemoryWalks, AnOrdinaryNextPreviousOrGetAllocatesNothing) {
    {
        // The count sees an allocation.
        static void* volatile sink = nullptr;
        AllocationCount probe;
        sink = ::operator new(16);
        ::operator delete(sink);
        ASSERT_EQ(probe.Count(), 1u);
    }
    PlainFile f(UniqueName("PLAIN"));
    ASSERT_EQ(f.Run(TAV_OP_CREATE), 0);
    ASSERT_EQ(f.b.Init(TAV_OP_OPEN).File(f).P1(0x42).Call(), 0);
    std::mt19937 rng(11);
    std::vector<int32_t> ids(3000);
    for (size_t i = 0; i < ids.size(); ++i) {
        ids[i] = static_cast<int32_t>(i) + 1;
    }
    std::shuffle(ids.begin(), ids.end(), rng);
    for (int32_t id : ids) {
        f.Clear();
        f.SetLong(1, id);
        f.SetText(2, NameOf(id));
        ASSERT_EQ(f.Run(TAV_OP_ADD), 0);
    }

    for (int32_t op : {TAV_OP_NEXT, TAV_OP_PREVIOUS}) {
        SCOPED_TRACE(op == TAV_OP_NEXT ? "Next by key" : "Previous by key");
        ASSERT_EQ(f.Run(TAV_OP_SET_KEY), 0);
        // The first reads find the buffers their size.
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(f.Run(op), 0);
        }
        int32_t last = IdOf(f.record);
        AllocationCount count;
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(f.Run(op), 0);
            const int32_t id = f.b.d.nResultKind == TAV_KIND_RECORD ? IdOf(f.record) : -1;
            ASSERT_EQ(id, op == TAV_OP_NEXT ? last + 1 : last - 1);
            last = id;
        }
        EXPECT_EQ(count.Count(), 0u);
    }

    SCOPED_TRACE("Next in record order");
    ASSERT_EQ(f.b.Init(TAV_OP_SET).File(f).Call(), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(f.b.Init(TAV_OP_NEXT).File(f).Call(), 0);
    }
    {
        AllocationCount count;
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(f.b.Init(TAV_OP_NEXT).File(f).Call(), 0);
        }
        EXPECT_EQ(count.Count(), 0u);
    }

    SCOPED_TRACE("Get by key");
    for (int i = 0; i < 3; ++i) {
        f.SetLong(1, ids[static_cast<size_t>(i)]);
        ASSERT_EQ(f.Run(TAV_OP_GET_KEY), 0);
    }
    {
        AllocationCount count;
        for (size_t i = 0; i < 2000; ++i) {
            const int32_t id = ids[i % ids.size()];
            std::memcpy(f.record.data(), &id, sizeof id);
            std::memset(f.record.data() + sizeof id, 0, 30);
            ASSERT_EQ(f.Run(TAV_OP_GET_KEY), 0);
            ASSERT_EQ(IdOf(f.record), id);
            ASSERT_EQ(f.record[sizeof id], 'C') << "the name came with the record";
        }
        EXPECT_EQ(count.Count(), 0u);
    }

    SCOPED_TRACE("Get by a case-insensitive key on a name longer than a short string");
    std::vector<std::string> lowered;
    for (int32_t id : ids) {
        std::string name = NameOf(id);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        name.resize(30, ' ');
        lowered.push_back(std::move(name));
    }
    const auto getByName = [&](size_t i) {
        std::memset(f.record.data(), 0, sizeof(int32_t));
        std::memcpy(f.record.data() + sizeof(int32_t), lowered[i % ids.size()].data(), 30);
        return f.b.Init(TAV_OP_GET_KEY).File(f).Key(f.Key(2)).Call();
    };
    ASSERT_EQ(getByName(0), 0);  // the lookup key's buffer finds its size
    {
        AllocationCount count;
        for (size_t i = 0; i < 2000; ++i) {
            const int32_t id = ids[i % ids.size()];
            ASSERT_EQ(getByName(i), 0);
            ASSERT_EQ(IdOf(f.record), id);
        }
        EXPECT_EQ(count.Count(), 0u);
    }
    EXPECT_EQ(f.Run(TAV_OP_CLOSE), 0);
}

}  // namespace
