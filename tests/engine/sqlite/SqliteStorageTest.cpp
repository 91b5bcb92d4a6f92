// How records are stored: one plain SQL value per field element, and every
// byte of the record coming back as it went in.
#include <gtest/gtest.h>

#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"
#include "engine/catalog/FieldAccess.h"

namespace TavorenDrv::SqliteTest {
namespace {

// Dims() applies to the entry added last, so after End() it makes the whole group T:LINES an array
// of two. The memos are numbered apart from the fields: T:NOTES is aMemos[0] and T:PICTURE is
// aMemos[1].
Catalog EveryKind() {
    return TestLayout()
        .Long("T:ID")
        .Byte("T:SMALL")
        .Short("T:COUNT")
        .ULong("T:BIG")
        .SReal("T:RATIO")
        .Real("T:AMOUNT")
        .BFloat8("T:OLD")
        .Decimal("T:PRICE", 6, 2)
        .Decimal("T:NUMBER", 5, 0)
        .PDecimal("T:EXACT", 16, 10)
        .String("T:NAME", 10)
        .CString("T:CODE", 6)
        .PString("T:TAG", 6)
        .Date("T:BORN")
        .Time("T:AT")
        .DateTime("T:STAMP")
        .Long("T:SCORES")
        .Dims({3})
        .Group("T:ADDR")
        .String("T:STREET", 12)
        .String("T:CITY", 8)
        .End()
        .Group("T:LINES")
        .Short("T:QTY")
        .String("T:ITEM", 4)
        .End()
        .Dims({2})
        .Memo("T:NOTES")
        .Blob("T:PICTURE")
        .Build();
}

// The label must exist in the catalog, since the pointer FindLabel returns is not checked.
const FieldDef& F(const Catalog& c, std::string_view label) { return *c.FindLabel(label); }

// A member of the second element of a group array.
FieldDef InSecond(const Catalog& c, std::string_view member, std::string_view group) {
    // A copy of the definition is shifted by one group element, leaving the catalog untouched. In
    // T:LINES an element is 2 + 4 = 6 bytes, so the second T:QTY lies 6 bytes after the first.
    FieldDef f = F(c, member);
    f.nOffset += F(c, group).nSize;
    return f;
}

class SqliteStorageTest : public SqliteFixture {
protected:
    // Builds a record with a distinctive value in each field, so that a swapped or shifted column
    // shows. Values with a text form go through Set; dates, times, array elements and memos are
    // written directly.
    Row FullRow(const Catalog& c) {
        Row row = NewRow(c);
        uint8_t* r = row.aRecord.data();
        // The decimals fill their fields to the last digit: 11 digits for the 6 bytes of T:PRICE,
        // 9 for the 5 of T:NUMBER and 31 for the 16 of T:EXACT. The name ends in a single byte
        // above 0x7F, which has to become two bytes of UTF-8 in the table.
        const std::vector<std::pair<std::string, std::string>> texts = {
            {"T:ID", "42"},
            {"T:SMALL", "200"},
            {"T:COUNT", "-7"},
            {"T:BIG", "4000000000"},
            {"T:RATIO", "0.5"},
            {"T:AMOUNT", "-1234.5"},
            {"T:OLD", "2.25"},
            {"T:PRICE", "-123456789.05"},
            {"T:NUMBER", "987654321"},
            {"T:EXACT", "-123456789012345678901.2345678901"},
            {"T:NAME", "Zo\xEB"},
            {"T:CODE", "ab"},
            {"T:TAG", "xyz"},
            {"T:STREET", "Main Street"},
            {"T:CITY", "Bern"},
            {"T:QTY", "3"},
            {"T:ITEM", "nut"}};
        for (const auto& [label, text] : texts) {
            Set(c, row, label, text);
        }
        // Dates are given as day, month, year, so this one is stored as 2024-03-15.
        FieldAccess::WriteDate(F(c, "T:BORN"), r, {15, 3, 2024});
        // Times count hundredths of a second from midnight: 13:45:30.25 is 49530 seconds, hence
        // 4953025.
        FieldAccess::WriteTime(F(c, "T:AT"), r, ((13 * 60 + 45) * 60 + 30) * 100 + 25);
        // T:STAMP is written twice under one label: the date fills its own part of the eight bytes
        // and the time the other, and neither call may disturb the other's part.
        FieldAccess::WriteDate(F(c, "T:STAMP"), r, {1, 12, 1999});
        FieldAccess::WriteTime(F(c, "T:STAMP"), r, ((23 * 60 + 59) * 60 + 58) * 100 + 99);
        // Elements are addressed from 0 here, while their columns are numbered from 1: element 0
        // holds -10 and is stored in SCORES_1.
        for (int32_t e = 0; e < 3; ++e) {
            FieldAccess::WriteInteger(F(c, "T:SCORES"), r, (e + 1) * -10, e);
        }
        FieldAccess::WriteInteger(InSecond(c, "T:QTY", "T:LINES"), r, 8);
        FieldAccess::WriteString(InSecond(c, "T:ITEM", "T:LINES"), r, "bolt");
        // The text memo has a line break and a byte above 0x7F, and the blob starts with a zero
        // byte, so a text conversion or a C string cut at the zero would be noticed.
        row.aMemos[0].assign({'l', 'i', 'n', 'e', '\n', 0xE9});
        row.aMemos[1].assign({0x00, 0xFF, 0x10});
        return row;
    }
};

// The storage class is checked along with the value, because SQLite lets a column hold a value of
// another type than it declares, and the text alone would not tell a REAL from a TEXT.
TEST_F(SqliteStorageTest, EveryKindIsStoredAsAPlainSqlValue) {
    const Catalog c = EveryKind();
    auto table = CreateAndOpen(c);
    Row row = FullRow(c);
    table->Insert(row);

    struct Expected {
        const char* column;
        const char* type;
        const char* value;
    };
    // The values sit where a wrong reading would change them: 200 is negative as a signed byte,
    // and 4000000000 as a signed 32-bit integer. T:EXACT is kept as text since its 31 digits are
    // beyond what a REAL can hold, while the 11 digits of T:PRICE fit.
    const Expected expected[] = {
        {"ID", "integer", "42"},
        {"SMALL", "integer", "200"},
        {"COUNT", "integer", "-7"},
        {"BIG", "integer", "4000000000"},
        {"RATIO", "real", "0.5"},
        {"AMOUNT", "real", "-1234.5"},
        {"OLD", "real", "2.25"},
        {"PRICE", "real", "-123456789.05"},
        {"NUMBER", "integer", "987654321"},
        {"EXACT", "text", "-123456789012345678901.2345678901"},
        {"NAME", "text", "Zo\xC3\xAB"},
        {"CODE", "text", "ab"},
        {"TAG", "text", "xyz"},
        {"BORN", "text", "2024-03-15"},
        {"AT", "text", "13:45:30.25"},
        {"STAMP", "text", "1999-12-01 23:59:58.99"},
        {"SCORES_1", "integer", "-10"},
        {"SCORES_3", "integer", "-30"},
        {"STREET", "text", "Main Street"},
        {"CITY", "text", "Bern"},
        {"QTY_1", "integer", "3"},
        {"ITEM_1", "text", "nut"},
        {"QTY_2", "integer", "8"},
        {"ITEM_2", "text", "bolt"},
        {"NOTES", "text", "line\n\xC3\xA9"},
        {"_rowptr", "integer", "1"},
        {"_rowver", "integer", "1"},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.column);
        // SQLite may take a double-quoted name that matches no column as a string literal. A
        // missing column would then yield its own name as text, which the value comparison below
        // catches.
        const Rows rows =
            Sql(std::string("SELECT typeof(\"") + e.column + "\"), \"" + e.column + "\" FROM T");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], e.type);
        EXPECT_EQ(rows[0][1], e.value);
    }
    EXPECT_EQ(Sql("SELECT typeof(PICTURE), hex(PICTURE) FROM T"), (Rows{{"blob", "00FF10"}}));
}

// The blank record is stored beside the full one because blanks are where a stored value is most
// easily confused with NULL.
TEST_F(SqliteStorageTest, EveryByteOfTheRecordComesBack) {
    const Catalog c = EveryKind();
    auto table = CreateAndOpen(c);
    Row row = FullRow(c);
    table->Insert(row);
    Row empty = NewRow(c);
    table->Insert(empty);

    // Insert has set nPointer in the row passed to it, which is how each record is found again.
    for (const Row* stored : {&row, &empty}) {
        Row back;
        ASSERT_TRUE(table->GetByPointer(stored->nPointer, {}, back));
        EXPECT_EQ(Differences(c, back, *stored), std::vector<std::string>());
        // The null flags stay empty when no field is null. The memos of the blank record are
        // stored as NULL, yet they read back as empty memos and set no flag.
        EXPECT_TRUE(back.aNulls.empty());
        EXPECT_EQ(back.aMemos, stored->aMemos);
        EXPECT_EQ(back.nVersion, 1u);
    }
    // A blank record stores blanks as blanks, not as NULL.
    EXPECT_EQ(Sql("SELECT NAME, BORN, AT, STAMP, PRICE, NOTES FROM T WHERE _rowptr = 2"),
              (Rows{{"", "", "00:00:00.00", "", "0", "NULL"}}));
}

// The row keeps the bytes of its full values, and the flags alone make the fields null: T:NAME
// still holds its text when it is inserted, yet the column receives NULL.
TEST_F(SqliteStorageTest, NullFieldsAreSqlNullAndReadBackAsNull) {
    const Catalog c = EveryKind();
    auto table = CreateAndOpen(c);
    Row row = FullRow(c);
    row.aNulls.assign(static_cast<size_t>(c.FieldCount()), 0);
    // The four labels cover a plain field, a group, an array and a decimal. A flag on a group or
    // an array reaches each column made from it.
    for (const char* label : {"T:NAME", "T:ADDR", "T:SCORES", "T:PRICE"}) {
        // Field numbers start at 1 and the flags at index 0.
        row.aNulls[static_cast<size_t>(F(c, label).nNumber) - 1] = 1;
    }
    table->Insert(row);

    EXPECT_EQ(Sql("SELECT NAME, STREET, CITY, SCORES_1, SCORES_3, PRICE, ID FROM T"),
              (Rows{{"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "42"}}));
    Row back;
    ASSERT_TRUE(table->GetByPointer(row.nPointer, {}, back));
    // One null field is enough for the flags to come back at full size, one for each field and not
    // just for the null ones.
    ASSERT_EQ(back.aNulls.size(), static_cast<size_t>(c.FieldCount()));
    for (const FieldDef& f : c.Fields()) {
        SCOPED_TRACE(f.sLabel);
        // The members of a null group are stored NULL and so read back null.
        const bool null = f.sLabel == "T:NAME" || f.sLabel == "T:ADDR" || f.sLabel == "T:STREET" ||
                          f.sLabel == "T:CITY" || f.sLabel == "T:SCORES" || f.sLabel == "T:PRICE";
        EXPECT_EQ(back.aNulls[static_cast<size_t>(f.nNumber) - 1], null ? 1 : 0);
    }
    // A null field reads as its blank value, so the text and price put in before the insert must
    // be gone from the record.
    EXPECT_EQ(Get(c, back, "T:NAME"), "");
    EXPECT_EQ(Get(c, back, "T:PRICE"), "0.00");
    EXPECT_EQ(Get(c, back, "T:ID"), "42");
}

TEST_F(SqliteStorageTest, MemosCanBeLeftOutOfReadsAndKeptByUpdates) {
    const Catalog c = EveryKind();
    auto table = CreateAndOpen(c);
    Row row = FullRow(c);
    table->Insert(row);

    Row bare;
    // Without memos the row must say so through bMemosLoaded; an empty aMemos alone could be taken
    // for a record whose memos are to be cleared.
    ASSERT_TRUE(table->GetByPointer(row.nPointer, ReadOptions{false}, bare));
    EXPECT_FALSE(bare.bMemosLoaded);
    EXPECT_TRUE(bare.aMemos.empty());

    Set(c, bare, "T:ID", "43");
    // The row has no memos to write, and the true passed here goes with the stored ones being
    // kept. The second argument is 0 while the record's version is 1, and the update still goes
    // through and raises the version to 2.
    table->Update(bare, 0, true, nullptr);
    Row back;
    ASSERT_TRUE(table->GetByPointer(row.nPointer, {}, back));
    EXPECT_EQ(Get(c, back, "T:ID"), "43");
    EXPECT_EQ(back.aMemos, row.aMemos);
    EXPECT_EQ(back.nVersion, 2u);

    // With the memos loaded and false passed, what the row holds replaces what is stored: a
    // cleared memo becomes NULL, and the blob takes its two new bytes.
    back.aMemos[0].clear();
    back.aMemos[1].assign({1, 2});
    table->Update(back, back.nVersion, false, nullptr);
    EXPECT_EQ(Sql("SELECT NOTES, hex(PICTURE) FROM T"), (Rows{{"NULL", "0102"}}));
}

TEST_F(SqliteStorageTest, ColumnNamesStayUniqueAndQuoted) {
    // Labels that collide with each other, with a hidden column, or need
    // quoting; a field without a label.
    const Catalog c = TestLayout()
                          .Long("A:_ROWPTR")
                          .Group("A:ONE")
                          .String("A:CODE", 4)
                          .End()
                          .Group("A:TWO")
                          .String("B:CODE", 4)
                          .End()
                          .String("A:SAY \"HI\"", 4)
                          .Long("")
                          .Build();
    // The table name holds quotes and a semicolon, so a name put into a statement without doubling
    // its quotes would end early and break the SQL.
    auto table = CreateAndOpen(c, "odd \"table\"; DROP TABLE x");
    Row row = NewRow(c);
    Set(c, row, "A:_ROWPTR", "7");
    Set(c, row, "A:CODE", "one");
    Set(c, row, "B:CODE", "two");
    Set(c, row, "A:SAY \"HI\"", "hi");
    table->Insert(row);

    // The prefix before the colon is dropped, which makes A:CODE and B:CODE collide. SQLite
    // compares names without regard to case, so _ROWPTR collides with the hidden _rowptr. The
    // later name gets its field number as a suffix; groups are counted too, so B:CODE is field 5
    // and the field without a label is F7.
    EXPECT_EQ(Sql("SELECT name FROM pragma_table_info('odd \"table\"; DROP TABLE x')"),
              (Rows{{"_rowptr"},
                    {"_ROWPTR_F1"},
                    {"CODE"},
                    {"CODE_F5"},
                    {"SAY \"HI\""},
                    {"F7"},
                    {"_rowver"}}));
    Row back;
    ASSERT_TRUE(table->GetByPointer(row.nPointer, {}, back));
    EXPECT_EQ(Differences(c, back, row), std::vector<std::string>());
}

// The stored layout and the changes a case makes to it.
struct Shape {
    // The cases fill this struct with designated initializers, which C++ accepts only in the order
    // of declaration.
    bool bStringId = false;
    const char* name = "T:NAME";
    int32_t nNameLength = 10;
    bool bAge = false;
    // Four bytes hold 4 * 2 - 1 = 7 digits, of which two are places, leaving 5 integer digits.
    int32_t nPaidBytes = 4;
    int32_t nPaidPlaces = 2;
    bool bMemo = true;
};

// The order of the calls is the order of the columns: T:AGE goes in before T:PAID, which makes the
// extra field a mismatch at column 3 and not an addition at the end.
Catalog Build(const Shape& s) {
    TestLayout layout;
    if (s.bStringId) {
        layout.String("T:ID", 4);
    } else {
        layout.Long("T:ID");
    }
    layout.String(s.name, s.nNameLength);
    if (s.bAge) {
        layout.Long("T:AGE");
    }
    layout.Decimal("T:PAID", s.nPaidBytes, s.nPaidPlaces);
    if (s.bMemo) {
        layout.Memo("T:NOTES");
    }
    return layout.Build();
}

// The default Shape is the layout in the database; each mismatch case departs from it in one
// respect.
Catalog Stored() { return Build({}); }

struct MismatchCase {
    const char* name;
    Shape shape;
    // Compared as a substring, so a case states just the words that matter to it.
    const char* detail;  // part of the error's detail
};

// The case's name, not its bytes, in the test's description.
void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name; }

// SqliteFixture already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in Test a second time.
class SqliteMismatchTest : public SqliteFixture,
                           public ::testing::WithParamInterface<MismatchCase> {};

// The table is created from the default layout and then opened with the changed one; the error
// must name the difference, not just report that there is one.
TEST_P(SqliteMismatchTest, OpeningAnotherLayoutFailsClearly) {
    Driver().Create(Identity(), Stored());
    const auto error =
        Failure([&] { Driver().Open(Identity(), Build(GetParam().shape), Shared(), false); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Code(), ErrorCode::DeclarationMismatch);
    EXPECT_NE(error->Detail().find(GetParam().detail), std::string::npos) << error->Detail();
}

// The digits in the last two cases follow from the packed size. One place instead of two is
// refused although 7 digits then leave 6 before the point. Three bytes hold 5 digits, and 5 - 2
// places leaves 3 where the column holds 5.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SqliteMismatchTest,
    ::testing::Values(
        MismatchCase{"ExtraField",
                     {.bAge = true},
                     "column 3 of the stored table is \"PAID\", the declaration's is \"AGE\""},
        MismatchCase{"RenamedField", {.name = "T:TITLE"}, "the declaration's is \"TITLE\""},
        MismatchCase{"OtherType",
                     {.bStringId = true},
                     "\"ID\" INTEGER does not fit the declaration's \"ID\" VARCHAR(4)"},
        // No error names a column of the driver's own.
        MismatchCase{"MissingMemo", {.bMemo = false}, "(\"NOTES\" is not declared)"},
        // A field that cannot hold every stored value would cut it at the
        // next Put.
        MismatchCase{"ShorterString",
                     {.nNameLength = 9},
                     "\"NAME\" VARCHAR(10) does not fit the declaration's \"NAME\" VARCHAR(9) "
                     "(room for 9 characters"},
        MismatchCase{"FewerPlaces", {.nPaidPlaces = 1}, "(1 places, the column holds 2)"},
        MismatchCase{
            "FewerIntegerDigits", {.nPaidBytes = 3}, "(3 integer digits, the column holds 5)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A longer STRING or a decimal with more digits opens the table and widens
// its column, so that the shorter declaration is refused from then on: it
// could not hold what the longer one may have stored.
TEST_F(SqliteStorageTest, LongerFieldsWidenTheirColumns) {
    const Catalog stored = Stored();
    {
        // The inner scope closes the table before it is opened again with the wider layout.
        auto table = CreateAndOpen(stored);
        Insert(*table, stored, {{"T:ID", "1"}, {"T:NAME", "ten chars!"}, {"T:PAID", "12.34"}});
    }
    // Ten bytes hold 19 digits, more than a REAL keeps exactly, so T:PAID changes to
    // DECIMAL_TEXT(19,4) while its column is widened. The stored 12.34 has to survive that change
    // of form.
    const Catalog wider = Build({.nNameLength = 30, .nPaidBytes = 10, .nPaidPlaces = 4});
    auto table = Driver().Open(Identity(), wider, Shared(), false);
    EXPECT_EQ(Sql("SELECT type FROM pragma_table_info('T') WHERE name IN ('NAME', 'PAID')"),
              (Rows{{"VARCHAR(30)"}, {"DECIMAL_TEXT(19,4)"}}));
    Row back;
    // No key is given, so the record is fetched from the forward edge without one.
    ASSERT_TRUE(table->Fetch(nullptr, Direction::Forward, Anchor::Edge(), {}, back));
    EXPECT_EQ(Get(wider, back, "T:NAME"), "ten chars!");
    EXPECT_EQ(Get(wider, back, "T:PAID"), "12.3400");
    // Widening must keep the record pointer, which callers may hold as the record's address.
    EXPECT_EQ(back.nPointer, 1);
    // The wide table is closed first, so the refusal that follows comes from the stored column
    // types and not from a table still open.
    table.reset();
    EXPECT_EQ(CodeOf([&] { Driver().Open(Identity(), stored, Shared(), false); }),
              ErrorCode::DeclarationMismatch);
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
