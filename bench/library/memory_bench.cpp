// The MEMORY driver through the library's public API against the standard
// containers holding the same records and doing the same work: a Get by a
// unique key, and a full Set+Next scan, over 1,000,000 ten-field records.
//
// Each engine figure is paired in the same run with a std::map (and, for the
// Get, a std::unordered_map) that holds the same typed records; "the same
// work" is finding the record and delivering it into the program's record
// fields. After the runs the program prints each container's rate relative
// to the engine's (engine / container: 1.0 means as fast). The program runs
// from the directory of libTavorenDrv.so, as applications do.
//
//   memory_bench_api [--records=N] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "ItemFile.h"
#include "bridge/CLegacyEvaluate.h"
#include "platform/ErrData.h"
#include "platform/TavDate.h"
#include "platform/TavDecimal.h"
#include "platform/TavString.h"

namespace {

using Tavoren::ErrData;
using Tavoren::TavDate;
using Tavoren::TavDecimal;
using Tavoren::TavString;

std::int32_t g_records = 1000000;

// The ten fields, between an Item and the file's generated record.
template <typename To, typename From>
void CopyFields(To& to, const From& o) {
    to.Id = o.Id;
    to.Code = o.Code;
    to.Name = o.Name;
    to.City = o.City;
    to.Qty = o.Qty;
    to.Price.Assign(o.Price);
    to.Total.Assign(o.Total);
    to.Since = o.Since;
    to.Flag = o.Flag;
    to.Ratio = o.Ratio;
}

// The program's view of one record: the ten typed fields a generated record
// class has. The containers hold exactly these.
struct Item {
    std::int32_t Id = 0;
    TavString Code = TavString::String(12);
    TavString Name = TavString::String(30);
    TavString City = TavString::String(20);
    std::int32_t Qty = 0;
    TavDecimal Price{9, 2, std::int64_t{0}};
    TavDecimal Total{11, 2, std::int64_t{0}};
    TavDate Since;
    std::int16_t Flag = 0;
    double Ratio = 0;

    void CopyFrom(const Item& o) { CopyFields(*this, o); }
};

Item MakeItem(std::int32_t id) {
    Item item;
    char text[40];
    item.Id = id;
    std::snprintf(text, sizeof text, "C%010d", id);
    item.Code.AssignString(text);
    std::snprintf(text, sizeof text, "Item number %d", id);
    item.Name.AssignString(text);
    std::snprintf(text, sizeof text, "City %d", id % 97);
    item.City.AssignString(text);
    item.Qty = id % 1000;
    item.Price.Assign(TavDecimal(9, 2, std::to_string(id % 10000) + ".25"));
    item.Total.Assign(TavDecimal(11, 2, std::to_string(id % 1000000) + ".50"));
    item.Since = TavDate(70000 + id % 20000);
    item.Flag = static_cast<std::int16_t>(id % 3);
    item.Ratio = id / 7.0;
    return item;
}

// The benchmark's file: classes generated from items.toml.
using ItemFile = Bench::ItemFile;

void Check(const char* what) {
    if (ErrData::CurrentErrorCode() != 0) {
        throw std::runtime_error(std::string(what) +
                                 " failed: " + std::to_string(ErrData::CurrentErrorCode()) + " " +
                                 ErrData::CurrentMessage() + " " + ErrData::FileErrorText(3));
    }
}

// The same records in the engine and in the containers, built once. The
// ids are added in a shuffled order, so that neither side gets them sorted.
struct Data {
    ItemFile file;
    std::map<std::int32_t, Item> ordered;
    std::unordered_map<std::int32_t, Item> hashed;
    std::vector<std::int32_t> probes;  // random ids for the Gets

    Data() {
        std::vector<std::int32_t> ids(static_cast<std::size_t>(g_records));
        for (std::int32_t i = 0; i < g_records; ++i) ids[static_cast<std::size_t>(i)] = i + 1;
        std::mt19937 rng(20240611);
        std::shuffle(ids.begin(), ids.end(), rng);
        probes = ids;
        std::shuffle(probes.begin(), probes.end(), rng);

        file.Create();
        Check("Create");
        file.Open(0x42);
        Check("Open");
        hashed.reserve(ids.size());
        for (std::int32_t id : ids) {
            Item item = MakeItem(id);
            CopyFields(file.Record, item);
            file.Add();
            Check("Add");
            ordered.emplace(id, item);
            hashed.emplace(id, std::move(item));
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
    std::size_t i = 0;
    for (auto _ : state) {
        d.file.Record.Id = d.probes[i];
        d.file.Get(&d.file.IdKey);
        benchmark::DoNotOptimize(d.file.Record.Qty);
        if (++i == d.probes.size()) i = 0;
    }
    Check("Get");
    if (d.file.Record.Id != d.probes[(i + d.probes.size() - 1) % d.probes.size()]) {
        state.SkipWithError("Get read another record");
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename Container>
void GetFrom(benchmark::State& state, const Container& c) {
    Data& d = Shared();
    Item out;
    std::size_t i = 0;
    for (auto _ : state) {
        auto it = c.find(d.probes[i]);
        if (it != c.end()) out.CopyFrom(it->second);
        benchmark::DoNotOptimize(out.Qty);
        if (++i == d.probes.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Get_StdMap(benchmark::State& state) { GetFrom(state, Shared().ordered); }
void BM_Get_StdUnorderedMap(benchmark::State& state) { GetFrom(state, Shared().hashed); }

// ---- full scan in key order ------------------------------------------------------

void BM_Scan_Engine(benchmark::State& state) {
    Data& d = Shared();
    std::int64_t read = 0;
    for (auto _ : state) {
        d.file.Set(&d.file.IdKey);
        for (d.file.Next(); ErrData::CurrentErrorCode() == 0; d.file.Next()) {
            benchmark::DoNotOptimize(d.file.Record.Qty);
            ++read;
        }
    }
    if (read != state.iterations() * g_records) state.SkipWithError("the scan missed records");
    state.SetItemsProcessed(read);
}

void BM_Scan_StdMap(benchmark::State& state) {
    Data& d = Shared();
    Item out;
    std::int64_t read = 0;
    for (auto _ : state) {
        for (const auto& [id, item] : d.ordered) {
            out.CopyFrom(item);
            benchmark::DoNotOptimize(out.Qty);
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
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) continue;
            const auto it = r.counters.find("items_per_second");
            if (it == r.counters.end()) continue;
            const std::string& name = r.run_name.function_name;
            if (median || m_medians.count(name) == 0) m_rates[name] = it->second.value;
            if (median) m_medians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\nrecords: %d, cores (nproc): %ld\n", g_records,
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
        if (e == m_rates.end() || c == m_rates.end()) return;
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
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    try {
        static_cast<void>(Tavoren::CLegacyEvaluate::Evaluator());
        static_cast<void>(Shared());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "memory_bench: %s\n", e.what());
        return 1;
    }
    PairingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    Shared().file.Close();
    benchmark::Shutdown();
    return 0;
}
