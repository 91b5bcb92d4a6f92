// The table behind the open files and views: a descriptor finds its object
// only through its own words, at its own address, until it is closed.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/HandleTable.h"

namespace TavorenDrv {
namespace {

struct Descriptor {
    int32_t nEntry = 0;
    int32_t nCookie = 0;
};

struct DescriptorWords {
    static int32_t Entry(const Descriptor& d) { return d.nEntry; }
    static int32_t Cookie(const Descriptor& d) { return d.nCookie; }
    static void Set(Descriptor& d, int32_t entry, int32_t cookie) {
        d.nEntry = entry;
        d.nCookie = cookie;
    }
    static constexpr const char* kFull = "too many";
};

// Counts the live objects, so a test sees when the table destroys one.
struct Tracked {
    explicit Tracked(int& live) : nLive(live) { ++nLive; }
    ~Tracked() { --nLive; }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    int& nLive;
};

using Table = HandleTable<Tracked, Descriptor, DescriptorWords>;

TEST(HandleTable, FindsTheObjectUntilCloseDestroysItAndZeroesTheWords) {
    int live = 0;
    Table table;
    Descriptor d;
    auto object = std::make_unique<Tracked>(live);
    Tracked* p = object.get();
    table.Enter(d, std::move(object));
    ASSERT_GE(d.nEntry, 1);
    ASSERT_NE(d.nCookie, 0);
    EXPECT_EQ(table.Find(d), p);
    EXPECT_EQ(table.Find(d.nEntry, d.nCookie), p);

    const Descriptor words = d;
    table.Close(d);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(d.nEntry, 0);
    EXPECT_EQ(d.nCookie, 0);
    EXPECT_EQ(table.Find(d), nullptr);
    EXPECT_EQ(table.Find(words.nEntry, words.nCookie), nullptr);
}

TEST(HandleTable, CopiedStaleAndMadeUpWordsFindNothing) {
    int live = 0;
    Table table;
    Descriptor d;
    table.Enter(d, std::make_unique<Tracked>(live));

    // A copy carries the same words but is not the descriptor that opened.
    Descriptor copy = d;
    EXPECT_EQ(table.Find(copy), nullptr);
    table.Close(copy);
    EXPECT_EQ(live, 1) << "closing a copy must leave the original open";
    EXPECT_NE(table.Find(d), nullptr);

    // The freed entry serves the next Enter, under a new cookie.
    const Descriptor old = d;
    table.Close(d);
    Descriptor next;
    table.Enter(next, std::make_unique<Tracked>(live));
    EXPECT_EQ(next.nEntry, old.nEntry);
    EXPECT_NE(next.nCookie, old.nCookie);
    EXPECT_EQ(table.Find(old.nEntry, old.nCookie), nullptr);

    for (const Descriptor made :
         {Descriptor{0, next.nCookie}, Descriptor{-1, 1}, Descriptor{next.nEntry + 1, next.nCookie},
          Descriptor{INT32_MAX, next.nCookie}}) {
        EXPECT_EQ(table.Find(made.nEntry, made.nCookie), nullptr) << made.nEntry;
    }
    EXPECT_EQ(table.Find(next.nEntry, 0), nullptr);
}

TEST(HandleTable, EntriesBeyondOneBlockAndCloseAllAndTheDestructorFreeEverything) {
    int live = 0;
    {
        Table table;
        std::vector<Descriptor> many(600);  // more than one block of entries
        for (Descriptor& d : many) {
            table.Enter(d, std::make_unique<Tracked>(live));
        }
        for (const Descriptor& d : many) {
            ASSERT_NE(table.Find(d), nullptr) << d.nEntry;
        }
        EXPECT_EQ(live, 600);
        table.CloseAll();
        EXPECT_EQ(live, 0);
        EXPECT_EQ(table.Find(many.back()), nullptr);

        Descriptor kept;
        table.Enter(kept, std::make_unique<Tracked>(live));
        EXPECT_EQ(live, 1);
    }
    EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace TavorenDrv
