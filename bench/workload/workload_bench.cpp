// One workload on every store the engine offers, each paired in the same run
// with the code a good programmer writes by hand for that store on its
// natural schema:
//
//   SQLITE      the library on the SQLITE driver, beside the SQLite C API on
//               an INTEGER PRIMARY KEY table with typed columns ("natural")
//               and, as a second column, on the driver's own schema
//               ("driver-schema")
//   MEMORY      the library on the MEMORY driver, beside std::map and
//               std::unordered_map of flat records
//   POSTGRESQL  the library on the POSTGRESQL driver, beside raw libpq on
//               an integer primary key table with typed columns ("libpq")
//               and, as a second column, on the driver's own schema
//               ("driver-schema")
//
// The records are the 120-byte customers of WorkloadRows.h (a unique integer
// key and a NOCASE name key) and, for the two-file view, their lines. Every
// operation is registered once per side, "<STORE>/<operation>/<side>"; run
// with repetitions and random interleaving, and the summary at the end
// prints, per operation, the medians and the ratio library / hand-written
// (1.0: as fast as the hand-written code) beside the goal.
//
// Before any timing the program checks that every side of a store reads the
// same values: the whole scan, Gets, pages and the view.
//
// Options besides Google Benchmark's own:
//   --records=N    customers (100000; the sizes are 10000, 100000, 1000000)
//   --lines=N      lines for the view (as many as customers)
//   --insert=N     records one insert transaction writes (as many as customers)
//   --stores=LIST  comma-separated, of sqlite,memory,postgresql (sqlite,memory)
//   --pg-owner=S   the libpq connection string of the server POSTGRESQL uses;
//                  without it, a private server is started with the tests'
//                  fixture script in the run's directory
//   --dir=PATH     where database files go (a new temporary directory)
//   --keep         leave the database files behind
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "ContainerSide.h"
#include "LibrarySide.h"
#include "SqliteSchemas.h"
#if TAVOREN_WORKLOAD_POSTGRES
#include "PostgresSchemas.h"
#include "PrivatePgServer.h"
#endif
#include "WorkloadRows.h"

namespace TavorenWorkload {
namespace {

constexpr std::size_t kRandomKeys = 4096;
constexpr std::size_t kGetsPerTransaction = 100;

struct Options {
    std::size_t records = 100000;
    std::size_t lines = 0;   // 0: as many as records
    std::size_t insert = 0;  // 0: as many as records
    std::vector<std::string> stores = {"sqlite", "memory"};
    std::string pgOwner;  // empty: a private server of the run's own
    std::filesystem::path dir;
    bool keep = false;
};

// The operations, in the order of the summary.
enum class Operation { Insert, Get, GetInTransaction, Scan, Page, PageOfKnownSize, Update, View };

struct OperationInfo {
    Operation op;
    const char* name;
    const char* unit;
};

constexpr OperationInfo kOperations[] = {
    {Operation::Insert, "InsertInOneTransaction", "records"},
    {Operation::Get, "GetByKey", "gets"},
    {Operation::GetInTransaction, "GetByKeyInTransaction", "gets"},
    {Operation::Scan, "OrderedScan", "records"},
    {Operation::Page, "KeysetPage100", "records"},
    {Operation::PageOfKnownSize, "KeysetPage100Buffered", "records"},
    {Operation::Update, "UpdateByKey", "updates"},
    {Operation::View, "TwoFileView", "rows"},
};

// A store: the library on its driver, and the hand-written sides measured
// against it; the first is the baseline of the goals.
struct Store {
    std::string name;
    std::unique_ptr<WorkloadSide> library;
    std::vector<std::pair<std::string, std::unique_ptr<WorkloadSide>>> baselines;
    std::map<Operation, double> goals;
    // Compares what the sides stored, once all are loaded; may be empty.
    std::function<void()> checkStored;
};

struct World {
    Options opt;
    std::vector<Customer> customers;
    std::vector<Line> lines;
    std::vector<Customer> inserted;          // what Insert writes: new ids
    std::vector<std::int32_t> randomIds;     // of existing customers
    std::vector<std::int32_t> randomStarts;  // with a whole page after them
    std::vector<Store> stores;
};

World* g = nullptr;

template <typename F>
void Timed(benchmark::State& state, F&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void Run(benchmark::State& state, WorkloadSide& side, Operation op) {
    std::uint64_t h = 0;
    std::size_t k = 0;
    std::int64_t items = 0;
    Timed(state, [&] {
        for (auto _ : state) {
            switch (op) {
                case Operation::Insert:
                    state.PauseTiming();
                    side.PrepareInsert();
                    state.ResumeTiming();
                    side.InsertAll(g->inserted);
                    items += static_cast<std::int64_t>(g->inserted.size());
                    break;
                case Operation::Get:
                    h += side.Get(g->randomIds[k++ % kRandomKeys]);
                    ++items;
                    break;
                case Operation::GetInTransaction: {
                    const std::size_t first =
                        (k++ * kGetsPerTransaction) % (kRandomKeys - kGetsPerTransaction);
                    h += side.GetInTransaction(
                        std::span(g->randomIds).subspan(first, kGetsPerTransaction));
                    items += kGetsPerTransaction;
                    break;
                }
                case Operation::Scan: {
                    std::size_t rows = 0;
                    h += side.Scan(rows);
                    items += static_cast<std::int64_t>(rows);
                    break;
                }
                case Operation::Page:
                    h += side.Page(g->randomStarts[k++ % kRandomKeys]);
                    items += kPageRows;
                    break;
                case Operation::PageOfKnownSize:
                    h += side.PageOfKnownSize(g->randomStarts[k++ % kRandomKeys]);
                    items += kPageRows;
                    break;
                case Operation::Update:
                    side.Update(g->randomIds[k++ % kRandomKeys]);
                    ++items;
                    break;
                case Operation::View: {
                    std::size_t rows = 0;
                    h += side.View(rows);
                    items += static_cast<std::int64_t>(rows);
                    break;
                }
            }
        }
    });
    benchmark::DoNotOptimize(h);
    state.SetItemsProcessed(items);
}

bool Orders(Operation op) {
    return op == Operation::Scan || op == Operation::Page || op == Operation::PageOfKnownSize ||
           op == Operation::View;
}

// ---- the check before timing ----------------------------------------------------------

void Expect(bool ok, const std::string& what) {
    if (!ok) {
        throw WorkloadError("the sides differ: " + what);
    }
}

std::uint64_t ExpectedScan(const World& w) {
    std::uint64_t h = 0;
    for (const Customer& c : w.customers) {
        h = Fold(h, c);
    }
    return h;
}

std::pair<std::uint64_t, std::size_t> ExpectedView(const World& w) {
    std::vector<std::vector<const Line*>> byCustomer(w.customers.size() + 1);
    for (const Line& l : w.lines) {
        byCustomer[static_cast<std::size_t>(l.customerId)].push_back(&l);
    }
    std::uint64_t h = 0;
    std::size_t rows = 0;
    for (const Customer& c : w.customers) {
        for (const Line* l : byCustomer[static_cast<std::size_t>(c.id)]) {
            if (ViewKeeps(c, *l)) {
                h = Fold(Fold(h, c), *l);
                ++rows;
            }
        }
    }
    return {h, rows};
}

void Verify(const World& w, Store& store) {
    const std::uint64_t scan = ExpectedScan(w);
    const auto [view, viewRows] = ExpectedView(w);
    std::vector<std::pair<std::string, WorkloadSide*>> sides = {{"library", store.library.get()}};
    for (auto& [label, side] : store.baselines) {
        sides.emplace_back(label, side.get());
    }
    for (const auto& [label, side] : sides) {
        const std::string who = store.name + " " + label;
        for (std::size_t k = 0; k < 50; ++k) {
            const std::int32_t id = w.randomIds[k];
            Expect(side->Get(id) == Fold(0, w.customers[static_cast<std::size_t>(id) - 1]),
                   who + " Get " + std::to_string(id));
        }
        std::uint64_t inTransaction = 0;
        for (std::size_t k = 0; k < kGetsPerTransaction; ++k) {
            inTransaction =
                Fold(inTransaction, w.customers[static_cast<std::size_t>(w.randomIds[k]) - 1]);
        }
        Expect(side->GetInTransaction(std::span(w.randomIds).first(kGetsPerTransaction)) ==
                   inTransaction,
               who + " Get in a transaction");
        if (!side->HasOrder()) {
            continue;
        }
        std::size_t rows = 0;
        Expect(side->Scan(rows) == scan && rows == w.customers.size(), who + " scan");
        for (std::size_t k = 0; k < 20; ++k) {
            const auto start = static_cast<std::size_t>(w.randomStarts[k]);
            std::uint64_t page = 0;
            for (std::size_t i = 0; i < static_cast<std::size_t>(kPageRows); ++i) {
                page = Fold(page, w.customers[start - 1 + i]);
            }
            Expect(side->Page(w.randomStarts[k]) == page &&
                       side->PageOfKnownSize(w.randomStarts[k]) == page,
                   who + " page from " + std::to_string(start));
        }
        Expect(side->View(rows) == view && rows == viewRows,
               who + " view (" + std::to_string(rows) + " rows, expected " +
                   std::to_string(viewRows) + ")");
    }
}

// ---- the summary --------------------------------------------------------------------------

// The medians side by side: per store and operation, the library's rate, each
// hand-written side's rate and the ratio, and the goal against the first.
class SummaryReporter : public TavorenBench::MedianReporter {
public:
    void PrintSummary(const World& w, std::ostream& out) const {
        char line[256];
        out << "\n"
            << w.opt.records << " records of " << kCustomerRecordSize << " bytes, "
            << w.lines.size() << " lines, " << w.inserted.size() << " per insert transaction, "
            << ::sysconf(_SC_NPROCESSORS_ONLN) << " cores; ratio = library / hand-written\n";
        for (const Store& s : w.stores) {
            std::snprintf(line, sizeof line, "\n%-24s %-8s %12s", s.name.c_str(), "unit",
                          "library/s");
            out << line;
            for (const auto& [label, side] : s.baselines) {
                std::snprintf(line, sizeof line, " %18s %7s", (label + "/s").c_str(), "ratio");
                out << line;
            }
            out << "   goal\n";
            for (const OperationInfo& info : kOperations) {
                const double lib = Rate(s.name, info.name, "library");
                if (lib <= 0) {
                    continue;  // filtered out, or it failed
                }
                std::snprintf(line, sizeof line, "%-24s %-8s %12.0f", info.name, info.unit, lib);
                out << line;
                bool below = false;
                for (std::size_t b = 0; b < s.baselines.size(); ++b) {
                    const double raw = Rate(s.name, info.name, s.baselines[b].first);
                    if (raw <= 0) {
                        std::snprintf(line, sizeof line, " %18s %7s", "-", "-");
                    } else {
                        std::snprintf(line, sizeof line, " %18.0f %7.3f", raw, lib / raw);
                        const auto goal = s.goals.find(info.op);
                        below =
                            below || (b == 0 && goal != s.goals.end() && lib / raw < goal->second);
                    }
                    out << line;
                }
                const auto goal = s.goals.find(info.op);
                if (goal != s.goals.end()) {
                    std::snprintf(line, sizeof line, "   %.2f%s", goal->second,
                                  below ? "  below goal" : "");
                    out << line;
                }
                out << "\n";
            }
        }
    }

private:
    double Rate(const std::string& store, const char* op, const std::string& side) const {
        const Measured* m = Find(store + "/" + op + "/" + side);
        return m == nullptr ? 0 : m->rate;
    }
};

// ---- options and setting up ---------------------------------------------------------------

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        out.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    return out;
}

Options ParseOptions(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string v;
        if (TavorenBench::TakeOption(arg, "--records=", v)) {
            opt.records = std::stoul(v);
        } else if (TavorenBench::TakeOption(arg, "--lines=", v)) {
            opt.lines = std::stoul(v);
        } else if (TavorenBench::TakeOption(arg, "--insert=", v)) {
            opt.insert = std::stoul(v);
        } else if (TavorenBench::TakeOption(arg, "--stores=", v)) {
            opt.stores = SplitList(v);
        } else if (TavorenBench::TakeOption(arg, "--pg-owner=", v)) {
            opt.pgOwner = v;
        } else if (TavorenBench::TakeOption(arg, "--dir=", v)) {
            opt.dir = v;
        } else if (arg == "--keep") {
            opt.keep = true;
        } else {
            throw WorkloadError("unknown option " + std::string(arg));
        }
    }
    if (opt.records <= static_cast<std::size_t>(kPageRows)) {
        throw WorkloadError("need --records above the page size");
    }
    opt.lines = opt.lines == 0 ? opt.records : opt.lines;
    opt.insert = opt.insert == 0 ? opt.records : opt.insert;
    return opt;
}

// Where POSTGRESQL runs: the server named by --pg-owner, or a private one
// started on first use and stopped at the end of the run.
class PgPlace {
public:
    PgPlace(const Options& opt, std::filesystem::path dir)
        : m_sOwner(opt.pgOwner), m_dir(std::move(dir)) {}

    std::string Owner() {
#if TAVOREN_WORKLOAD_POSTGRES && defined(TAVOREN_PG_SERVER_SCRIPT)
        if (m_sOwner.empty()) {
            if (!m_server) {
                // The server may run as its own user: it must be able to pass
                // through the run's directory to its own.
                std::filesystem::permissions(
                    m_dir, std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
                    std::filesystem::perm_options::add);
                m_server =
                    std::make_unique<PrivatePgServer>(TAVOREN_PG_SERVER_SCRIPT, m_dir / "pg");
            }
            return m_server->Owner();
        }
#endif
        if (m_sOwner.empty()) {
            throw WorkloadError("POSTGRESQL needs --pg-owner: this build has no server script");
        }
        return m_sOwner;
    }

private:
    std::string m_sOwner;
    std::filesystem::path m_dir;
#if TAVOREN_WORKLOAD_POSTGRES
    std::unique_ptr<PrivatePgServer> m_server;
#endif
};

Store MakeStore(const std::string& which, const std::filesystem::path& dir, PgPlace& pg) {
    Store s;
    if (which == "sqlite") {
        const std::string libDb = (dir / "library.db").string();
        const std::string natural = (dir / "natural.db").string();
        const std::string driverSchema = (dir / "driver-schema.db").string();
        for (const std::string& f : {libDb, natural, driverSchema}) {
            std::filesystem::remove(f);
        }
        s.name = "SQLITE";
        s.library = std::make_unique<LibrarySide>("SQLITE", libDb, "");
        auto onNatural = std::make_unique<HandWrittenSqlite>(natural, NaturalSqliteSchema());
        auto onDriverSchema =
            std::make_unique<HandWrittenSqlite>(driverSchema, DriverSqliteSchema(libDb));
        onNatural->ExpectNoSort();
        onDriverSchema->ExpectNoSort();
        s.checkStored = [raw = onDriverSchema.get(), libDb] {
            ExpectSameRows(raw->Database(), libDb);
        };
        s.baselines.emplace_back("natural", std::move(onNatural));
        s.baselines.emplace_back("driver-schema", std::move(onDriverSchema));
        s.goals = {
            {Operation::Insert, 0.8}, {Operation::Get, 0.8},  {Operation::GetInTransaction, 0.8},
            {Operation::Scan, 0.8},   {Operation::Page, 0.8}, {Operation::PageOfKnownSize, 0.8},
            {Operation::Update, 0.7}, {Operation::View, 0.7}};
    } else if (which == "memory") {
        s.name = "MEMORY";
        s.library = std::make_unique<LibrarySide>("MEMORY", "", "workload_");
        s.baselines.emplace_back("std::map", std::make_unique<OrderedMapSide>());
        s.baselines.emplace_back("std::unordered_map", std::make_unique<HashMapSide>());
        s.goals = {{Operation::Get, 0.5}, {Operation::Scan, 0.5}};
#if TAVOREN_WORKLOAD_POSTGRES
    } else if (which == "postgresql") {
        const std::string owner = pg.Owner();
        s.name = "POSTGRESQL";
        const std::string libraryPrefix = "workload_";
        const std::string driverSchemaPrefix = "driver_schema_";
        s.library = std::make_unique<LibrarySide>("POSTGRESQL", owner, libraryPrefix);
        auto onNatural =
            std::make_unique<HandWrittenPostgres>(owner, NaturalPostgresSchema("raw_"));
        auto onDriverSchema = std::make_unique<HandWrittenPostgres>(
            owner, DriverPostgresSchema(driverSchemaPrefix, libraryPrefix));
        s.checkStored = [raw = onDriverSchema.get(), driverSchemaPrefix, libraryPrefix] {
            ExpectSameRows(*raw, driverSchemaPrefix, libraryPrefix);
        };
        s.baselines.emplace_back("libpq", std::move(onNatural));
        s.baselines.emplace_back("driver-schema", std::move(onDriverSchema));
        s.goals = {
            {Operation::Insert, 0.8}, {Operation::Get, 0.8},  {Operation::GetInTransaction, 0.8},
            {Operation::Scan, 0.8},   {Operation::Page, 0.7}, {Operation::PageOfKnownSize, 0.7},
            {Operation::Update, 0.7}, {Operation::View, 0.7}};
#endif
    } else {
        throw WorkloadError("unknown store " + which);
    }
    static_cast<void>(pg);
    return s;
}

// Every side frees large results and batches between rounds. Left to
// itself the allocator hands such memory back to the system at once and
// faults it in again on the next round, which charges whichever side runs
// next with page faults; fixed thresholds keep that out of the figures.
void KeepFreedMemory() {
    constexpr int kTrimThreshold = 256 << 20;
    constexpr int kMmapThreshold = 32 << 20;
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
}

int Main(int argc, char** argv) {
    KeepFreedMemory();
    benchmark::Initialize(&argc, argv);
    const Options opt = ParseOptions(argc, argv);
    const TavorenBench::BenchDirectory dir(opt.dir, "tavoren-workload", opt.keep);
    World world;
    world.opt = opt;
    world.customers = MakeCustomers(opt.records, 20261225);
    world.lines = MakeLines(opt.lines, opt.records, 20261226);
    world.inserted = MakeCustomers(opt.insert, 20261227);
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < kRandomKeys; ++i) {
        world.randomIds.push_back(static_cast<std::int32_t>(rng() % opt.records) + 1);
        world.randomStarts.push_back(
            static_cast<std::int32_t>(rng() % (opt.records - static_cast<std::size_t>(kPageRows))) +
            1);
    }
    g = &world;

    std::cerr << "files in " << dir.Path().string() << "\n";
    PgPlace pg(opt, dir.Path());
    for (const std::string& which : opt.stores) {
        Store store = MakeStore(which, dir.Path(), pg);
        store.library->Load(world.customers, world.lines);
        for (auto& [label, side] : store.baselines) {
            side->Load(world.customers, world.lines);
        }
        if (store.checkStored) {
            store.checkStored();
        }
        Verify(world, store);
        std::cerr << store.name << ": every side reads the same records\n";
        world.stores.push_back(std::move(store));
    }

    for (Store& s : world.stores) {
        for (const OperationInfo& info : kOperations) {
            std::vector<std::pair<std::string, WorkloadSide*>> sides = {
                {"library", s.library.get()}};
            for (auto& [label, side] : s.baselines) {
                if (side->HasOrder() || !Orders(info.op)) {
                    sides.emplace_back(label, side.get());
                }
            }
            for (const auto& [label, side] : sides) {
                benchmark::RegisterBenchmark((s.name + "/" + info.name + "/" + label).c_str(), Run,
                                             std::ref(*side), info.op)
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
            }
        }
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary(world, std::cout);
    benchmark::Shutdown();
    world.stores.clear();
    g = nullptr;
    return 0;
}

}  // namespace
}  // namespace TavorenWorkload

int main(int argc, char** argv) {
    try {
        return TavorenWorkload::Main(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "workload_bench: " << e.what() << "\n";
        return 1;
    }
}
