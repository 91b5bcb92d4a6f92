// Several programs add to one counter, each inside Logout/Commit: a Logout
// works on its files alone, so no increment is lost.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PostgresqlFixture.h"

namespace TavorenPostgresql {
namespace {

using namespace std::chrono_literals;

struct Writers {
    int programs;
    std::int32_t rounds;
};

class ConcurrentWriters : public PostgresqlFixture,
                          public ::testing::WithParamInterface<Writers> {};

TEST_P(ConcurrentWriters, LoseNoUpdate) {
    const Writers w = GetParam();
    const std::string table = FreshTable("counter");
    MakeCustomers(table, 1);
    CustomerFile file(Place(table));
    PG_ASSERT_OK(file.Open(TavorenSqlite::kSharedReadWrite));
    PG_ASSERT_OK(GetById(file, 1));
    // The balance need not start at zero, so the final check is relative to this value.
    const Tavoren::Int128 start = file.Record.Balance.Unscaled();

    std::vector<std::unique_ptr<ChildProcess>> helpers;
    for (int i = 0; i < w.programs; ++i) {
        helpers.push_back(std::make_unique<ChildProcess>());
        StartHelper(*helpers.back(), {"count", TestOwner(), table, "1", std::to_string(w.rounds)},
                    TavorenSqlite::kReady);
        // A fatal assertion inside a called function leaves only that function, so the test has to
        // stop itself here.
        if (HasFatalFailure()) return;
    }
    // All start at once.
    for (auto& h : helpers) ASSERT_TRUE(h->Send("go\n"));
    for (auto& h : helpers) {
        // These checks do not abort, so the remaining helpers are still waited for when one fails.
        EXPECT_TRUE(h->WaitForLine("done", 300s));
        EXPECT_EQ(h->Wait(30s), 0);
    }
    // The record still holds the balance read before the helpers ran, so it is fetched again.
    PG_ASSERT_OK(GetById(file, 1));
    // A round is expected to add 100 unscaled units: 2 programs with 100 rounds give 20000, and 8
    // with 40 give 32000.
    EXPECT_EQ(file.Record.Balance.Unscaled(), start + Tavoren::Int128(100 * w.programs * w.rounds))
        << "lost updates";
}

INSTANTIATE_TEST_SUITE_P(Programs, ConcurrentWriters,
                         ::testing::Values(Writers{2, 100}, Writers{8, 40}),
                         [](const ::testing::TestParamInfo<Writers>& info) {
                             // Names must be unique within the suite, so two entries with the same
                             // number of programs would clash.
                             return std::to_string(info.param.programs) + "Writers";
                         });

}  // namespace
}  // namespace TavorenPostgresql
