// The view query itself, through the driver interface: which views become
// one SQL query, and what of the filter goes into it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/ViewComparison.h"
#include "SqliteTestLayout.h"
#include "engine/catalog/FieldAccess.h"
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

TEST_F(PostgresqlViewQueryTest, OnePreparedQueryServesEveryFilterValue) {
    auto articles = CreateAndOpen(m_articles, "A");
    auto sales = CreateAndOpen(m_sales, "S");
    constexpr int kArticles = 4;
    constexpr int kSales = 10;  // per article, of quantities 1 to 10
    for (int a = 1; a <= kArticles; ++a) {
        Row article;
        article.aRecord.resize(static_cast<size_t>(m_articles.RecordLength()));
        FieldAccess::ClearRecord(m_articles, article.aRecord.data());
        FieldAccess::WriteInteger(*m_articles.Field(1), article.aRecord.data(), a);
        articles->Insert(article);
        for (int q = 1; q <= kSales; ++q) {
            Row sale;
            sale.aRecord.resize(static_cast<size_t>(m_sales.RecordLength()));
            FieldAccess::ClearRecord(m_sales, sale.aRecord.data());
            FieldAccess::WriteInteger(*m_sales.Field(1), sale.aRecord.data(), a * 100 + q);
            FieldAccess::WriteInteger(*m_sales.Field(2), sale.aRecord.data(), a);
            FieldAccess::WriteInteger(*m_sales.Field(3), sale.aRecord.data(), q);
            sales->Insert(sale);
        }
    }
    // The values are parameters of one statement text, which the session
    // keeps prepared; past its first five runs the server may plan it once
    // for all values, and every run must still see its own.
    std::string first;
    for (int least = 0; least <= kSales; ++least) {
        const auto rows =
            articles->PrepareView(Query(*articles, *sales, "S:QTY > " + std::to_string(least)));
        ASSERT_NE(rows, nullptr);
        const std::string& sql = dynamic_cast<const PostgresqlViewRows&>(*rows).Sql();
        if (first.empty()) {
            first = sql;
        }
        EXPECT_EQ(sql, first);
        int count = 0;
        rows->Read([&](const std::vector<const Row*>& row) {
            ASSERT_EQ(row.size(), 2U);
            ASSERT_NE(row[1], nullptr);
            EXPECT_GT(FieldAccess::ReadInteger(*m_sales.Field(3), row[1]->aRecord.data()), least);
            ++count;
        });
        EXPECT_EQ(count, kArticles * (kSales - least)) << "S:QTY > " << least;
    }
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
