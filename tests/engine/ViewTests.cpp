// Views over MEMORY files: key and expression joins, inner and outer,
// projection, filter and order, and structures that are garbage.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "AllocationCount.h"
#include "CustomerFile.h"

using namespace EngineTest;

namespace {

// Opens views over a customer file and an order file and checks the rows they deliver into the
// files' own record buffers. Structure writes a view's description byte by byte; the fixture
// passes it on with an array of components, the primary file first and then a key or file for the
// join. Filter and order are set on an open view, and a Set request comes before a walk. The last
// tests hand over damaged or random structures, which must open or fail with an error code.
enum OrderField { kNo = 1, kCust = 2, kTotal = 3 };

class Orders : public TestFile {
public:
    // Length 13 is two LONGs of 4 bytes and a DECIMAL of 5. Key 1 sorts a customer's orders by
    // number, so a join can link on its first part alone.
    explicit Orders(const std::string& name)
        : TestFile(name, Stream(), 13,
                   {{"ORD:BYCUST", {kCust, kNo}, TAV_KEY_DUP}, {"ORD:BYNO", {kNo}, 0}}) {}
    static std::vector<uint8_t> Stream() {
        StreamBuilder b;
        b.Field(TAV_TYPE_LONG, "ORD:NO")
            .Field(TAV_TYPE_LONG, "ORD:CUST")
            .Field(TAV_TYPE_DECIMAL, "ORD:TOTAL", 5, 2);
        return b.Finish();
    }
    Block b;
};

// Structure bytes, written the way the view writer lays them out.
class Structure {
public:
    // The low byte goes first: 3 becomes 03 00 and -1 becomes FF FF.
    Structure& Word(int16_t v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        return *this;
    }
    Structure& Byte(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // Writes a count and then the field numbers: {kNo, kTotal} becomes the words 2, 1, 3. An empty
    // list is written as -1, not as a count of zero, and a file joined that way still delivers its
    // fields.
    Structure& Project(std::vector<int16_t> fields) {
        if (fields.empty()) {
            return Word(-1);
        }
        Word(static_cast<int16_t>(fields.size()));
        for (int16_t f : fields) {
            Word(f);
        }
        return *this;
    }
    Structure& Text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

class Views : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(c.Create(), 0);
        ASSERT_EQ(c.Open(), 0);
        ASSERT_EQ(o.b.Init(TAV_OP_CREATE).File(o).Call(), 0);
        ASSERT_EQ(o.b.Init(TAV_OP_OPEN).File(o).P1(0x42).Call(), 0);
        ASSERT_EQ(c.Add(1, "Ann", "Aarau"), 0);
        ASSERT_EQ(c.Add(2, "Ben", "Bern"), 0);
        ASSERT_EQ(c.Add(3, "Cid", "Chur"), 0);
        // Customer 1 gets two orders, customer 3 none, and order 13 names a customer that does not
        // exist. Inner and outer joins therefore differ by Cid's row, and order 13 appears in
        // neither.
        AddOrder(10, 1, "7.50");
        AddOrder(11, 1, "3.00");
        AddOrder(12, 2, "20.00");
        AddOrder(13, 9, "1.00");
    }
    void TearDown() override {
        // The view is closed before the files it reads. Tests that never opened it or already
        // closed it come here too, so the result is not checked.
        v.Init(TAV_OP_VIEW_CLOSE);
        v.d.pView = &view;
        v.Call();
        c.Close();
        o.b.Init(TAV_OP_CLOSE).File(o).Call();
    }

    void AddOrder(int32_t no, int32_t cust, const std::string& total) {
        o.Clear();
        o.SetLong(kNo, no);
        o.SetLong(kCust, cust);
        o.SetText(kTotal, total);
        ASSERT_EQ(o.b.Init(TAV_OP_ADD).File(o).Call(), 0);
    }

    int32_t Request(int32_t op, const std::string& slot1 = {}, const std::string& slot2 = {},
                    int32_t p1 = 0) {
        v.Init(op).P1(p1);
        v.d.pView = &view;
        // An empty string leaves the slot unset, so a caller that wants to clear a filter or an
        // order passes a blank instead.
        if (!slot1.empty()) {
            v.Slot(1, slot1);
        }
        if (!slot2.empty()) {
            v.Slot(2, slot2);
        }
        return v.Call();
    }

    int32_t OpenView(Structure s, std::vector<void*> comps) {
        // Structure and component pointers are copied into the fixture, so both buffers outlive
        // the call and the caller's temporaries.
        m_struct = s.bytes;
        m_comps = comps;
        return v.OpenView(view, m_struct, m_comps).Call();
    }

    // Every row as "id:name:order:total" from the record buffers.
    std::vector<std::string> Rows(int32_t op = TAV_OP_VIEW_NEXT) {
        // After Set, Next starts at the first row and Previous at the last, so a walk in either
        // direction covers all rows.
        EXPECT_EQ(Request(TAV_OP_VIEW_SET), 0) << v.Text(3);
        std::vector<std::string> rows;
        while (Request(op) == 0) {
            EXPECT_EQ(v.d.nResultKind, TAV_KIND_RECORD);
            rows.push_back(c.GetText(kId) + ":" + c.GetText(kName) + ":" + o.GetText(kNo) + ":" +
                           o.GetText(kTotal));
        }
        // Code 201 tells the end of the rows from a read that failed for another reason.
        EXPECT_EQ(v.d.nParam1, 201);
        return rows;
    }

    std::string m_stem = UniqueName("V");
    Customers c{m_stem + "CUS"};
    Orders o{m_stem + "ORD"};
    TavView view{};
    Block v;
    std::vector<uint8_t> m_struct;
    std::vector<void*> m_comps;
};

TEST_F(Views, InnerKeyJoinWithProjectionFilterAndDescendingOrder) {
    Structure s;
    // In order: a zero word, the customer fields, one join, one linking field, its number, 1 for
    // an inner join, the order file's projection and the closing zero word. The customer's id is
    // matched with the first part of order key 1, ORD:CUST.
    s.Word(0).Project({kId, kName}).Byte(1).Byte(1).Word(kId).Byte(1).Project({}).Word(0);
    ASSERT_EQ(OpenView(s, {&c.tav, o.Key(1)}), 0) << v.Text(3);
    ASSERT_EQ(
        Request(TAV_OP_VIEW_SET_PROPERTY, std::to_string(TAV_PROP_VIEW_FILTER), "ORD:TOTAL > 5"), 0)
        << v.Text(3);
    // Descending by total puts 20.00 before 7.50; order 11 at 3.00 has already failed the filter.
    ASSERT_EQ(Request(TAV_OP_VIEW_SET_PROPERTY, std::to_string(TAV_PROP_VIEW_ORDER),
                      "-ORD:TOTAL, +CUS:NAME"),
              0);
    // Put into the buffer by hand, so that a view which loaded the unprojected field would
    // overwrite it.
    c.SetText(kCity, "untouched");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2:Ben:12:20.00", "1:Ann:10:7.50"}));
    EXPECT_EQ(c.GetText(kCity), "untouched") << "CITY is not projected";
    EXPECT_EQ(Rows(TAV_OP_VIEW_PREVIOUS),
              (std::vector<std::string>{"1:Ann:10:7.50", "2:Ben:12:20.00"}));
    ASSERT_EQ(Request(TAV_OP_VIEW_RECORDS), 0);
    EXPECT_EQ(v.d.nResult, 2);
    ASSERT_EQ(Request(TAV_OP_VIEW_GET_PROPERTY, std::to_string(TAV_PROP_VIEW_FILTER)), 0);
    EXPECT_EQ(v.Result(2), "ORD:TOTAL > 5");

    // Without the filter the inner join still drops Cid, who has no orders.
    Request(TAV_OP_VIEW_SET_PROPERTY, std::to_string(TAV_PROP_VIEW_FILTER), " ");
    Request(TAV_OP_VIEW_SET_PROPERTY, std::to_string(TAV_PROP_VIEW_ORDER), " ");
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"1:Ann:10:7.50", "1:Ann:11:3.00", "2:Ben:12:20.00"}));
}

// Once the rows are gathered, walking them is an ordinary read: neither a
// row delivered from the gathered records nor one read again by pointer
// may allocate.
TEST_F(Views, StepsOverGatheredRowsAllocateNothing) {
    Structure s;
    s.Word(0).Project({}).Byte(1).Byte(1).Word(kId).Byte(1).Project({}).Word(0);
    ASSERT_EQ(OpenView(s, {&c.tav, o.Key(1)}), 0) << v.Text(3);
    ASSERT_EQ(Request(TAV_OP_VIEW_SET), 0);
    // The first steps gather the rows and find the buffers their size.
    ASSERT_EQ(Request(TAV_OP_VIEW_NEXT), 0);
    ASSERT_EQ(Request(TAV_OP_VIEW_NEXT), 0);
    ASSERT_EQ(Request(TAV_OP_VIEW_PREVIOUS), 0);
    AllocationCount count;
    // Two steps on and one back have left the view on order 10, so each pair of steps reads 11 and
    // then 10 again.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(Request(i % 2 == 0 ? TAV_OP_VIEW_NEXT : TAV_OP_VIEW_PREVIOUS), 0) << v.Text(3);
        ASSERT_EQ(o.GetText(kNo), i % 2 == 0 ? "11" : "10");
    }
    EXPECT_EQ(count.Count(), 0u);
}

TEST_F(Views, OuterExpressionJoinClearsTheMissingRecord) {
    Structure s;
    // The 0xFF in place of a linking count announces an expression as text, so the component is
    // the order file itself and not one of its keys. The 0 after the text makes the join outer.
    // The expression uses ORD:CUST although the projection leaves it out.
    s.Word(0)
        .Project({})
        .Byte(1)
        .Byte(0xFF)
        .Text("ORD:CUST = CUS:ID")
        .Byte(0)
        .Project({kNo, kTotal})
        .Word(0);
    ASSERT_EQ(OpenView(s, {&c.tav, &o.tav}), 0) << v.Text(3);
    // Cid matches no order but keeps a row, with the order fields cleared to 0 and 0.00 instead of
    // still showing Ben's order 12.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1:Ann:10:7.50", "1:Ann:11:3.00", "2:Ben:12:20.00",
                                                "3:Cid:0:0.00"}));
    ASSERT_EQ(Request(TAV_OP_VIEW_RECORDS), 0);
    EXPECT_EQ(v.d.nResult, 4);
}

TEST_F(Views, PutPositionAndResetActOnRows) {
    Structure s;
    s.Word(0).Project({kId, kName}).Byte(1).Byte(1).Word(kId).Byte(0).Project({}).Word(0);
    ASSERT_EQ(OpenView(s, {&c.tav, o.Key(1)}), 0) << v.Text(3);
    Request(TAV_OP_VIEW_SET);
    ASSERT_EQ(Request(TAV_OP_VIEW_NEXT), 0);
    ASSERT_EQ(Request(TAV_OP_VIEW_NEXT), 0);
    ASSERT_EQ(Request(TAV_OP_VIEW_POSITION), 0);
    // Taken on the second row, order 11, and copied because the block is used for more requests
    // before the Reset.
    const std::string pos = v.Result(1);
    c.SetText(kName, "Anna");
    // CITY is outside the projection; it is changed here so that a Put which stored the whole
    // buffer would show up below.
    c.SetText(kCity, "Nowhere");
    ASSERT_EQ(Request(TAV_OP_VIEW_PUT), 0) << v.Text(3);

    ASSERT_EQ(Request(TAV_OP_VIEW_RESET, pos), 0);
    ASSERT_EQ(Request(TAV_OP_VIEW_NEXT), 0);
    EXPECT_EQ(o.GetLong(kNo), 11) << "Reset: the next Next reads the row of the position";
    EXPECT_EQ(c.GetText(kName), "Anna");

    // Reads through the file's own key, so the checks see the stored record and not what the view
    // left in the buffer.
    c.Clear();
    c.SetLong(kId, 1);
    ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, kById), 0);
    EXPECT_EQ(c.GetText(kName), "Anna");
    EXPECT_EQ(c.GetText(kCity), "Aarau") << "a field outside the projection keeps its stored value";
    EXPECT_EQ(Request(TAV_OP_VIEW_RESET, "nonsense"), 207);
    // An expression that breaks off fails with 501 and comes back in the second text; a complete
    // one that names an unknown field fails with 502.
    EXPECT_EQ(
        Request(TAV_OP_VIEW_SET_PROPERTY, std::to_string(TAV_PROP_VIEW_FILTER), "ORD:TOTAL >"),
        501);
    EXPECT_EQ(v.Text(2), "ORD:TOTAL >");
    EXPECT_EQ(
        Request(TAV_OP_VIEW_SET_PROPERTY, std::to_string(TAV_PROP_VIEW_FILTER), "ORD:NOPE = 1"),
        502);
}

// A BOOL function bound by the program, answered the library's way: the
// text "True" or "False" with its zero byte counted.
void IsVip(TavData* p) {
    // A call carries the same number the name was bound with, TAV_OP_BIND_NAME + 1; other calls
    // are left unanswered.
    if (std::strcmp(p->pName, "ISVIP") != 0 || p->nOp != TAV_OP_BIND_NAME + 1) {
        return;
    }
    std::string who = p->pArg[0];
    // Trailing blanks would make the comparison with "Ben" fail. For a name of blanks only,
    // find_last_not_of gives npos, and npos + 1 wraps to 0, which empties the string.
    who.erase(who.find_last_not_of(' ') + 1);
    // Static, because the caller reads the text through pValue after this function has returned.
    static const char kTrue[] = "True";
    static const char kFalse[] = "False";
    const char* answer = who == "Ben" ? kTrue : kFalse;
    p->pValue = const_cast<char*>(answer);
    // This gives 5 for "True" and 6 for "False".
    p->nResult = static_cast<int32_t>(std::strlen(answer)) + 1;
}

TEST_F(Views, AFilterOnABoundBooleanFunctionDropsTheRowsItAnswersFalseFor) {
    ASSERT_EQ(v.Init(TAV_OP_REGISTER_CALLBACK).Call(IsVip), 0);
    ASSERT_EQ(v.Init(TAV_OP_BIND_NAME + 1).Slot(1, "ISVIP").Call(), 0);
    Structure s;
    s.Word(0).Project({}).Byte(1).Byte(1).Word(kId).Byte(1).Project({}).Word(0);
    ASSERT_EQ(OpenView(s, {&c.tav, o.Key(1)}), 0) << v.Text(3);
    // The first argument is the bound name; the customer's name reaches the callback as pArg[0].
    ASSERT_EQ(Request(TAV_OP_VIEW_SET_PROPERTY, std::to_string(TAV_PROP_VIEW_FILTER),
                      "ISVIP('ISVIP', CUS:NAME)"),
              0)
        << v.Text(3);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2:Ben:12:20.00"}));
    // NOT applies to the function call alone: Ann's order 10 passes, while her order 11 fails on
    // its total. Negating the whole condition would have let order 11 through as well.
    ASSERT_EQ(Request(TAV_OP_VIEW_SET_PROPERTY, std::to_string(TAV_PROP_VIEW_FILTER),
                      "NOT ISVIP('ISVIP', CUS:NAME) AND ORD:TOTAL > 5"),
              0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1:Ann:10:7.50"}));
    // TearDown closes only the view and the files, so the binding and the callback are undone
    // here.
    v.Init(TAV_OP_UNBIND_ALL).Call();
    v.Init(TAV_OP_REGISTER_CALLBACK).Call(nullptr);
}

TEST_F(Views, AViewNeedsOpenFilesAndASoundStructure) {
    Structure s;
    s.Word(0).Project({}).Byte(1).Byte(1).Word(kId).Byte(1).Project({}).Word(0);
    o.b.Init(TAV_OP_CLOSE).File(o).Call();
    EXPECT_EQ(OpenView(s, {&c.tav, o.Key(1)}), 105);
    // Open again, so that the refusals below come from the structures and not from a closed file.
    o.b.Init(TAV_OP_OPEN).File(o).P1(0x42).Call();
    Structure badLink;
    badLink.Word(0).Project({}).Byte(1).Byte(3).Word(1).Word(2).Word(3).Byte(1).Project({}).Word(0);
    EXPECT_EQ(OpenView(badLink, {&c.tav, o.Key(1)}), 304)
        << "three linking fields for a two-part key";
    Structure badField;
    badField.Word(0).Project({42}).Word(0);
    EXPECT_EQ(OpenView(badField, {&c.tav}), 304);
    EXPECT_EQ(Request(TAV_OP_VIEW_NEXT), 105) << "a view that never opened";
}

// Each structure sits in a buffer of exactly its own size, as the library
// hands it over: a count that claims one piece more than there is must be
// refused before the byte past the end is read.
TEST_F(Views, ACountOrLengthALittleOffIsRefusedWithoutReadingPastTheStructure) {
    // The lambda returns a copy; a reference to the local Structure would dangle.
    auto sound = [] {
        Structure s;
        return s.Word(0).Project({}).Byte(1).Byte(1).Word(kId).Byte(1).Project({}).Word(0);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Kept in a variable because both iterators of the cut case must come from the same vector,
    // which two calls of sound() would not give.
    const std::vector<uint8_t> whole = sound().bytes;
    // In the second case the count of 2 takes the closing zero word as its second field number,
    // which leaves nothing to close the structure.
    const std::vector<Case> cases = {
        {"the closing zero word cut by one byte", {whole.begin(), whole.end() - 1}},
        {"a projection count one too high", Structure().Word(0).Word(2).Word(kId).Word(0).bytes},
        {"a join list that counts two joins but holds one", Structure()
                                                                .Word(0)
                                                                .Project({})
                                                                .Byte(2)
                                                                .Byte(1)
                                                                .Word(kId)
                                                                .Byte(1)
                                                                .Project({})
                                                                .Word(0)
                                                                .bytes},
        {"a linking count one too high",
         Structure().Word(0).Project({}).Byte(1).Byte(2).Word(kId).bytes},
        {"a join expression without its zero byte",
         Structure().Word(0).Project({}).Byte(1).Byte(0xFF).Byte('1').bytes},
        {"bytes after the closing zero word", sound().Byte(0).Byte(0).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Structure s;
        s.bytes = c.bytes;
        // The loop variable c hides the fixture's customer file, hence this->c.
        EXPECT_EQ(OpenView(s, {&this->c.tav, o.Key(1)}), 304) << v.Text(3);
        Request(TAV_OP_VIEW_CLOSE);
    }
    EXPECT_EQ(OpenView(sound(), {&c.tav}), 304) << "a join without its component entry";
    // The undamaged structure still opens after all the refusals, which shows that the damage
    // caused them.
    EXPECT_EQ(OpenView(sound(), {&c.tav, o.Key(1)}), 0) << v.Text(3);
}

TEST(ViewStructures, RandomAndTruncatedBytesAreErrors) {
    // The fixed seed makes the bytes of a failing round the same on every run.
    std::mt19937 rng(99);
    Customers c{UniqueName("FUZZ")};
    ASSERT_EQ(c.Create(), 0);
    ASSERT_EQ(c.Open(), 0);
    // Only the primary file's entry: a structure that names more components
    // than that must be refused before ppComps is read past it.
    std::vector<void*> comps = {&c.tav};
    const std::vector<uint8_t> sound = {0, 0, 0xFF, 0xFF, 1, 1, 1, 0, 1, 0xFF, 0xFF, 0, 0};
    Block b;
    int opened = 0;
    for (int round = 0; round < 3000; ++round) {
        // Exactly the bytes handed over, so a read past them is caught.
        std::vector<uint8_t> bytes;
        const size_t n = 1 + rng() % 64;
        if (round % 2 == 0) {
            for (size_t i = 0; i < n; ++i) {
                bytes.push_back(static_cast<uint8_t>(rng()));
            }
        } else {
            // A sound structure cut short, with a little noise after the cut.
            const size_t cut = rng() % sound.size();
            bytes.assign(sound.begin(), sound.begin() + static_cast<ptrdiff_t>(cut));
            // Adds 0 to 3 bytes of 0 or 1. A cut at 4 followed by two zeros gives 0, 0, FF, FF, 0,
            // 0, a primary file without joins; a cut at 0 with no noise gives an empty structure.
            for (size_t i = 0; i < n % 4; ++i) {
                bytes.push_back(static_cast<uint8_t>(rng() % 2));
            }
        }
        TavView view;
        const int32_t rc = b.OpenView(view, bytes, comps).Call();
        // Codes 501 and 502 are allowed because the bytes may spell a join expression that does
        // not parse or names no known field.
        EXPECT_TRUE(rc == 0 || rc == 304 || rc == 501 || rc == 502)
            << "round " << round << ": " << rc;
        if (rc == 0) {
            ++opened;
            // A view that opened must also survive a step; the table is empty, so the step's
            // result is not checked.
            b.Init(TAV_OP_VIEW_NEXT);
            b.d.pView = &view;
            b.Call();
            b.Init(TAV_OP_VIEW_CLOSE);
            b.d.pView = &view;
            b.Call();
        }
    }
    EXPECT_GT(opened, 0) << "some cuts leave a sound view of the primary file alone";
    c.Close();
}

}  // namespace
