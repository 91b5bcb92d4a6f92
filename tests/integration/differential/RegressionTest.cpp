// Sequences the differential runs found answered wrongly, shrunk, with what
// every driver must answer. Each failed on at least one driver before its fix.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Subject.h"
#include "bridge/CLegacyEvaluate.h"

namespace TavorenDifferential {
namespace {

struct Step {
    Operation op;
    std::string answer;  // the answer must start with this
};

struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<std::string> contents;  // the final contents, rows only
};

Operation Op(Kind kind, int file, int value = 0, int variant = 0, Order order = Order::Record) {
    return {kind, file, order, value, variant};
}

std::vector<Case> Cases() {
    return {
        // Both file objects of one table in one Logout: the second must not
        // be refused the file lock the first took for the transaction.
        {"LogoutOverTwoFileObjectsOfOneTable",
         {{Op(Kind::Logout, 0), "0"},
          {Op(Kind::Add, 1, 2, 6), "0"},
          {Op(Kind::Add, 0, 3, 6), "0"},
          {Op(Kind::Commit, 0), "0"}},
         {"{3, 'Ann', '', 99.99, 80001}", "{4, 'Ann', 'Oslo', 0.00, 0}"}},
        // A null field stores no value: read back it is blank on every
        // driver, whatever the buffer held under it when it was stored.
        {"NullFieldReadsBackBlank",
         {{Op(Kind::Add, 0, 9, 4), "0"},
          {Op(Kind::SetNull, 0, 2), "0 00100"},
          {Op(Kind::Put, 0, 1, 0), "0"},
          {Op(Kind::GetById, 1, 9), "0 {10, 'Cy', '', 10.00, 0} nulls 00100"}},
         {"{10, 'Cy', '', 10.00, 0} nulls 00100"}},
        // Changes of two file objects in one transaction are undone newest
        // first: an added record that the other object changed or deleted
        // is gone after the rollback.
        {"RollbackUndoesChangesOfTwoFileObjectsNewestFirst",
         {{Op(Kind::Logout, 0), "0"},
          {Op(Kind::Add, 0, 11, 0), "0"},
          {Op(Kind::GetById, 1, 11), "0 {12,"},
          {Op(Kind::Delete, 1), "0"},
          {Op(Kind::Add, 0, 2, 1), "0"},
          {Op(Kind::GetById, 1, 2), "0 {3,"},
          {Op(Kind::Put, 1, 4, 4), "0"},
          {Op(Kind::Rollback, 0), "0"}},
         {}},
        // A record added in a rolled-back transaction leaves its pointer
        // unused: a file object still on it must not change the next record
        // added (SQLite would give that one the same rowid), and walks on to
        // it in record order.
        {"RolledBackPointerIsNotGivenOutAgain",
         {{Op(Kind::Logout, 1), "0"},
          {Op(Kind::Add, 1, 2, 1), "0"},
          {Op(Kind::Next, 0), "0 {3,"},
          {Op(Kind::Rollback, 0), "0"},
          {Op(Kind::Add, 1, 3, 3), "0"},
          {Op(Kind::Put, 0, 6, 2), "202"},
          {Op(Kind::Next, 0), "0 {4,"}},
         {"{4, 'BOB', 'Rome', 99.99, 0}"}},
        // A record changed in a transaction and rolled back is as it was: a
        // Put under a Watch armed before the transaction goes through.
        {"RolledBackChangeIsNoChangeForWatch",
         {{Op(Kind::Add, 0, 0, 2), "0"},
          {Op(Kind::SetFromStart, 0, 0, 0, Order::Name), "0"},
          {Op(Kind::Logout, 1), "0"},
          {Op(Kind::Watch, 0), "0"},
          {Op(Kind::Previous, 0), "0 {1,"},
          {Op(Kind::Next, 1), "0 {1,"},
          {Op(Kind::Put, 1, 0, 0), "0"},
          {Op(Kind::Rollback, 1), "0"},
          {Op(Kind::Put, 0, 8, 0), "0"}},
         {"{1, 'Bob', ''"}},
        // A read refused because another object holds the record leaves the
        // place where it was: reads in either direction go on from there,
        // also after the record moved in the key's order.
        {"ARefusedReadLeavesThePlaceAsItWas",
         {{Op(Kind::Hold, 1), "0"},
          {Op(Kind::SetFromStart, 0, 0, 0, Order::Id), "0"},
          {Op(Kind::Add, 1, 12, 3), "0"},
          {Op(Kind::Previous, 0), "0 {1,"},
          {Op(Kind::GetByName, 1, 3), "0 {1,"},
          {Op(Kind::Put, 1, 11, 7), "0"},
          {Op(Kind::Hold, 0), "0"},
          {Op(Kind::Next, 0), "205"},
          {Op(Kind::Next, 0), "205"},
          {Op(Kind::Previous, 0), "201"},
          {Op(Kind::Next, 0), "205"}},
         {"{12, 'Dee', 'rome', -3.25, 0}"}},
        // Deleting a held record drops the hold; a rollback brings the
        // record back unheld, and a new hold on it keeps the other file
        // object out as any hold does (on a server connection both objects
        // share, the server's own lock cannot tell them apart).
        {"AHoldTakenAgainAfterARolledBackDeleteKeepsOthersOut",
         {{Op(Kind::Add, 0, 8, 0), "0"},
          {Op(Kind::Hold, 0), "0"},
          {Op(Kind::GetById, 0, 8), "0 {9,"},
          {Op(Kind::Logout, 0), "0"},
          {Op(Kind::Delete, 0), "0"},
          {Op(Kind::Rollback, 0), "0"},
          {Op(Kind::GetById, 1, 8), "0 {9,"},
          {Op(Kind::Hold, 0), "0"},
          {Op(Kind::GetById, 0, 8), "0 {9,"},
          {Op(Kind::Delete, 1), "205"}},
         {"{9, 'Ann', '', -3.25, 80001}"}},
    };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Regression : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_NO_THROW(static_cast<void>(Tavoren::CLegacyEvaluate::Evaluator()));
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavoren-diff-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "no temporary directory";
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::filesystem::path m_dir;
};

TEST_P(Regression, EveryDriverAnswersAsExpected) {
    for (const DriverProfile& driver : Drivers()) {
        SCOPED_TRACE(driver.name);
        Subject subject(driver, m_dir);
        for (const Step& step : GetParam().steps) {
            const std::string answer = subject.Apply(step.op);
            EXPECT_EQ(answer.substr(0, step.answer.size()), step.answer)
                << Describe(step.op) << ": " << answer << " " << subject.LastMessage();
        }
        const std::vector<std::string> contents = subject.Contents();
        ASSERT_GE(contents.size(), 2u);
        std::vector<std::string> rows(contents.begin() + 1, contents.end() - 1);
        ASSERT_EQ(rows.size(), GetParam().contents.size()) << ::testing::PrintToString(rows);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].substr(0, GetParam().contents[i].size()), GetParam().contents[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Found, Regression, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace TavorenDifferential
