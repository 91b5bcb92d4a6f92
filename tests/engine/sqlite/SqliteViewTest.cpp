// Views that SQLITE runs as one query give the rows the engine's own walk
// gives: the same views over the same records on MEMORY (which the engine
// walks join by join) and on SQLITE, compared row by row, for joins of every
// kind, filters that translate to SQL, partly or not at all, and orders.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "../CustomerFile.h"
#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"
#include "engine/drivers/sqlite/SqliteDriver.h"
#include "engine/drivers/sqlite/SqliteViewRows.h"
#include "engine/views/ViewTerms.h"

namespace TavorenDrv::SqliteTest {
namespace {

using EngineTest::Block;
using EngineTest::Customers;
using EngineTest::StreamBuilder;
using EngineTest::TestFile;

enum OrderField { kNo = 1, kCust = 2, kTotal = 3 };
enum LineField { kOrder = 1, kLine = 2, kQty = 3 };
constexpr int32_t kId = EngineTest::kId;

class Orders : public TestFile {
public:
    Orders(const std::string& name, const std::string& driver)
        : TestFile(name, Stream(), 13,
                   {{"ORD:BYCUST", {kCust, kNo}, TAV_KEY_DUP}, {"ORD:BYNO", {kNo}, 0}}, {},
                   driver) {}
    static std::vector<uint8_t> Stream() {
        StreamBuilder b;
        b.Field(TAV_TYPE_LONG, "ORD:NO")
            .Field(TAV_TYPE_LONG, "ORD:CUST")
            .Field(TAV_TYPE_DECIMAL, "ORD:TOTAL", 5, 2);
        return b.Finish();
    }
};

class Lines : public TestFile {
public:
    Lines(const std::string& name, const std::string& driver)
        : TestFile(name, Stream(), 8, {{"LIN:BYORDER", {kOrder, -kLine}, TAV_KEY_DUP}}, {},
                   driver) {}
    static std::vector<uint8_t> Stream() {
        StreamBuilder b;
        b.Field(TAV_TYPE_LONG, "LIN:ORDER")
            .Field(TAV_TYPE_SHORT, "LIN:LINE")
            .Field(TAV_TYPE_SHORT, "LIN:QTY");
        return b.Finish();
    }
};

// Structure bytes, laid out the way the view writer writes them.
class Structure {
public:
    Structure& Word(int16_t v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        return *this;
    }
    Structure& Byte(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    Structure& All() { return Word(-1); }
    Structure& Only(const std::vector<int16_t>& fields) {
        Word(static_cast<int16_t>(fields.size()));
        for (int16_t f : fields) {
            Word(f);
        }
        return *this;
    }
    Structure& KeyJoin(int16_t link, bool inner) { return Byte(1).Word(link).Byte(inner ? 1 : 0); }
    Structure& FileJoin(const std::string& expression, bool inner) {
        Byte(0xFF);
        bytes.insert(bytes.end(), expression.begin(), expression.end());
        return Byte(0).Byte(inner ? 1 : 0);
    }
    std::vector<uint8_t> bytes;
};

// The view declarations: the structure and which key of which file each
// component is.
struct Shape {
    const char* name;
    Structure structure;
    // 'C' customers, 'O' orders, 'L' lines; the key number of a key join (0:
    // the file itself).
    std::vector<std::pair<char, int>> components;
};

std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    {
        Structure s;
        s.Word(0).Only({kId, EngineTest::kName}).Byte(1).KeyJoin(kId, true).All().Word(0);
        shapes.push_back({"inner", s, {{'C', 0}, {'O', 1}}});
    }
    {
        Structure s;
        s.Word(0).All().Byte(1).KeyJoin(kId, false).Only({kTotal}).Word(0);
        shapes.push_back({"outer", s, {{'C', 0}, {'O', 1}}});
    }
    {
        Structure s;
        s.Word(0).All().Byte(1).KeyJoin(kId, true).All().Byte(1).KeyJoin(kNo, false).All().Word(0);
        shapes.push_back({"inner then outer", s, {{'C', 0}, {'O', 1}, {'L', 1}}});
    }
    {
        Structure s;
        s.Word(0).All().Byte(1).KeyJoin(kId, false).All().Byte(1).KeyJoin(kNo, true).All().Word(0);
        shapes.push_back({"inner below outer", s, {{'C', 0}, {'O', 1}, {'L', 1}}});
    }
    {
        Structure s;
        s.Word(0).All().Byte(1).FileJoin("ORD:CUST = CUS:ID AND ORD:TOTAL > 0", true).All().Word(0);
        shapes.push_back({"file join", s, {{'C', 0}, {'O', 0}}});
    }
    {
        Structure s;
        s.Word(0).All().Byte(1).KeyJoin(kCust, false).All().Word(0);
        shapes.push_back({"orders with their customer", s, {{'O', 0}, {'C', 1}}});
    }
    return shapes;
}

const char* const kFilters[] = {
    "",
    "ORD:TOTAL >= 5",
    "ORD:TOTAL < -1.5",
    "CUS:AMOUNT > ORD:TOTAL",
    "CUS:NAME = 'ann'",
    "CUS:NAME >= 'B' AND CUS:NAME < 'm'",
    "CUS:ID + ORD:NO * 2 > 230",
    "NOT CUS:CITY = ''",
    "CUS:CITY",
    "ORD:TOTAL",
    "CUS:ID = '7' OR CUS:ID > '20'",
    "CUS:NAME = 7",
    "UPPER(CUS:NAME) = 'ANN' OR ORD:TOTAL > 50",
    "LIN:QTY > 3 OR LIN:QTY = 0",
    "CUS:AMOUNT = 0",
    "ORD:TOTAL = 12.5 OR ORD:TOTAL = 12.505",
    "CUS:ID * 3 - ORD:CUST <> 0 AND CUS:ID XOR ORD:CUST",
    "-CUS:ID < -10",
    "CUS:NAME > 'm' AND ORD:TOTAL <= 20.00",
    "CUS:BORN > 0 OR CUS:ID < 5",
    "MINV('MINV') < ORD:TOTAL",
    "ORD:TOTAL > MINV('MINV') - 10 AND CUS:CITY <> 'Bern  '",
    "CUS:NAME & 'x' = 'Annx' OR ORD:NO / 2 > 60",
};

const char* const kOrders[] = {"",        "-ORD:TOTAL",      "CUS:NAME, -ORD:NO",
                               "LIN:QTY", "UPPER(CUS:NAME)", "-CUS:AMOUNT, CUS:CITY"};

// The primary file's own order: record order or one of its keys.
const int kPrimaryOrders[] = {0, EngineTest::kByName, EngineTest::kByCity, EngineTest::kByIdDesc};

void Answer(TavData* p) {
    static const char kMin[] = "5.00";
    if (p->pName != nullptr && std::strcmp(p->pName, "MINV") == 0) {
        p->pValue = const_cast<char*>(kMin);
        p->nResult = static_cast<int32_t>(sizeof kMin);
    }
}

// One set of the three files on one driver, with the same records whatever
// the driver.
class World {
public:
    World(const std::string& driver, const std::string& owner)
        : c(EngineTest::UniqueName("VC"), driver),
          o(EngineTest::UniqueName("VO"), driver),
          l(EngineTest::UniqueName("VL"), driver) {
        if (!owner.empty()) {
            for (TestFile* f : std::initializer_list<TestFile*>{&c, &o, &l}) {
                f->tav.szOwner = const_cast<char*>(owner.c_str());
                f->tav.nOwnerLen = static_cast<int32_t>(owner.size());
            }
        }
    }

    void Fill() {
        ASSERT_EQ(c.Create(), 0) << c.b.Text(3);
        ASSERT_EQ(c.Open(), 0) << c.b.Text(3);
        for (TestFile* f : std::initializer_list<TestFile*>{&o, &l}) {
            ASSERT_EQ(b.Init(TAV_OP_CREATE).File(*f).Call(), 0) << b.Text(3);
            ASSERT_EQ(b.Init(TAV_OP_OPEN).File(*f).P1(0x42).Call(), 0) << b.Text(3);
        }
        const char* names[] = {"Ann", "ann", "Ben", "\xC9mile", "\xE9mile",
                               "",    "zed", "Mia", "b\xFCrgi", "Cid"};
        const char* cities[] = {"Bern", "", "Z\xFCrich", "bern", "Aarau"};
        std::mt19937 rng(5);
        for (int i = 0; i < 26; ++i) {
            const int id = (i * 11) % 26 + 1;
            const std::string amount = std::to_string(static_cast<int>(rng() % 4000) - 2000) + "." +
                                       std::to_string(rng() % 10) + "5";
            c.Clear();
            c.SetLong(kId, id);
            c.SetText(EngineTest::kName, names[rng() % std::size(names)]);
            c.SetText(EngineTest::kCity, cities[rng() % std::size(cities)]);
            c.SetText(EngineTest::kAmount, rng() % 5 == 0 ? "0" : amount);
            c.SetMemo(EngineTest::kNotes, "note " + std::to_string(id));
            ASSERT_EQ(c.Run(TAV_OP_ADD), 0) << c.b.Text(3);
        }
        for (int i = 0; i < 70; ++i) {
            o.Clear();
            o.SetLong(kNo, 100 + (i * 17) % 70);
            o.SetLong(kCust, static_cast<int32_t>(rng() % 29));
            const int cents = static_cast<int>(rng() % 12000) - 2000;
            o.SetText(kTotal, i % 9 == 0 ? "12.50"
                                         : std::to_string(cents / 100) + "." +
                                               std::to_string(std::abs(cents) % 100));
            ASSERT_EQ(b.Init(TAV_OP_ADD).File(o).Call(), 0) << b.Text(3);
        }
        for (int i = 0; i < 90; ++i) {
            l.Clear();
            l.SetLong(kOrder, 100 + static_cast<int32_t>(rng() % 75));
            l.SetText(kLine, std::to_string(i % 4 + 1));
            l.SetText(kQty, std::to_string(rng() % 7));
            ASSERT_EQ(b.Init(TAV_OP_ADD).File(l).Call(), 0) << b.Text(3);
        }
    }

    void Close() {
        for (TestFile* f : std::initializer_list<TestFile*>{&c, &o, &l}) {
            b.Init(TAV_OP_CLOSE).File(*f).Call();
        }
    }

    TestFile& FileOf(char which) {
        if (which == 'C') return c;
        if (which == 'O') return o;
        return l;
    }

    // The view's rows, one text each, or the error it ended with.
    std::vector<std::string> Rows(const Shape& shape, int primaryOrder, const std::string& filter,
                                  const std::string& order) {
        std::vector<void*> comps;
        for (const auto& [which, key] : shape.components) {
            TestFile& f = FileOf(which);
            comps.push_back(key == 0 ? static_cast<void*>(&f.tav) : static_cast<void*>(f.Key(key)));
        }
        std::vector<uint8_t> structure = shape.structure.bytes;
        TavView view;
        auto request = [&](int32_t op, const std::string& s1 = {}, const std::string& s2 = {}) {
            v.Init(op);
            v.d.pView = &view;
            if (!s1.empty()) v.Slot(1, s1);
            if (!s2.empty()) v.Slot(2, s2);
            return v.Call();
        };
        std::vector<std::string> rows;
        TestFile& primary = FileOf(shape.components[0].first);
        if (primaryOrder != 0 && shape.components[0].first == 'C') {
            b.Init(TAV_OP_SET_KEY).File(primary).Key(primary.Key(primaryOrder)).Call();
        } else {
            b.Init(TAV_OP_SET).File(primary).Call();
        }
        if (v.OpenView(view, structure, comps).Call() != 0) {
            return {"open: " + v.Text(3)};
        }
        if ((!filter.empty() && request(TAV_OP_VIEW_SET_PROPERTY,
                                        std::to_string(TAV_PROP_VIEW_FILTER), filter) != 0) ||
            (!order.empty() &&
             request(TAV_OP_VIEW_SET_PROPERTY, std::to_string(TAV_PROP_VIEW_ORDER), order) != 0) ||
            request(TAV_OP_VIEW_SET) != 0) {
            rows.push_back("error " + std::to_string(v.d.nParam1));
        } else {
            while (request(TAV_OP_VIEW_NEXT) == 0) {
                std::string row;
                for (const auto& [which, key] : shape.components) {
                    TestFile& f = FileOf(which);
                    for (int field = 1; field <= (which == 'C' ? 5 : 3); ++field) {
                        row += f.GetText(field) + "|";
                    }
                    if (which == 'C') {
                        row += f.MemoText(EngineTest::kNotes) + "|";
                    }
                }
                rows.push_back(row);
            }
            if (v.d.nParam1 != 201) {
                rows.push_back("ended with " + std::to_string(v.d.nParam1) + " " + v.Text(3));
            }
            request(TAV_OP_VIEW_RECORDS);
            rows.push_back("records " + std::to_string(v.d.nResult));
            request(TAV_OP_VIEW_SET);
            int backward = 0;
            while (request(TAV_OP_VIEW_PREVIOUS) == 0) {
                ++backward;
            }
            rows.push_back("backward " + std::to_string(backward));
        }
        request(TAV_OP_VIEW_CLOSE);
        return rows;
    }

    Customers c;
    Orders o;
    Lines l;
    Block b;
    Block v;
};

class SqliteViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_bind.Init(TAV_OP_REGISTER_CALLBACK).Call(Answer), 0);
        ASSERT_EQ(m_bind.Init(TAV_OP_BIND_NAME).Slot(1, "MINV").Call(), 0);
        m_memory.Fill();
        m_sqlite.Fill();
    }
    void TearDown() override {
        m_memory.Close();
        m_sqlite.Close();
        m_bind.Init(TAV_OP_UNBIND_ALL).Call();
        m_bind.Init(TAV_OP_REGISTER_CALLBACK).Call(nullptr);
        SqliteDriver::Instance().Shutdown();
    }

    TempDir m_dir;
    std::string m_sOwner = m_dir.File("views.db");
    Block m_bind;
    World m_memory{"MEMORY", ""};
    World m_sqlite{"SQLITE", m_sOwner};
};

TEST_F(SqliteViewTest, EveryViewGivesTheRowsTheEnginesWalkGives) {
    size_t compared = 0;
    size_t nonEmpty = 0;
    const std::vector<Shape> shapes = Shapes();
    for (size_t s = 0; s < shapes.size(); ++s) {
        for (size_t f = 0; f < std::size(kFilters); ++f) {
            for (size_t k = 0; k < 2; ++k) {
                const std::string order = kOrders[(f * 3 + s + k * 2) % std::size(kOrders)];
                const int primary = kPrimaryOrders[(f + s * 3 + k) % std::size(kPrimaryOrders)];
                SCOPED_TRACE(std::string(shapes[s].name) + " / filter " + kFilters[f] +
                             " / order " + order + " / primary key " + std::to_string(primary));
                const auto expected = m_memory.Rows(shapes[s], primary, kFilters[f], order);
                const auto actual = m_sqlite.Rows(shapes[s], primary, kFilters[f], order);
                EXPECT_EQ(actual, expected);
                ++compared;
                nonEmpty += expected.size() > 3 ? 1 : 0;
            }
        }
    }
    // The data make most views yield rows, so the comparison says something.
    EXPECT_GT(nonEmpty, compared / 2);
}

TEST_F(SqliteViewTest, ChangesMadeAfterSetShowInTheRowsReadThen) {
    const Shape shape = Shapes()[0];
    for (World* w : {&m_memory, &m_sqlite}) {
        std::vector<void*> comps = {&w->c.tav, w->o.Key(1)};
        std::vector<uint8_t> structure = shape.structure.bytes;
        TavView view;
        auto request = [&](int32_t op) {
            w->v.Init(op);
            w->v.d.pView = &view;
            return w->v.Call();
        };
        ASSERT_EQ(w->v.OpenView(view, structure, comps).Call(), 0) << w->v.Text(3);
        ASSERT_EQ(request(TAV_OP_VIEW_SET), 0);
        ASSERT_EQ(request(TAV_OP_VIEW_NEXT), 0);
        ASSERT_EQ(request(TAV_OP_VIEW_NEXT), 0);
        // Another file object changes the order the third row shows, and
        // deletes the one of the fourth.
        ASSERT_EQ(request(TAV_OP_VIEW_NEXT), 0);
        const int32_t third = w->o.GetLong(kNo);
        ASSERT_EQ(request(TAV_OP_VIEW_NEXT), 0);
        const int32_t fourth = w->o.GetLong(kNo);
        ASSERT_EQ(request(TAV_OP_VIEW_SET), 0);
        ASSERT_EQ(request(TAV_OP_VIEW_NEXT), 0);
        ASSERT_EQ(request(TAV_OP_VIEW_NEXT), 0);
        Orders other(std::string(w->o.tav.szName, static_cast<size_t>(w->o.tav.nNameLen)),
                     w->o.driver);
        other.tav.szOwner = w->o.tav.szOwner;
        other.tav.nOwnerLen = w->o.tav.nOwnerLen;
        ASSERT_EQ(w->b.Init(TAV_OP_OPEN).File(other).P1(0x42).Call(), 0) << w->b.Text(3);
        other.SetLong(kNo, third);
        ASSERT_EQ(w->b.Init(TAV_OP_GET_KEY).File(other).Key(other.Key(2)).Call(), 0);
        other.SetText(kTotal, "999.99");
        ASSERT_EQ(w->b.Init(TAV_OP_PUT).File(other).Call(), 0) << w->b.Text(3);
        other.SetLong(kNo, fourth);
        ASSERT_EQ(w->b.Init(TAV_OP_GET_KEY).File(other).Key(other.Key(2)).Call(), 0);
        ASSERT_EQ(w->b.Init(TAV_OP_DELETE).File(other).Call(), 0);
        w->b.Init(TAV_OP_CLOSE).File(other).Call();
        ASSERT_EQ(request(TAV_OP_VIEW_NEXT), 0);
        EXPECT_EQ(w->o.GetLong(kNo), third) << w->o.driver;
        EXPECT_EQ(w->o.GetText(kTotal), "999.99") << w->o.driver;
        ASSERT_EQ(request(TAV_OP_VIEW_NEXT), 0);
        EXPECT_NE(w->o.GetLong(kNo), fourth) << w->o.driver;
        request(TAV_OP_VIEW_CLOSE);
    }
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
    Catalog m_sales = TestLayout()
                          .Long("S:ID")
                          .Long("S:AID")
                          .Short("S:QTY")
                          .Key("S:BYID", {1})
                          .Key("S:BYARTICLE", {2, 1})
                          .Build();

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
};

TEST_F(SqliteViewQueryTest, AKeyJoinWithATranslatedFilterIsOneQueryThatSortsNothing) {
    auto articles = CreateAndOpen(m_articles, "A");
    auto sales = CreateAndOpen(m_sales, "S");
    for (const ViewQuery& q :
         {Query(*articles, *sales, "S:QTY > 5 AND A:CAT < 4"), Query(*articles, *sales, "")}) {
        const auto rows = articles->PrepareView(q);
        ASSERT_NE(rows, nullptr);
        EXPECT_TRUE(rows->Filtered());
        EXPECT_TRUE(rows->Ordered());
        const auto* view = dynamic_cast<const SqliteViewRows*>(rows.get());
        ASSERT_NE(view, nullptr);
        std::string plan;
        for (const auto& row : Sql("EXPLAIN QUERY PLAN " + view->Sql())) {
            plan += row.back() + "\n";
        }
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
    for (int id = 1; id <= 600; id += 3) {
        Insert(*articles, m_articles, {{"A:ID", std::to_string(id)}});
        Insert(*sales, m_sales, {{"S:ID", std::to_string(id)}, {"S:AID", std::to_string(id)}});
    }
    constexpr int kTerms = 500;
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
    q.term = [&](std::string_view) {
        ViewTerm chain = equals(1);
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
    for (const char c : view->Sql()) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        deepest = std::max(deepest, depth);
    }
    EXPECT_LT(deepest, 5) << view->Sql().substr(0, 400);
    size_t count = 0;
    rows->Read([&](const std::vector<const Row*>&) { ++count; });
    EXPECT_EQ(count, static_cast<size_t>((kTerms + 2) / 3));
}

TEST_F(SqliteViewQueryTest, WhatDoesNotTranslateIsLeftToTheEngine) {
    auto articles = CreateAndOpen(m_articles, "A");
    auto sales = CreateAndOpen(m_sales, "S");
    const auto partly =
        articles->PrepareView(Query(*articles, *sales, "S:QTY > 5 AND UPPER(A:NAME) = 'X'"));
    ASSERT_NE(partly, nullptr);
    EXPECT_FALSE(partly->Filtered());

    // A link the engine converts (a LONG copied into a STRING key field).
    ViewQuery folded = Query(*articles, *sales, "");
    std::swap(folded.aComponents[0], folded.aComponents[1]);
    folded.aComponents[0].bKeyJoin = false;
    folded.aComponents[0].pKey = nullptr;
    folded.aComponents[0].aLinks.clear();
    folded.aComponents[1].bKeyJoin = true;
    folded.aComponents[1].pKey = m_articles.Key(2);
    folded.aComponents[1].aLinks = {1};
    folded.term = [this](std::string_view text) {
        return ViewTerms::Make(text, {&m_sales, &m_articles});
    };
    EXPECT_EQ(sales->PrepareView(folded), nullptr);

    // A file of another database file.
    TempDir other;
    TableIdentity elsewhere = Identity("S");
    elsewhere.sOwner = other.File("other.db");
    Driver().Create(elsewhere, m_sales);
    auto distant = Driver().Open(elsewhere, m_sales, Shared(), false);
    EXPECT_EQ(articles->PrepareView(Query(*articles, *distant, "")), nullptr);
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
