/*
 * Runs the same views on two drivers and expects the same rows from both. A World must be filled
 * before it is read; Fill uses a fixed seed, so two worlds hold equal records. CompareEveryView
 * combines shapes, filters, orders and primary keys, and passes each combination to Rows of both
 * worlds, which opens the view, walks it both ways, closes it and returns results and errors alike
 * as strings. CheckChangesAfterSet stands apart: it edits records through a second file object
 * while a view is open.
 */
#include "ViewComparison.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>

namespace TavorenDrv::ViewComparison {

// Structure and components describe one view twice and must stay in step: the primary file comes
// first, then the joined files in the order the structure joins them. CheckChangesAfterSet relies
// on the first entry being the inner join of customers and orders.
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

// Some filters name a file that a shape does not join, such as LIN:QTY without lines; whatever the
// view answers then, both worlds must answer alike.
const char* const kFilters[] = {
    "",
    "ORD:TOTAL >= 5",
    "ORD:TOTAL < -1.5",
    "CUS:AMOUNT > ORD:TOTAL",
    "CUS:NAME = 'ann'",
    "CUS:NAME >= 'B' AND CUS:NAME < 'm'",
    "CUS:ID + ORD:NO * 2 > 230",
    "NOT CUS:CITY = ''",
    "NOT ORD:TOTAL >= 5",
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

const int kPrimaryOrders[4] = {0, EngineTest::kByName, EngineTest::kByCity, EngineTest::kByIdDesc};

// The text is static because the block keeps its address after the return. The length counts the
// closing zero, so 5.00 gives 5.
void Answer(TavData* p) {
    static const char kMin[] = "5.00";
    if (p->pName != nullptr && std::strcmp(p->pName, "MINV") == 0) {
        p->pValue = const_cast<char*>(kMin);
        p->nResult = static_cast<int32_t>(sizeof kMin);
    }
}

std::string World::TableName(const std::string& stem) {
    return EngineTest::UniqueName(stem + std::to_string(::getpid()) + "_");
}

// An ASSERT leaves only this function, so a caller must check for a fatal failure before it goes
// on to read.
void World::Fill() {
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
        // 11 and 26 share no factor, so each id from 1 to 26 comes once, out of order: 1, 12, 23,
        // 8 and so on.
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
        // 17 and 70 share no factor, so the numbers 100 to 169 come once each, as ORD:BYNO, a key
        // without TAV_KEY_DUP, needs.
        o.SetLong(kNo, 100 + (i * 17) % 70);
        // Customers 0, 27 and 28 do not exist, so an order can lack its customer and outer joins
        // can show unmatched rows.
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

// Failures come back as strings too, so drivers that refuse a view in the same way compare equal.
// A finished walk adds the record count and the number of rows read backward.
std::vector<std::string> World::Rows(const Shape& shape, int primaryOrder,
                                     const std::string& filter, const std::string& order) {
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
    // The key numbers belong to the customer file, so a shape that starts from orders gets the
    // plain Set whatever primaryOrder says.
    if (primaryOrder != 0 && shape.components[0].first == 'C') {
        b.Init(TAV_OP_SET_KEY).File(primary).Key(primary.Key(primaryOrder)).Call();
    } else {
        b.Init(TAV_OP_SET).File(primary).Call();
    }
    if (v.OpenView(view, structure, comps).Call() != 0) {
        return {"open: " + v.Text(3)};
    }
    if ((!filter.empty() &&
         request(TAV_OP_VIEW_SET_PROPERTY, std::to_string(TAV_PROP_VIEW_FILTER), filter) != 0) ||
        (!order.empty() &&
         request(TAV_OP_VIEW_SET_PROPERTY, std::to_string(TAV_PROP_VIEW_ORDER), order) != 0) ||
        request(TAV_OP_VIEW_SET) != 0) {
        rows.push_back("error " + std::to_string(v.d.nParam1));
    } else {
        while (request(TAV_OP_VIEW_NEXT) == 0) {
            std::string row;
            for (const auto& [which, key] : shape.components) {
                TestFile& f = FileOf(which);
                // Fields outside an Only list and the buffers of an unmatched join are read as
                // well, so both drivers must leave the same contents there.
                for (int field = 1; field <= (which == 'C' ? 5 : 3); ++field) {
                    row += f.GetText(field) + "|";
                }
                if (which == 'C') {
                    row += f.MemoText(EngineTest::kNotes) + "|";
                }
            }
            rows.push_back(row);
        }
        // Ending with a code other than 201 adds a row, so a walk cut short by an error does not
        // pass for a complete one.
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

void CompareEveryView(World& memory, World& other) {
    size_t compared = 0;
    size_t nonEmpty = 0;
    const std::vector<Shape> shapes = Shapes();
    for (size_t s = 0; s < shapes.size(); ++s) {
        for (size_t f = 0; f < std::size(kFilters); ++f) {
            for (size_t k = 0; k < 2; ++k) {
                // Offsets spread the orders and primary keys over 6 * 24 * 2 = 288 comparisons
                // instead of trying every pairing. With s 1, f 2 and k 1 the order is index 9 % 6
                // = 3, LIN:QTY, and the primary key index 6 % 4 = 2, kByCity.
                const std::string order = kOrders[(f * 3 + s + k * 2) % std::size(kOrders)];
                const int primary = kPrimaryOrders[(f + s * 3 + k) % std::size(kPrimaryOrders)];
                SCOPED_TRACE(std::string(shapes[s].name) + " / filter " + kFilters[f] +
                             " / order " + order + " / primary key " + std::to_string(primary));
                const auto expected = memory.Rows(shapes[s], primary, kFilters[f], order);
                const auto actual = other.Rows(shapes[s], primary, kFilters[f], order);
                EXPECT_EQ(actual, expected);
                ++compared;
                // A normal walk ends with two summary entries, so more than three entries means at
                // least two view rows.
                nonEmpty += expected.size() > 3 ? 1 : 0;
            }
        }
    }
    // The data make most views yield rows, so the comparison says something.
    EXPECT_GT(nonEmpty, compared / 2);
}

// A first walk notes the order numbers of rows three and four, and a second Set starts over. After
// two rows the changes are made, so the rows not yet read must reflect them.
void CheckChangesAfterSet(World& world) {
    const Shape shape = Shapes()[0];
    {
        World* w = &world;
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
        // The total is part of neither key, so the changed order keeps its place as the third row.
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
        // The walk must skip the deleted order and still find a further row.
        EXPECT_NE(w->o.GetLong(kNo), fourth) << w->o.driver;
        request(TAV_OP_VIEW_CLOSE);
    }
}

}  // namespace TavorenDrv::ViewComparison
