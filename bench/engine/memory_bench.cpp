// The MEMORY driver through the engine entry alone: exact Gets on a unique
// key and full key-order scans of a table of ten-field records, next to a
// std::map and a std::unordered_map holding the same record images and doing
// the same work. No library code runs: the program fills command blocks the
// way the library's request path does and reads the record buffer itself,
// so the figures are the engine's share of a public-API request.
//
// The records match those of bench/library/memory_bench.cpp (95 bytes: LONG
// id, three STRINGs, LONG, two DECIMALs, DATE, SHORT, REAL), added in a
// shuffled order; the Gets probe the ids in another shuffled order. After the
// runs the program prints engine / container rates (1.0: as fast).
//
//   memory_bench [--records=N] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "EngineFixture.h"

using namespace EngineTest;

namespace {

int32_t g_records = 1000000;

constexpr size_t kRecLen = 95;
using Image = std::array<uint8_t, kRecLen>;

std::vector<uint8_t> TenFields(int32_t& recLen) {
    StreamBuilder b;
    b.Field(TAV_TYPE_LONG, "ITM:ID")
        .Field(TAV_TYPE_STRING, "ITM:CODE", 12)
        .Field(TAV_TYPE_STRING, "ITM:NAME", 30)
        .Field(TAV_TYPE_STRING, "ITM:CITY", 20)
        .Field(TAV_TYPE_LONG, "ITM:QTY")
        .Field(TAV_TYPE_DECIMAL, "ITM:PRICE", 5, 2)  // DECIMAL(9,2): five bytes
        .Field(TAV_TYPE_DECIMAL, "ITM:TOTAL", 6, 2)  // DECIMAL(11,2)
        .Field(TAV_TYPE_DATE, "ITM:SINCE")
        .Field(TAV_TYPE_SHORT, "ITM:FLAG")
        .Field(TAV_TYPE_REAL, "ITM:RATIO");
    auto s = b.Finish();
    recLen = b.RecordLength();
    return s;
}

std::vector<uint8_t> Stream() {
    int32_t n = 0;
    return TenFields(n);
}

int32_t RecordLength() {
    int32_t n = 0;
    TenFields(n);
    if (n != static_cast<int32_t>(kRecLen)) {
        throw std::runtime_error("the record is " + std::to_string(n) + " bytes, not 95");
    }
    return n;
}

// The id is the record's first four bytes (a LONG in machine order), so the
// timed loops set and read it directly, as a generated record class does.
void PutId(uint8_t* record, int32_t id) { std::memcpy(record, &id, sizeof id); }
int32_t IdOf(const uint8_t* record) {
    int32_t id = 0;
    std::memcpy(&id, record, sizeof id);
    return id;
}

void Check(int32_t rc, const Block& block, const char* what) {
    if (rc != 0) {
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(rc) + " " +
                                 block.Text(1) + " " + block.Text(3));
    }
}

struct Data {
    TestFile file{"BENCH_ITEMS", Stream(), RecordLength(), {{"ITM:IDKEY", {1}, TAV_KEY_PRIMARY}}};
    Block block;
    std::map<int32_t, Image> ordered;
    std::unordered_map<int32_t, Image> hashed;
    std::vector<int32_t> probes;

    Data() {
        std::vector<int32_t> ids(static_cast<size_t>(g_records));
        for (int32_t i = 0; i < g_records; ++i) {
            ids[static_cast<size_t>(i)] = i + 1;
        }
        std::mt19937 rng(20240611);
        std::shuffle(ids.begin(), ids.end(), rng);
        probes = ids;
        std::shuffle(probes.begin(), probes.end(), rng);

        Check(block.Init(TAV_OP_CREATE).File(file).Call(), block, "Create");
        Check(block.Init(TAV_OP_OPEN).File(file).P1(0x42).Call(), block, "Open");
        hashed.reserve(ids.size());
        for (int32_t id : ids) {
            file.Clear();
            file.SetLong(1, id);
            file.SetText(2, "C" + std::to_string(id));
            file.SetText(3, "Item number " + std::to_string(id));
            file.SetText(4, "City " + std::to_string(id % 97));
            file.SetLong(5, id % 1000);
            file.SetText(6, std::to_string(id % 10000) + ".25");
            file.SetText(7, std::to_string(id % 1000000) + ".50");
            file.SetText(8, std::to_string(700000 + id % 20000));
            file.SetLong(9, id % 3);
            file.SetText(10, std::to_string(id / 7.0));
            if (IdOf(file.record.data()) != id) {
                throw std::runtime_error("the id is not the record's first four bytes");
            }
            Check(block.Init(TAV_OP_ADD).File(file).Call(), block, "Add");
            Image image;
            std::memcpy(image.data(), file.record.data(), kRecLen);
            ordered.emplace(id, image);
            hashed.emplace(id, image);
        }
    }
};

Data& Shared() {
    static Data data;
    return data;
}

// ---- Get by a unique key ------------------------------------------------------

void BM_Get_Engine(benchmark::State& state) {
    Data& d = Shared();
    uint8_t* record = d.file.record.data();
    size_t i = 0;
    for (auto _ : state) {
        PutId(record, d.probes[i]);
        d.block.Init(TAV_OP_GET_KEY).File(d.file).Key(d.file.Key(1));
        benchmark::DoNotOptimize(d.block.Call());
        benchmark::DoNotOptimize(record[70]);
        if (++i == d.probes.size()) {
            i = 0;
        }
    }
    const int32_t last = d.probes[(i + d.probes.size() - 1) % d.probes.size()];
    if (d.block.d.nResultKind != TAV_KIND_RECORD || IdOf(record) != last) {
        state.SkipWithError("Get read another record");
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename Container>
void GetFrom(benchmark::State& state, const Container& c) {
    Data& d = Shared();
    Image out{};
    size_t i = 0;
    for (auto _ : state) {
        auto it = c.find(d.probes[i]);
        if (it != c.end()) {
            out = it->second;
        }
        benchmark::DoNotOptimize(out);
        if (++i == d.probes.size()) {
            i = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Get_StdMap(benchmark::State& state) { GetFrom(state, Shared().ordered); }
void BM_Get_StdUnorderedMap(benchmark::State& state) { GetFrom(state, Shared().hashed); }

// ---- full scan in key order ------------------------------------------------------

void BM_Scan_Engine(benchmark::State& state) {
    Data& d = Shared();
    const uint8_t* record = d.file.record.data();
    int64_t read = 0;
    int32_t previous = 0;
    bool ordered = true;
    for (auto _ : state) {
        d.block.Init(TAV_OP_SET_KEY).File(d.file).Key(d.file.Key(1)).Call();
        previous = 0;
        while (d.block.Init(TAV_OP_NEXT).File(d.file).Call() == 0) {
            const int32_t id = IdOf(record);
            ordered = ordered && id > previous;
            previous = id;
            ++read;
        }
    }
    if (read != state.iterations() * g_records || !ordered) {
        state.SkipWithError("the scan missed records or left the key order");
    }
    state.SetItemsProcessed(read);
}

void BM_Scan_StdMap(benchmark::State& state) {
    Data& d = Shared();
    Image out{};
    int64_t read = 0;
    for (auto _ : state) {
        for (const auto& [id, image] : d.ordered) {
            out = image;
            benchmark::DoNotOptimize(out);
            ++read;
        }
    }
    state.SetItemsProcessed(read);
}

BENCHMARK(BM_Get_Engine);
BENCHMARK(BM_Get_StdMap);
BENCHMARK(BM_Get_StdUnorderedMap);
BENCHMARK(BM_Scan_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_StdMap)->Unit(benchmark::kMillisecond);

// Keeps the rate of every benchmark so the pairs can be set side by side:
// the median when the runs are repeated, else the single run's.
class PairingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) {
                continue;
            }
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) {
                continue;
            }
            const auto it = r.counters.find("items_per_second");
            if (it == r.counters.end()) {
                continue;
            }
            const std::string& name = r.run_name.function_name;
            if (median || m_medians.count(name) == 0) {
                m_rates[name] = it->second.value;
            }
            if (median) {
                m_medians.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\nengine entry alone; records: %d, cores (nproc): %ld\n", g_records,
                    ::sysconf(_SC_NPROCESSORS_ONLN));
        std::printf("%-22s %-24s %16s %16s %8s\n", "work", "container", "engine items/s",
                    "container items/s", "ratio");
        Ratio("Get by unique key", "BM_Get_Engine", "BM_Get_StdMap", "std::map");
        Ratio("Get by unique key", "BM_Get_Engine", "BM_Get_StdUnorderedMap", "std::unordered_map");
        Ratio("Set + Next scan", "BM_Scan_Engine", "BM_Scan_StdMap", "std::map");
    }

private:
    void Ratio(const char* work, const char* engine, const char* container,
               const char* label) const {
        const auto e = m_rates.find(engine);
        const auto c = m_rates.find(container);
        if (e == m_rates.end() || c == m_rates.end()) {
            return;
        }
        std::printf("%-22s %-24s %16.0f %16.0f %8.3f\n", work, label, e->second, c->second,
                    e->second / c->second);
    }

    std::map<std::string, double> m_rates;
    std::set<std::string> m_medians;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--records=", 10) == 0) {
            g_records = std::max(1, std::atoi(argv[i] + 10));
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    try {
        static_cast<void>(Shared());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "memory_bench: %s\n", e.what());
        return 1;
    }
    PairingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    Shared().block.Init(TAV_OP_CLOSE).File(Shared().file).Call();
    benchmark::Shutdown();
    return 0;
}
