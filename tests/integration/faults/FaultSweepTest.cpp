// Storage faults and allocation failures under each kind of change on
// SQLITE. For every operation and every way of failing, the sweep fails the
// 1st, 2nd, ... call of that kind while the operation runs, until the
// operation no longer reaches the Nth call. After each injected fault:
//  - a failure is reported with a code and a message; a success is only
//    reported when the change was made;
//  - the file object either works on (it sees what is stored) or says why
//    not with a code and a message;
//  - reopened, the database passes SQLite's integrity check and holds
//    exactly the state before or after the whole operation, never a part of
//    it; after a reported success, the state after.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "EngineAllocFaults.h"
#include "FaultVfs.h"
#include "RecordText.h"
#include "SqliteFixture.h"
#include "SqliteMallocFaults.h"
#include "bridge/CLegacyEvaluate.h"

namespace TavorenFaults {
namespace {

using Tavoren::CLegacyEvaluate;
using Tavoren::ErrData;
using TavorenSqlite::CustomerFile;
using TavorenSqlite::ErrorText;
using TavorenSqlite::FillFor;
using TavorenSqlite::kSharedReadWrite;
using TavorenSqlite::SqliteFixture;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kStoredRecords = 10;

CLegacyEvaluate& Ev() { return CLegacyEvaluate::Evaluator(); }

// One way of failing: arms the Nth call, says whether it struck, and counts
// the calls of its kind since it was last disarmed.
struct Injector {
    std::string name;
    std::function<void(std::int64_t)> arm;
    std::function<void()> disarm;
    std::function<bool()> fired;
    std::function<std::int64_t()> calls;
};

// The engine's own heap fails on every driver; storage and SQLite's heap
// on SQLITE only.
std::vector<Injector> Injectors(const std::string& driver) {
    std::vector<Injector> all;
    if (driver != "SQLITE") {
        all.push_back({"engine out of memory", EngineAllocFaults::Arm, EngineAllocFaults::Disarm,
                       EngineAllocFaults::Fired, EngineAllocFaults::Calls});
        return all;
    }
    for (StorageFault kind : {StorageFault::Read, StorageFault::Write, StorageFault::Sync,
                              StorageFault::Lock, StorageFault::FullDisk}) {
        all.push_back({std::string(NameOf(kind)),
                       [kind](std::int64_t n) { FaultVfs::Arm(kind, n); }, FaultVfs::Disarm,
                       FaultVfs::Fired, [kind] { return FaultVfs::Calls(kind); }});
    }
    all.push_back({"no memory", SqliteMallocFaults::Arm, SqliteMallocFaults::Disarm,
                   SqliteMallocFaults::Fired, SqliteMallocFaults::Calls});
    all.push_back({"engine out of memory", EngineAllocFaults::Arm, EngineAllocFaults::Disarm,
                   EngineAllocFaults::Fired, EngineAllocFaults::Calls});
    return all;
}

// Which calls a sweep fails, out of the `calls` a run without faults makes.
// An operation makes a few storage calls but hundreds of allocations (each
// statement it prepares), so by default the first kDenseCalls calls are all
// failed and the rest sampled at an even stride; TAVOREN_FAULT_SWEEP=full
// fails every one (a run of minutes).
constexpr std::int64_t kDenseCalls = 24;
constexpr std::int64_t kSampledCalls = 24;

std::vector<std::int64_t> CallsToFail(std::int64_t calls) {
    const char* mode = std::getenv("TAVOREN_FAULT_SWEEP");
    const bool full = mode != nullptr && std::string_view(mode) == "full";
    std::vector<std::int64_t> nths;
    const std::int64_t dense = full ? calls : std::min(calls, kDenseCalls);
    for (std::int64_t n = 1; n <= dense; ++n) nths.push_back(n);
    const std::int64_t rest = calls - dense;
    if (rest > 0) {
        const std::int64_t stride = (rest + kSampledCalls - 1) / kSampledCalls;
        for (std::int64_t n = dense + stride; n <= calls; n += stride) nths.push_back(n);
        if (nths.back() != calls) nths.push_back(calls);
    }
    // One past the last: the run must now get through untouched.
    nths.push_back(calls + 1);
    return nths;
}

Bytes PhotoFor(std::int32_t id) {
    return {0x00, static_cast<std::uint8_t>(id), 0xFF, 0x80, static_cast<std::uint8_t>(id * 7)};
}

void Store(CustomerFile& file, std::int32_t id) {
    FillFor(file, id);
    const Bytes photo = PhotoFor(id);
    file.Photo.ReplaceSlice(0, static_cast<std::int32_t>(photo.size()), photo);
}

// Every record in id order, or an empty optional with the error in ErrData.
std::optional<std::vector<std::string>> Contents(CustomerFile& file) {
    std::vector<std::string> rows;
    file.Set(&file.IdKey);
    if (ErrData::CurrentErrorCode() != 0) return std::nullopt;
    for (file.Next(); ErrData::CurrentErrorCode() == 0; file.Next())
        rows.push_back(TavorenSuite::RecordText(file));
    if (ErrData::CurrentErrorCode() != TavorenSqlite::kRecordNotAvailable) return std::nullopt;
    ErrData::ClearError();
    return rows;
}

// Every key order and record order reach the records the id order does
// (the OPT city key those with a city): an index left behind by a half-done
// change shows here.
std::string OrdersAgree(CustomerFile& file) {
    std::vector<std::int32_t> all = TavorenSuite::WalkIds(file, &file.IdKey, true);
    std::vector<std::int32_t> withCity;
    for (std::int32_t id : all) {
        file.ClearRec();
        file.Record.Id = id;
        file.Get(&file.IdKey);
        if (!TavorenSuite::Trimmed(file.Record.City).empty()) withCity.push_back(id);
    }
    const struct {
        const char* name;
        Tavoren::CKey* key;
        const std::vector<std::int32_t>& expected;
    } orders[] = {{"record order", nullptr, all},
                  {"NameKey", &file.NameKey, all},
                  {"CityKey", &file.CityKey, withCity},
                  {"BalanceKey", &file.BalanceKey, all}};
    std::string problems;
    for (const auto& order : orders) {
        for (const bool forward : {true, false}) {
            std::vector<std::int32_t> ids = TavorenSuite::WalkIds(file, order.key, forward);
            std::sort(ids.begin(), ids.end());
            if (ids != order.expected) {
                problems += std::string(order.name) + (forward ? " forward" : " backward") +
                            " holds other records; ";
            }
        }
    }
    ErrData::ClearError();
    return problems;
}

std::string IntegrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        result = std::string("cannot open: ") + sqlite3_errmsg(db);
    } else {
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += values[0] ? values[0] : "NULL";
                return 0;
            },
            &result, nullptr);
    }
    sqlite3_close(db);
    return result;
}

void GetById(CustomerFile& file, std::int32_t id) {
    file.ClearRec();
    file.Record.Id = id;
    file.Get(&file.IdKey);
}

bool Succeeded() { return ErrData::CurrentErrorCode() == 0; }

// What an operation answered, taken before anything else clears it.
struct Outcome {
    bool ok = true;
    std::string message;  // the engine's message
    std::string text;     // code, message and file texts, for failure reports
};

Outcome Now() { return {Succeeded(), ErrData::CurrentMessage(), ErrorText()}; }

// A change to a table of kStoredRecords records (ids 1..10): `prepare` runs
// without faults, the steps with them. Every step is a request whose answer
// counts (a blob slice is one of its own); the first failure ends the
// operation, and a transaction is then rolled back.
using Step = std::function<void(CustomerFile&)>;

struct Operation {
    std::string name;
    Step prepare;
    std::vector<Step> steps;
    bool transaction = false;

    Outcome Run(CustomerFile& file) const {
        for (const Step& step : steps) {
            step(file);
            if (!Succeeded()) {
                const Outcome failure = Now();
                if (transaction) Ev().Rollback();
                return failure;
            }
        }
        return Now();
    }
};

void Nothing(CustomerFile&) {}

const std::vector<Step> kAddEleven = {[](CustomerFile& f) { Store(f, kStoredRecords + 1); },
                                      [](CustomerFile& f) { f.Add(); }};

const std::vector<Step> kChangeFive = {[](CustomerFile& f) {
                                           f.Record.City.AssignString("Faulty");
                                           f.Notes.AssignString("changed under faults");
                                           f.Photo.ReplaceSlice(1, 3, Bytes{9, 9, 9, 9});
                                       },
                                       [](CustomerFile& f) { f.Put(); }};

std::vector<Step> Joined(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<Operation> Operations() {
    return {
        {"Add", Nothing, kAddEleven},
        {"Put", [](CustomerFile& f) { GetById(f, 5); }, kChangeFive},
        {"Delete", [](CustomerFile& f) { GetById(f, 7); }, {[](CustomerFile& f) { f.Delete(); }}},
        {"Transaction", Nothing,
         Joined({{[](CustomerFile& f) { Ev().Logout(1, {&f}); }},
                 kAddEleven,
                 {[](CustomerFile& f) { GetById(f, 5); }},
                 kChangeFive,
                 {[](CustomerFile& f) { GetById(f, 7); }, [](CustomerFile& f) { f.Delete(); },
                  [](CustomerFile&) { Ev().Commit(); }}}),
         true},
        {"Create", [](CustomerFile& f) { f.Close(); }, {[](CustomerFile& f) { f.Create(); }}},
    };
}

struct Tally {
    int injected = 0;
    int failedUnchanged = 0;  // reported a failure, nothing changed
    int failedChanged = 0;    // reported a failure, yet the change reached the file
    int succeeded = 0;        // the fault was absorbed
    int objectRefused = 0;    // the file object said why it could not go on
};

// An operation on one driver.
struct SweepCase {
    std::string driver;
    Operation op;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.driver << " " << c.op.name; }

// Both drivers; TAVOREN_FAULT_DRIVERS=SQLITE (or MEMORY) keeps to one.
std::vector<SweepCase> SweepCases() {
    const char* chosen = std::getenv("TAVOREN_FAULT_DRIVERS");
    const std::string drivers = chosen != nullptr ? chosen : "SQLITE,MEMORY";
    std::vector<SweepCase> cases;
    for (const char* driver : {"SQLITE", "MEMORY"}) {
        if (drivers.find(driver) == std::string::npos) continue;
        for (const Operation& op : Operations()) cases.push_back({driver, op});
    }
    return cases;
}

class FaultSweep : public SqliteFixture, public ::testing::WithParamInterface<SweepCase> {
protected:
    const std::string& Driver() const { return GetParam().driver; }
    bool OnSqlite() const { return Driver() == "SQLITE"; }
    std::vector<Injector> Injectors() const { return TavorenFaults::Injectors(Driver()); }
    std::string Template() const { return DatabasePath("template.db"); }
    std::string Work() const { return DatabasePath("work.db"); }

    // Adds the kStoredRecords records to a new table.
    void Fill(const TavorenSuite::FilePlace& place) {
        CustomerFile file(place);
        SQ_ASSERT_OK(file.Create());
        SQ_ASSERT_OK(file.Open(kSharedReadWrite));
        for (std::int32_t id = 1; id <= kStoredRecords; ++id) {
            Store(file, id);
            SQ_ASSERT_OK(file.Add());
        }
        SQ_ASSERT_OK(file.Close());
    }

    // On SQLITE, the template database, closed (so the engine has
    // checkpointed its WAL into the file); copies of it serve each run.
    void MakeTemplate() {
        if (!OnSqlite()) return;
        Fill(Place(Template()));
        ASSERT_FALSE(std::filesystem::exists(Template() + "-wal"))
            << "the engine keeps the database open after its last file closed";
    }

    // A table holding the records, for one run: a copy of the template on
    // SQLITE, a table of a new NAME on MEMORY (whose tables live as long as
    // the process).
    void FreshWork() {
        if (!OnSqlite()) {
            m_place = {"MEMORY", "FAULTS_" + std::to_string(++s_nTables), {}, {}};
            Fill(m_place);
            return;
        }
        // A WAL left behind means a connection is still open: copying over
        // its database would break it.
        ASSERT_FALSE(std::filesystem::exists(Work() + "-wal")) << "the database is still open";
        std::filesystem::copy_file(Template(), Work(),
                                   std::filesystem::copy_options::overwrite_existing);
        m_place = Place(Work());
    }

    // SQLite's integrity check of the database file, and the orders of the
    // table: "ok" when nothing is amiss.
    std::string Integrity() {
        std::string problems = OnSqlite() ? IntegrityCheck(Work()) : "ok";
        CustomerFile file(m_place);
        file.Open(kSharedReadWrite);
        if (Succeeded()) {
            const std::string orders = OrdersAgree(file);
            if (!orders.empty()) problems += "; " + orders;
        }
        file.Close();
        ErrData::ClearError();
        return problems;
    }

    std::vector<std::string> Reopened() {
        CustomerFile file(m_place);
        file.Open(kSharedReadWrite);
        EXPECT_TRUE(Succeeded()) << "reopening: " << ErrorText();
        auto rows = Contents(file);
        EXPECT_TRUE(rows.has_value()) << "reading after reopening: " << ErrorText();
        file.Close();
        return rows.value_or(std::vector<std::string>{"<unreadable>"});
    }

    // The states before and after the operation, from a run without faults.
    void Expectations(const Operation& op) {
        FreshWork();
        m_before = Reopened();
        CustomerFile file(m_place);
        SQ_ASSERT_OK(file.Open(kSharedReadWrite));
        op.prepare(file);
        for (const Injector& fault : Injectors()) fault.disarm();
        const Outcome outcome = op.Run(file);
        for (const Injector& fault : Injectors()) m_calls[fault.name] = fault.calls();
        ASSERT_TRUE(outcome.ok) << op.name << " without faults: " << outcome.text;
        file.Close();
        m_after = Reopened();
        ASSERT_NE(m_before, m_after) << op.name << " changes nothing";
    }

    // One run with the nth call of the injector's kind failing; false when
    // the operation finished before reaching it.
    bool RunWithFault(const Operation& op, const Injector& fault, std::int64_t nth, Tally& tally) {
        SCOPED_TRACE(Driver() + " " + op.name + " with " + fault.name + " fault at call " +
                     std::to_string(nth));
        FreshWork();
        auto file = std::make_unique<CustomerFile>(m_place);
        file->Open(kSharedReadWrite);
        EXPECT_TRUE(Succeeded()) << ErrorText();
        op.prepare(*file);
        EXPECT_TRUE(Succeeded()) << ErrorText();

        fault.arm(nth);
        const Outcome outcome = op.Run(*file);
        const bool ok = outcome.ok;
        const std::string& failure = outcome.text;
        const bool fired = fault.fired();
        fault.disarm();
        ErrData::ClearError();
        if (!fired) {
            EXPECT_TRUE(ok) << "failed without a fault: " << failure;
            file->Close();
            return false;
        }
        ++tally.injected;
        if (!ok) {
            EXPECT_FALSE(outcome.message.empty()) << "a failure without a message: " << failure;
        }

        // The same file object goes on, or says why it cannot.
        if (file->Status() == 0) file->Open(kSharedReadWrite);
        std::optional<std::vector<std::string>> seen;
        if (Succeeded()) seen = Contents(*file);
        if (!seen) {
            ++tally.objectRefused;
            EXPECT_NE(ErrData::CurrentErrorCode(), 0);
            EXPECT_FALSE(ErrData::CurrentMessage().empty()) << ErrorText();
        }
        ErrData::ClearError();
        Ev().Rollback();  // nothing may be left open; usually answers "not active"
        ErrData::ClearError();
        file->Close();
        EXPECT_TRUE(Succeeded()) << "closing after the fault: " << ErrorText();
        file.reset();

        EXPECT_EQ(Integrity(), "ok");
        const std::vector<std::string> stored = Reopened();
        if (seen) {
            EXPECT_EQ(*seen, stored) << "the file object saw something else than was stored";
        }
        if (ok) {
            ++tally.succeeded;
            EXPECT_EQ(stored, m_after) << "success reported, but the change is not all there";
        } else if (stored == m_before) {
            ++tally.failedUnchanged;
        } else {
            ++tally.failedChanged;
            EXPECT_EQ(stored, m_after) << "failed with " << failure << ", and left a part of it";
        }
        return true;
    }

    std::vector<std::string> m_before;
    std::vector<std::string> m_after;
    std::map<std::string, std::int64_t> m_calls;  // by injector, in a run without faults
    TavorenSuite::FilePlace m_place;              // the table of the current run
    inline static int s_nTables = 0;              // MEMORY names, unique in the process
};

TEST_P(FaultSweep, EveryInjectedFaultLeavesTheLastCommittedState) {
    const Operation& op = GetParam().op;
    ASSERT_NO_FATAL_FAILURE(MakeTemplate());
    ASSERT_NO_FATAL_FAILURE(Expectations(op));
    for (const Injector& fault : Injectors()) {
        Tally tally;
        if (m_calls[fault.name] == 0) {
            // Nothing to fail: MEMORY's Delete, for one, allocates nothing.
            std::cout << "[ faults   ] " << Driver() << " " << op.name << " / " << fault.name
                      << ": makes no such call\n";
            continue;
        }
        const std::vector<std::int64_t> nths = CallsToFail(m_calls[fault.name]);
        for (std::int64_t nth : nths) {
            const bool fired = RunWithFault(op, fault, nth, tally);
            if (HasFailure()) return;  // the first broken case says enough
            if (nth == nths.back()) {
                EXPECT_FALSE(fired) << op.name << " makes more " << fault.name
                                    << " calls under faults than without";
            }
        }
        EXPECT_GT(tally.injected, 0) << op.name << " never reached a " << fault.name << " call";
        std::cout << "[ faults   ] " << Driver() << " " << op.name << " / " << fault.name << ": "
                  << tally.injected << " injected, " << tally.failedUnchanged
                  << " failed and changed nothing, " << tally.failedChanged
                  << " failed after the change was durable, " << tally.succeeded << " absorbed, "
                  << tally.objectRefused << " left the file object refusing\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweep, ::testing::ValuesIn(SweepCases()),
                         [](const auto& info) {
                             return info.param.driver + "_" + info.param.op.name;
                         });

// The engine module links the same libsqlite3 as this program, so the shim
// and the allocator above are what its connections use.
TEST_F(SqliteFixture, EngineConnectionsUseTheFaultShim) {
    FaultVfs::Disarm();
    SqliteMallocFaults::Disarm();
    CustomerFile file(Place(DatabasePath("shim.db")));
    SQ_ASSERT_OK(file.Create());
    SQ_ASSERT_OK(file.Open(kSharedReadWrite));
    Store(file, 1);
    SQ_ASSERT_OK(file.Add());
    EXPECT_GT(FaultVfs::Calls(StorageFault::Write), 0);
    EXPECT_GT(FaultVfs::Calls(StorageFault::Sync), 0);
    EXPECT_GT(SqliteMallocFaults::Calls(), 0);
    EXPECT_GT(EngineAllocFaults::Calls(), 0) << "the engine's allocations are not seen";
    SQ_EXPECT_OK(file.Close());
}

}  // namespace
}  // namespace TavorenFaults

int main(int argc, char** argv) {
    // Both hooks must be in place before SQLite starts.
    TavorenFaults::SqliteMallocFaults::Install();
    TavorenFaults::FaultVfs::Install();
    // The engine module is loaded with the thread's engine context.
    static_cast<void>(Tavoren::CLegacyEvaluate::Evaluator());
    if (!TavorenFaults::EngineAllocFaults::Install()) {
        std::cerr << "the engine module is not loaded\n";
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
