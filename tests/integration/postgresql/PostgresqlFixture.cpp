/*
 * Prepares the ground for each test: SetUp brings up the engine and clears old errors, then the
 * test body takes a table name, fills that table and starts a second process on it. MakeCustomers
 * closes its own file before returning, so the table is at rest when the helper opens it.
 */
#include "PostgresqlFixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include "bridge/CLegacyEvaluate.h"

namespace TavorenPostgresql {

using namespace std::chrono_literals;

std::string TestOwner() { return TAVOREN_PG_TEST_OWNER; }

TavorenSuite::FilePlace PostgresqlFixture::Place(const std::string& table,
                                                 const std::string& owner) {
    return TavorenSuite::FilePlace{"POSTGRESQL", table, owner, {}};
}

void PostgresqlFixture::SetUp() {
    ASSERT_NO_THROW(static_cast<void>(Tavoren::CLegacyEvaluate::Evaluator()));
    Tavoren::ErrData::ClearError();
}

std::string PostgresqlFixture::FreshTable(const std::string& stem) {
    // The pid separates processes and the counter separates calls within one, as in "held_4242_1",
    // then "held_4242_2".
    static std::atomic<int> next{0};
    return stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(++next);
}

void PostgresqlFixture::MakeCustomers(const std::string& table, std::int32_t n) {
    CustomerFile file(Place(table));
    PG_ASSERT_OK(file.Open(TavorenSqlite::kSharedReadWrite));
    for (std::int32_t id = 1; id <= n; ++id) {
        TavorenSqlite::FillFor(file, id);
        PG_ASSERT_OK(file.Add());
    }
    PG_ASSERT_OK(file.Close());
}

void PostgresqlFixture::StartHelper(ChildProcess& helper, const std::vector<std::string>& args,
                                    const std::string& line) {
    // A failed ASSERT leaves only this function; a caller that must stop checks HasFatalFailure.
    ASSERT_EQ(helper.Start(ChildProcess::Beside(TAVOREN_PG_HELPER), args), "");
    std::vector<std::string> seen;
    ASSERT_TRUE(helper.WaitForLine(line, 60s, &seen))
        << "the helper said " << (seen.empty() ? std::string("nothing") : "'" + seen.back() + "'");
}

void GetById(CustomerFile& file, std::int32_t id) {
    file.ClearRec();
    file.Record.Id = id;
    file.Get(&file.IdKey);
}

}  // namespace TavorenPostgresql
