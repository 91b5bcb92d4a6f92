// The batches an SQL driver's read-ahead asks for: walks of a given length
// over a table of numbered rows, and the sizes of the statements they cost.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <vector>

#include "engine/driver/ReadAhead.h"

using TavorenDrv::Anchor;
using TavorenDrv::ReadAhead;
using TavorenDrv::RecordPointer;
using TavorenDrv::Row;

namespace {

constexpr RecordPointer kRows = 1000;

// A table whose record order is pointers 1 to kRows; every batch read is
// logged by the size it asked for.
class NumberedTable {
public:
    explicit NumberedTable(size_t longest = ReadAhead::kMaxBatch) : readAhead(longest) {}

    // Positions at `first` and reads `length` rows on (fewer at the end of
    // the table); answers how many it got.
    size_t Walk(RecordPointer first, size_t length) {
        Row row;
        Anchor anchor = Anchor::AtKey(nullptr, first);
        size_t got = 0;
        while (got < length && Fetch(anchor, row)) {
            anchor = Anchor::After(nullptr, row.nPointer);
            ++got;
        }
        return got;
    }

    ReadAhead readAhead;
    std::vector<size_t> batches;

private:
    bool Fetch(const Anchor& anchor, Row& out) {
        return readAhead.Fetch(
            ReadAhead::Order{}, anchor, 1, out,
            [&](bool, size_t n, std::vector<Row>& rows) { return Fill(anchor, n, rows); });
    }

    size_t Fill(const Anchor& anchor, size_t n, std::vector<Row>& rows) {
        batches.push_back(n);
        const bool after = anchor.eKind == Anchor::Kind::After;
        size_t count = 0;
        for (RecordPointer p = anchor.nPointer + (after ? 1 : 0); p <= kRows && count < n; ++p) {
            rows[count++].nPointer = p;
        }
        return count;
    }
};

struct WalkCase {
    const char* name;
    size_t nFixed;                 // Buffer's batch size; 0: none
    std::vector<size_t> walks;     // lengths of walks, each from a new position
    std::vector<size_t> expected;  // the batch sizes all of them asked for
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class ReadAheadBatches : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ReadAheadBatches, SizesFollowTheWalks) {
    const WalkCase& c = GetParam();
    NumberedTable table;
    table.readAhead.SetFixed(c.nFixed);
    RecordPointer start = 1;
    for (const size_t length : c.walks) {
        EXPECT_EQ(table.Walk(start, length), length);
        start += 7;
    }
    EXPECT_EQ(table.batches, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, ReadAheadBatches,
    ::testing::Values(
        WalkCase{"LookupsStayAtSixteen", 0, {1, 1, 3}, {16, 16, 16}},
        WalkCase{"APageOnceKnownIsOneStatement", 0, {100, 100, 100}, {16, 32, 64, 100, 100}},
        WalkCase{"ALookupAfterPagesReadsOnePageThenSixteen",
                 0,
                 {100, 1, 1, 100},
                 {16, 32, 64, 100, 16, 16, 32, 64}},
        WalkCase{"ALongerWalkDoublesFromThePageSize", 0, {40, 100}, {16, 32, 40, 80}},
        WalkCase{"AScanCapsTheFirstBatch", 0, {600, 10}, {16, 32, 64, 128, 256, 256, 256}},
        WalkCase{"BufferFixesEveryBatch", 100, {1, 250}, {100, 100, 100, 100}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

TEST(ReadAhead, AWalkThatEndsEarlyIsMeasuredByWhatItGot) {
    NumberedTable table;
    EXPECT_EQ(table.Walk(kRows - 39, 100), 40U);
    EXPECT_EQ(table.Walk(1, 40), 40U);
    EXPECT_EQ(table.batches, (std::vector<size_t>{16, 32, 40}));
}

TEST(ReadAhead, TheDriversLongestBatchCapsTheGrowthAndTheFirstBatch) {
    NumberedTable table(64);
    EXPECT_EQ(table.Walk(1, 300), 300U);
    EXPECT_EQ(table.Walk(1, 10), 10U);
    EXPECT_EQ(table.batches, (std::vector<size_t>{16, 32, 64, 64, 64, 64, 64}));
}

TEST(ReadAhead, AWalkFollowsALongOneOnlyWhenTheWalkBeforeReachedTheLongestBatch) {
    // After each walk (and Buffer, if any), one row from a new position.
    struct Case {
        const char* name;
        size_t nFixed;
        size_t nWalkBefore;
        bool bAfterLongWalk;
    };
    for (const Case c : {Case{"a scan", 0, 300, true}, Case{"a page", 0, 40, false},
                         Case{"Buffer set after a scan", 64, 300, false}}) {
        SCOPED_TRACE(c.name);
        NumberedTable table(64);
        table.Walk(1, c.nWalkBefore);
        table.readAhead.SetFixed(c.nFixed);
        table.Walk(500, 1);
        EXPECT_EQ(table.readAhead.AfterLongWalk(), c.bAfterLongWalk);
    }
}

}  // namespace
