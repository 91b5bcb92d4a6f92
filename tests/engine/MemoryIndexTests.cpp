// The MEMORY driver's index forms against the standard containers they
// replace: random inserts and erases large enough to split leaves and to
// merge them again, then every way of reading the order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/drivers/memory/MemoryIndex.h"

using TavorenDrv::Direction;
using TavorenDrv::ExactIndex;
using TavorenDrv::OrderedIndex;
using TavorenDrv::RecordPointer;

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// An entry as the store makes it: key bytes, then the pointer big-endian.
std::string Entry(uint32_t key, RecordPointer ptr, size_t keyWidth) {
    std::string e(keyWidth, '\0');
    for (size_t i = 0; i < keyWidth && i < 4; ++i) {
        e[keyWidth - 1 - i] = static_cast<char>((key >> (8 * i)) & 0xFF);
    }
    const auto p = static_cast<uint32_t>(ptr);
    for (int i = 3; i >= 0; --i) {
        e.push_back(static_cast<char>((p >> (8 * i)) & 0xFF));
    }
    return e;
}

std::string At(const OrderedIndex& index, OrderedIndex::Place p) {
    return std::string(reinterpret_cast<const char*>(index.Entry(p)), index.Width());
}

std::vector<std::string> Forward(const OrderedIndex& index) {
    std::vector<std::string> out;
    for (auto p = index.First(); !p.AtEnd(); index.Step(p, Direction::Forward)) {
        out.push_back(At(index, p));
    }
    return out;
}

std::vector<std::string> Backward(const OrderedIndex& index) {
    std::vector<std::string> out;
    for (auto p = index.Last(); !p.AtEnd(); index.Step(p, Direction::Backward)) {
        out.push_back(At(index, p));
    }
    return out;
}

// Compares every reading of the index with the set: both walks, pointers,
// bounds for full and prefix probes, and the read-ahead places.
void ExpectSame(const OrderedIndex& index, const std::set<std::string>& model, size_t keyWidth,
                std::mt19937& rng) {
    ASSERT_EQ(index.Size(), model.size());
    const std::vector<std::string> expected(model.begin(), model.end());
    ASSERT_EQ(Forward(index), expected);
    ASSERT_EQ(Backward(index), std::vector<std::string>(expected.rbegin(), expected.rend()));
    for (int i = 0; i < 200; ++i) {
        const uint32_t key = rng() % 3000;
        const RecordPointer ptr = static_cast<RecordPointer>(rng() % 3000);
        const std::string full = Entry(key, ptr, keyWidth);
        const std::string prefix = full.substr(0, keyWidth);
        for (const std::string& probe : {full, prefix}) {
            const auto lower = index.LowerBound(Bytes(probe), probe.size());
            const auto lowerModel = model.lower_bound(probe);
            ASSERT_EQ(lower.AtEnd(), lowerModel == model.end());
            if (!lower.AtEnd()) {
                ASSERT_EQ(At(index, lower), *lowerModel);
            }
            const auto upper = index.UpperBound(Bytes(probe), probe.size());
            // Every entry that starts with a prefix probe is above it, as in
            // the set's order of strings.
            const auto upperModel = model.upper_bound(probe);
            ASSERT_EQ(upper.AtEnd(), upperModel == model.end());
            if (!upper.AtEnd()) {
                ASSERT_EQ(At(index, upper), *upperModel);
                const std::string& e = *upperModel;
                RecordPointer p = 0;
                for (size_t k = e.size() - 4; k < e.size(); ++k) {
                    p = (p << 8) | static_cast<unsigned char>(e[k]);
                }
                ASSERT_EQ(index.PointerAt(upper), p);
            }
        }
    }
    // Ahead is n single steps, or the end when those leave the next leaf.
    auto p = index.First();
    for (size_t i = 0; !p.AtEnd() && i < expected.size(); i += 37) {
        for (Direction dir : {Direction::Forward, Direction::Backward}) {
            for (size_t d : {size_t{1}, size_t{8}, size_t{300}}) {
                const auto ahead = index.Ahead(p, dir, d);
                auto walked = p;
                for (size_t k = 0; k < d && !walked.AtEnd(); ++k) {
                    index.Step(walked, dir);
                }
                if (!ahead.AtEnd()) {
                    ASSERT_FALSE(walked.AtEnd());
                    ASSERT_EQ(At(index, ahead), At(index, walked));
                }
            }
        }
        for (int k = 0; k < 37; ++k) {
            index.Step(p, Direction::Forward);
        }
    }
}

TEST(MemoryIndex, OrderedIndexKeepsTheOrderOfASetThroughSplitsAndMerges) {
    constexpr size_t kKeyWidth = 8;
    OrderedIndex index(kKeyWidth + 4);
    std::set<std::string> model;
    std::mt19937 rng(42);
    ExpectSame(index, model, kKeyWidth, rng);

    // Enough entries for dozens of leaves; keys repeat, pointers tell apart.
    std::vector<std::string> added;
    for (int i = 0; i < 20000; ++i) {
        const std::string e = Entry(rng() % 3000, static_cast<RecordPointer>(i + 1), kKeyWidth);
        index.Insert(Bytes(e));
        model.insert(e);
        added.push_back(e);
    }
    index.Insert(Bytes(added.front()));  // already there: no second copy
    ExpectSame(index, model, kKeyWidth, rng);

    // Erasing most of them, in a random order, merges leaves again.
    std::shuffle(added.begin(), added.end(), rng);
    for (size_t i = 0; i < added.size() * 9 / 10; ++i) {
        EXPECT_TRUE(index.Erase(Bytes(added[i])));
        model.erase(added[i]);
        if (i % 4000 == 0) {
            ExpectSame(index, model, kKeyWidth, rng);
        }
    }
    EXPECT_FALSE(index.Erase(Bytes(added.front()))) << "erasing what is gone";
    ExpectSame(index, model, kKeyWidth, rng);

    // Runs of neighbours: the front and the back of the order.
    for (uint32_t k = 0; k < 2000; ++k) {
        for (uint32_t key : {k, 100000 + k}) {
            const std::string e = Entry(key, 1, kKeyWidth);
            index.Insert(Bytes(e));
            model.insert(e);
        }
    }
    ExpectSame(index, model, kKeyWidth, rng);

    index.Clear();
    model.clear();
    ExpectSame(index, model, kKeyWidth, rng);
    EXPECT_TRUE(index.First().AtEnd());
    EXPECT_TRUE(index.Last().AtEnd());
}

TEST(MemoryIndex, OrderedIndexTakesWideEntries) {
    // A long text key: a leaf holds only a few of them.
    constexpr size_t kKeyWidth = 1000;
    OrderedIndex index(kKeyWidth + 4);
    std::set<std::string> model;
    std::mt19937 rng(7);
    for (int i = 0; i < 600; ++i) {
        const std::string e = Entry(rng() % 3000, static_cast<RecordPointer>(i + 1), kKeyWidth);
        index.Insert(Bytes(e));
        model.insert(e);
    }
    ExpectSame(index, model, kKeyWidth, rng);
}

TEST(MemoryIndex, ExactIndexAnswersLikeAHashMapThroughGrowthAndErasure) {
    // Two-byte keys over a small range: long probe runs, wrapping at the end
    // of the table, and erasures in the middle of runs.
    constexpr size_t kKeyWidth = 2;
    ExactIndex index(kKeyWidth);
    std::unordered_map<std::string, RecordPointer> model;
    std::mt19937 rng(3);
    const auto key = [](uint32_t k) {
        return std::string{static_cast<char>(k >> 8), static_cast<char>(k & 0xFF)};
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string k = key(rng() % 5000);
        const auto ptr = static_cast<RecordPointer>(rng() % 100000 + 1);
        switch (rng() % 3) {
            case 0:
            case 1:
                index.Assign(Bytes(k), ptr);
                model[k] = ptr;
                break;
            default: {
                // Only the owner's pointer removes the key.
                auto it = model.find(k);
                const RecordPointer owner = it == model.end() ? ptr : it->second;
                index.EraseIf(Bytes(k), owner + 1);
                index.EraseIf(Bytes(k), owner);
                model.erase(k);
                break;
            }
        }
        if (round % 1000 == 0) {
            for (uint32_t probe = 0; probe < 5000; ++probe) {
                const std::string pk = key(probe);
                auto it = model.find(pk);
                ASSERT_EQ(index.Find(Bytes(pk)), it == model.end() ? 0 : it->second)
                    << "key " << probe << " after round " << round;
            }
        }
    }
    index.Clear();
    EXPECT_EQ(index.Find(Bytes(key(1))), 0);
}

TEST(MemoryIndex, ExactIndexOfAKeyWithoutBytes) {
    ExactIndex index(0);
    const uint8_t none = 0;
    EXPECT_EQ(index.Find(&none), 0);
    index.Assign(&none, 9);
    EXPECT_EQ(index.Find(&none), 9);
    index.EraseIf(&none, 9);
    EXPECT_EQ(index.Find(&none), 0);
}

}  // namespace
