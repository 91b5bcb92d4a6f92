// Views that SQLITE runs as one query give the rows the engine's own walk
// gives: the same views over the same records on MEMORY (which the engine
// walks join by join) and on SQLITE, compared row by row, for joins of every
// kind, filters that translate to SQL, partly or not at all, and orders.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

#include "../support/ViewComparison.h"
#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"
#include "engine/drivers/sqlite/SqliteDriver.h"
#include "engine/drivers/sqlite/SqliteViewRows.h"
#include "engine/views/ViewTerms.h"

namespace TavorenDrv::SqliteTest {
namespace {

using EngineTest::Block;
using ViewComparison::Answer;
using ViewComparison::World;

// Holds the same records twice, in MEMORY and in a SQLite file, so that a view's rows can be
// compared between the two drivers.
class SqliteViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback and the bound name are set up before the worlds are filled. A failure here
        // ends SetUp, and the test body doesn't run.
        ASSERT_EQ(m_bind.Init(TAV_OP_REGISTER_CALLBACK).Call(Answer), 0);
        ASSERT_EQ(m_bind.Init(TAV_OP_BIND_NAME).Slot(1, "MINV").Call(), 0);
        m_memory.Fill();
        m_sqlite.Fill();
    }
    // The order matters: both worlds close their files first, then the binding and the callback
    // go, and the driver is shut down last, when the worlds no longer use it.
    void TearDown() override {
        m_memory.Close();
        m_sqlite.Close();
        m_bind.Init(TAV_OP_UNBIND_ALL).Call();
        m_bind.Init(TAV_OP_REGISTER_CALLBACK).Call(nullptr);
        SqliteDriver::Instance().Shutdown();
    }

    // Members are built in this order and destroyed in reverse: the path needs the directory, the
    // SQLITE world needs the path, and the directory must outlive the world whose database lies in
    // it.
    TempDir m_dir;
    std::string m_sOwner = m_dir.File("views.db");
    Block m_bind;
    World m_memory{"MEMORY", ""};
    World m_sqlite{"SQLITE", m_sOwner};
};

TEST_F(SqliteViewTest, EveryViewGivesTheRowsTheEnginesWalkGives) {
    ViewComparison::CompareEveryView(m_memory, m_sqlite);
}

TEST_F(SqliteViewTest, ChangesMadeAfterSetShowInTheRowsReadThen) {
    // Each world is checked by itself, not against the other, so a failure tells which driver
    // missed the change.
    ViewComparison::CheckChangesAfterSet(m_memory);
    ViewComparison::CheckChangesAfterSet(m_sqlite);
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest

namespace TavorenDrv::SqliteTest {
namespace {

// The view query itself, through the driver interface.
class SqliteViewQueryTest : public SqliteFixture {
protected:
    Catalog m_articles = TestLayout()
                             .Long("A:ID")
                             .Short("A:CAT")
                             .String("A:NAME", 10)
                             .Key("A:BYID", {1})
                             .Key("A:BYNAME", {3}, TAV_KEY_DUP | TAV_KEY_NOCASE)
                             .Build();
    // Key 2 sorts by article and then by sale, so the sales of one article lie together in the
    // order of their IDs.
    Catalog m_sales = TestLayout()
                          .Long("S:ID")
                          .Long("S:AID")
                          .Short("S:QTY")
                          .Key("S:BYID", {1})
                          .Key("S:BYARTICLE", {2, 1})
                          .Build();

    // Builds the join of articles to their sales. The query keeps plain pointers to the tables and
    // to this fixture's layouts, so all of them must outlive it.
    ViewQuery Query(ITable& articles, ITable& sales, const std::string& filter) {
        ViewQuery q;
        ViewQuery::Component a;
        a.pTable = &articles;
        a.pLayout = &m_articles;
        ViewQuery::Component s;
        s.pTable = &sales;
        s.pLayout = &m_sales;
        s.bInner = true;
        s.bKeyJoin = true;
        s.pKey = m_sales.Key(2);
        // Links field 1 of the articles, A:ID, to the first component of the sales key, S:AID. The
        // key's second component stays open, so one article can match many sales.
        s.aLinks = {1};
        q.aComponents = {a, s};
        q.sFilter = filter;
        // The layouts are listed in the same order as aComponents; a query that swaps its
        // components must swap them here too.
        q.term = [this](std::string_view text) {
            return ViewTerms::Make(text, {&m_articles, &m_sales});
        };
        return q;
    }
};

TEST_F(SqliteViewQueryTest, AKeyJoinWithATranslatedFilterIsOneQueryThatSortsNothing) {
    auto articles = CreateAndOpen(m_articles, "A");
    auto sales = CreateAndOpen(m_sales, "S");
    for (const ViewQuery& q :
         {Query(*articles, *sales, "S:QTY > 5 AND A:CAT < 4"), Query(*articles, *sales, "")}) {
        const auto rows = articles->PrepareView(q);
        ASSERT_NE(rows, nullptr);
        // The query applies the whole filter and gives the rows in view order, so the engine needs
        // neither to test nor to sort them again.
        EXPECT_TRUE(rows->Filtered());
        EXPECT_TRUE(rows->Ordered());
        const auto* view = dynamic_cast<const SqliteViewRows*>(rows.get());
        ASSERT_NE(view, nullptr);
        std::string plan;
        for (const auto& row : Sql("EXPLAIN QUERY PLAN " + view->Sql())) {
            // The last column of EXPLAIN QUERY PLAN is the readable step.
            plan += row.back() + "\n";
        }
        // SQLite names a temporary B-tree in the plan when it has to sort; without one, the order
        // comes from the indexes.
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
        EXPECT_NE(plan.find("USING INDEX S#"), std::string::npos) << plan;
        // The filter's values are parameters, never part of the text.
        EXPECT_EQ(view->Sql().find("> 5"), std::string::npos) << view->Sql();
    }
}

// A generated filter "A:ID = 1 OR A:ID = 2 OR ..." is a left-deep tree; its
// SQL must stay one flat list, or SQLite's parser runs out of stack.
TEST_F(SqliteViewQueryTest, ALongFlatFilterStaysFlatInSql) {
    auto articles = CreateAndOpen(m_articles, "A");
    auto sales = CreateAndOpen(m_sales, "S");
    // IDs 1, 4, 7 up to 598 make 200 articles, each with one sale, so every match of the filter
    // gives exactly one row.
    for (int id = 1; id <= 600; id += 3) {
        Insert(*articles, m_articles, {{"A:ID", std::to_string(id)}});
        Insert(*sales, m_sales, {{"S:ID", std::to_string(id)}, {"S:AID", std::to_string(id)}});
    }
    constexpr int kTerms = 500;
    // Builds the tree for A:ID = id by hand, as a field and a constant under one comparison.
    const auto equals = [this](int id) {
        ViewTerm field;
        field.eKind = ViewTerm::Kind::Field;
        field.pField = m_articles.Field(1);
        ViewTerm constant;
        constant.eKind = ViewTerm::Kind::Constant;
        constant.value = Value::Number(int64_t{id});
        ViewTerm eq;
        eq.eKind = ViewTerm::Kind::Binary;
        eq.eOp = Op::Eq;
        eq.aKids = {field, constant};
        return eq;
    };
    ViewQuery q = Query(*articles, *sales, "generated");
    // Ignores the filter text and returns a ready tree, so the parser of filter texts plays no
    // part here.
    q.term = [&](std::string_view) {
        ViewTerm chain = equals(1);
        // Each round puts the chain so far on the left of a new OR, giving 499 nested ORs for 500
        // comparisons.
        for (int id = 2; id <= kTerms; ++id) {
            ViewTerm next;
            next.eKind = ViewTerm::Kind::Binary;
            next.eOp = Op::Or;
            next.aKids = {std::move(chain), equals(id)};
            chain = std::move(next);
        }
        return chain;
    };
    const auto rows = articles->PrepareView(q);
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(rows->Filtered());
    const auto* view = dynamic_cast<const SqliteViewRows*>(rows.get());
    ASSERT_NE(view, nullptr);
    int depth = 0;
    int deepest = 0;
    // Tracks how deep the parentheses nest. Had the SQL followed the tree, the depth would grow
    // with the number of terms.
    for (const char c : view->Sql()) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        deepest = std::max(deepest, depth);
    }
    EXPECT_LT(deepest, 5) << view->Sql().substr(0, 400);
    size_t count = 0;
    rows->Read([&](const std::vector<const Row*>&) { ++count; });
    // Of the IDs 1, 4, 7 and so on, those up to 500 end with 499, which makes (500 + 2) / 3 = 167
    // rows.
    EXPECT_EQ(count, static_cast<size_t>((kTerms + 2) / 3));
}

TEST_F(SqliteViewQueryTest, WhatDoesNotTranslateIsLeftToTheEngine) {
    auto articles = CreateAndOpen(m_articles, "A");
    auto sales = CreateAndOpen(m_sales, "S");
    const auto partly =
        articles->PrepareView(Query(*articles, *sales, "S:QTY > 5 AND UPPER(A:NAME) = 'X'"));
    ASSERT_NE(partly, nullptr);
    // UPPER isn't translated, but the join still runs as one query; the false tells the engine to
    // apply the filter to the rows itself.
    EXPECT_FALSE(partly->Filtered());

    // A link the engine converts (a LONG copied into a STRING key field).
    ViewQuery folded = Query(*articles, *sales, "");
    // Puts the sales first. The join settings belong to the second place, so they are cleared on
    // the sales and set on the articles.
    std::swap(folded.aComponents[0], folded.aComponents[1]);
    folded.aComponents[0].bKeyJoin = false;
    folded.aComponents[0].pKey = nullptr;
    folded.aComponents[0].aLinks.clear();
    folded.aComponents[1].bKeyJoin = true;
    // Key 2 of the articles starts with the STRING A:NAME, and link 1 now means S:ID, a LONG.
    folded.aComponents[1].pKey = m_articles.Key(2);
    folded.aComponents[1].aLinks = {1};
    folded.term = [this](std::string_view text) {
        return ViewTerms::Make(text, {&m_sales, &m_articles});
    };
    // A null result declines the whole view, not just its filter. The question goes to the table
    // of the first component, now the sales.
    EXPECT_EQ(sales->PrepareView(folded), nullptr);

    // A file of another database file.
    TempDir other;
    TableIdentity elsewhere = Identity("S");
    elsewhere.sOwner = other.File("other.db");
    Driver().Create(elsewhere, m_sales);
    auto distant = Driver().Open(elsewhere, m_sales, Shared(), false);
    // The layouts and the join are the ones accepted in the other tests; only the second database
    // file makes the driver decline.
    EXPECT_EQ(articles->PrepareView(Query(*articles, *distant, "")), nullptr);
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
