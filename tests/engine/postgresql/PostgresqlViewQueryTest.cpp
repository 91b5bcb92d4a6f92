// The view query itself, through the driver interface: which views become
// one SQL query, and what of the filter goes into it.
#include <gtest/gtest.h>

#include <string>

#include "../support/ViewComparison.h"
#include "SqliteTestLayout.h"
#include "engine/drivers/postgresql/PostgresqlDriver.h"
#include "engine/drivers/postgresql/PostgresqlViewRows.h"
#include "engine/views/ViewTerms.h"

namespace TavorenDrv::PostgresqlTest {
namespace {

using SqliteTest::TestLayout;

class PostgresqlViewQueryTest : public ::testing::Test {
protected:
    void TearDown() override { PostgresqlDriver::Instance().Shutdown(); }

    std::unique_ptr<ITable> CreateAndOpen(const Catalog& c, const std::string& stem) {
        TableIdentity id;
        id.sName = ViewComparison::World::TableName(stem);
        id.sOwner = TAVOREN_PG_TEST_OWNER;
        PostgresqlDriver::Instance().Create(id, c);
        auto table =
            PostgresqlDriver::Instance().Open(id, c, {Access::ReadWrite, Sharing::DenyNone}, false);
        for (const KeyDef& key : c.Keys()) {
            table->BuildIndex(key);
        }
        return table;
    }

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
        s.aLinks = {1};
        q.aComponents = {a, s};
        q.sFilter = filter;
        q.term = [this](std::string_view text) {
            return ViewTerms::Make(text, {&m_articles, &m_sales});
        };
        return q;
    }

    Catalog m_articles = TestLayout()
                             .Long("A:ID")
                             .Short("A:CAT")
                             .String("A:NAME", 10)
                             .Key("A:BYID", {1})
                             .Key("A:BYNAME", {3}, TAV_KEY_DUP | TAV_KEY_NOCASE)
                             .Build();
    Catalog m_sales = TestLayout()
                          .Long("S:ID")
                          .Long("S:AID")
                          .Short("S:QTY")
                          .Key("S:BYID", {1})
                          .Key("S:BYARTICLE", {2, 1})
                          .Build();
};

TEST_F(PostgresqlViewQueryTest, AKeyJoinIsOneQueryWithTheFilterAsParameters) {
    auto articles = CreateAndOpen(m_articles, "A");
    auto sales = CreateAndOpen(m_sales, "S");
    const auto rows = articles->PrepareView(Query(*articles, *sales, "S:QTY > 5 AND A:CAT < 4.5"));
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(rows->Filtered());
    EXPECT_TRUE(rows->Ordered());
    const auto* view = dynamic_cast<const PostgresqlViewRows*>(rows.get());
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->Sql().find(" JOIN "), std::string::npos) << view->Sql();
    EXPECT_EQ(view->Sql().find("> 5"), std::string::npos) << view->Sql();
    // A whole number compares as bigint, so an integer column is not
    // converted row by row; a fraction as numeric.
    EXPECT_NE(view->Sql().find("$1::bigint"), std::string::npos) << view->Sql();
    EXPECT_NE(view->Sql().find("$2::numeric"), std::string::npos) << view->Sql();
    // Zero fails both comparisons, so a null field's NULL may reject its
    // row: the plain columns serve. Where zero passes, or a NOT lies above,
    // the null field must still read as zero.
    EXPECT_NE(view->Sql().find("t1.\"qty\" > $1"), std::string::npos) << view->Sql();
    const auto zeroPasses = articles->PrepareView(
        Query(*articles, *sales, "S:QTY < 5 AND NOT A:CAT > 4 AND A:CAT <> 2"));
    ASSERT_NE(zeroPasses, nullptr);
    const std::string& sql = dynamic_cast<const PostgresqlViewRows&>(*zeroPasses).Sql();
    for (const char* term : {"coalesce(t1.\"qty\",0) < $1", "NOT (coalesce(t0.\"cat\",0) > $2",
                             "coalesce(t0.\"cat\",0) <> $3"}) {
        EXPECT_NE(sql.find(term), std::string::npos) << term << " in " << sql;
    }

    // A part the SQL cannot give exactly stays with the engine.
    const auto partly =
        articles->PrepareView(Query(*articles, *sales, "S:QTY > 5 AND UPPER(A:NAME) = 'X'"));
    ASSERT_NE(partly, nullptr);
    EXPECT_FALSE(partly->Filtered());
}

TEST_F(PostgresqlViewQueryTest, JoinsTheSqlCannotMatchExactlyAreLeftToTheEngine) {
    auto articles = CreateAndOpen(m_articles, "A");
    auto sales = CreateAndOpen(m_sales, "S");
    ViewQuery fileJoin = Query(*articles, *sales, "");
    fileJoin.aComponents[1].bKeyJoin = false;
    fileJoin.aComponents[1].sOn = "S:AID = A:ID";
    EXPECT_EQ(articles->PrepareView(fileJoin), nullptr);

    // A SHORT linked to a LONG key field: the engine converts, SQL would not.
    ViewQuery converted = Query(*articles, *sales, "");
    converted.aComponents[1].aLinks = {2};
    EXPECT_EQ(articles->PrepareView(converted), nullptr);

    // A LONG linked to the strings of a NOCASE key.
    ViewQuery folded = Query(*articles, *sales, "");
    std::swap(folded.aComponents[0], folded.aComponents[1]);
    folded.aComponents[0].bKeyJoin = false;
    folded.aComponents[0].pKey = nullptr;
    folded.aComponents[0].aLinks.clear();
    folded.aComponents[1].pKey = m_articles.Key(2);
    folded.aComponents[1].aLinks = {1};
    EXPECT_EQ(sales->PrepareView(folded), nullptr);
}

}  // namespace
}  // namespace TavorenDrv::PostgresqlTest
