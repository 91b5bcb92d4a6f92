// Exact gets on a unique key and full key-order scans of a MEMORY table of
// ten-field records, through the engine entry, next to std::unordered_map and
// std::map holding the same records.
#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <random>
#include <unordered_map>

#include "EngineFixture.h"

using namespace EngineTest;

namespace {

// Both sides hold the ids 1 to kRecords, and the random gets draw from that range, so each get
// looks for a record that exists.
constexpr int32_t kRecords = 1000000;

std::vector<uint8_t> TenFields(int32_t& recLen) {
    StreamBuilder b;
    b.Field(TAV_TYPE_LONG, "B:ID")
        .Field(TAV_TYPE_STRING, "B:NAME", 20)
        .Field(TAV_TYPE_STRING, "B:CITY", 12)
        .Field(TAV_TYPE_LONG, "B:COUNT")
        .Field(TAV_TYPE_DECIMAL, "B:AMOUNT", 6, 2)
        .Field(TAV_TYPE_DATE, "B:SINCE")
        .Field(TAV_TYPE_TIME, "B:AT")
        .Field(TAV_TYPE_REAL, "B:RATIO")
        .Field(TAV_TYPE_SHORT, "B:FLAGS")
        .Field(TAV_TYPE_STRING, "B:CODE", 8);
    auto s = b.Finish();
    recLen = b.RecordLength();
    return s;
}

struct Table {
    // recLen is declared before file, so its zero initializer runs first and TenFields then fills
    // it. Length() builds the stream again because the order in which arguments are evaluated is
    // unspecified, so recLen could not be relied on beside TenFields(recLen).
    Table() : file("BENCH_TEN", TenFields(recLen), Length(), {{"B:BYID", {1}, TAV_KEY_PRIMARY}}) {
        block.Init(TAV_OP_CREATE).File(file).Call();
        block.Init(TAV_OP_OPEN).File(file).P1(0x42).Call();
        for (int32_t id = 1; id <= kRecords; ++id) {
            file.Clear();
            file.SetLong(1, id);
            file.SetText(2, "Name " + std::to_string(id));
            // Field 4 is the LONG B:COUNT, set here from text: id 12345 gives "345".
            file.SetText(4, std::to_string(id % 1000));
            block.Init(TAV_OP_ADD).File(file).Call();
        }
    }
    static int32_t Length() {
        int32_t n = 0;
        TenFields(n);
        return n;
    }
    int32_t recLen = 0;
    TestFile file;
    Block block;
};

// The table is built on the first call and shared by both engine benchmarks, which call this
// before their timed loops, so loading is not measured.
Table& Shared() {
    static Table table;
    return table;
}

using Record = std::array<uint8_t, 80>;

void EngineGetByUniqueKey(benchmark::State& state) {
    Table& t = Shared();
    // The seed is the same as in UnorderedMapGet, so both draw the same sequence of ids.
    std::mt19937 rng(7);
    for (auto _ : state) {
        // The wanted id goes into the record buffer, in the field the key is built on. The
        // remainder is 0 to 999999, so adding one gives 1 to 1000000.
        t.file.SetLong(1, static_cast<int32_t>(rng() % kRecords) + 1);
        t.block.Init(TAV_OP_GET_KEY).File(t.file).Key(t.file.Key(1));
        benchmark::DoNotOptimize(t.block.Call());
    }
    state.SetItemsProcessed(state.iterations());
}

void EngineScanByKey(benchmark::State& state) {
    Table& t = Shared();
    for (auto _ : state) {
        // Each iteration sets the key order anew, as the previous one ran until NEXT returned a
        // nonzero code.
        t.block.Init(TAV_OP_SET_KEY).File(t.file).Key(t.file.Key(1)).Call();
        int64_t n = 0;
        while (t.block.Init(TAV_OP_NEXT).File(t.file).Call() == 0) {
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    // One iteration is a whole scan, so the rate is in records: 3 iterations count as 3000000
    // items.
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void UnorderedMapGet(benchmark::State& state) {
    std::unordered_map<int32_t, Record> map;
    for (int32_t id = 1; id <= kRecords; ++id) {
        map[id] = Record{};
    }
    std::mt19937 rng(7);
    Record out{};
    for (auto _ : state) {
        // The iterator is dereferenced without a test against end(), which holds only while the
        // map contains every id the expression can draw.
        out = map.find(static_cast<int32_t>(rng() % kRecords) + 1)->second;
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

void MapScan(benchmark::State& state) {
    std::map<int32_t, Record> map;
    for (int32_t id = 1; id <= kRecords; ++id) {
        map[id] = Record{};
    }
    Record out{};
    for (auto _ : state) {
        for (const auto& [id, rec] : map) {
            // The whole record is copied out, so the scan pays for delivering the data as well as
            // for walking the tree.
            out = rec;
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

BENCHMARK(EngineGetByUniqueKey);
BENCHMARK(UnorderedMapGet);
BENCHMARK(EngineScanByKey)->Unit(benchmark::kMillisecond);
BENCHMARK(MapScan)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
