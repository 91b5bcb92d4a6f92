// The SQL text of record text: the file's code page (Windows-1252 unless the
// CODEPAGE option names another) turns record bytes into the UTF-8 that the
// sqlite3 client shows, and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"

namespace TavorenDrv::SqliteTest {
namespace {

Catalog Layout() {
    return TestLayout()
        .Long("T:ID")
        .String("T:NAME", 20)
        .Memo("T:NOTES")
        .Key("T:BYID", {1})
        .Key("T:BYNAME", {2}, TAV_KEY_DUP | TAV_KEY_NOCASE)
        .Build();
}

using SqliteCodePageTest = SqliteFixture;

struct PageCase {
    const char* options;
    std::string bytes;  // of the record
    std::string sql;    // UTF-8, as a plain connection reads it
};

// "€100 “quoted”" in each page; ISO 8859-1 has neither sign, so its bytes
// are the C1 controls and the currency sign.
const PageCase kPages[] = {
    {"",
     "\x80"
     "100 \x93quoted\x94",
     "\xE2\x82\xAC"
     "100 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
    {"CODEPAGE=ISO-8859-15",
     "\xA4"
     "100 \xA6\xA8",
     "\xE2\x82\xAC"
     "100 \xC5\xA0\xC5\xA1"},
    {"CODEPAGE=latin1",
     "\xA4"
     "100 \x80",
     "\xC2\xA4"
     "100 \xC2\x80"},
};

TEST_F(SqliteCodePageTest, RecordTextShowsInTheFilesPageAndReadsBack) {
    const Catalog c = Layout();
    for (const PageCase& p : kPages) {
        SCOPED_TRACE(p.options);
        auto table = CreateAndOpen(c, "T", p.options);
        Row row = NewRow(c);
        Set(c, row, "T:ID", "1");
        Set(c, row, "T:NAME", p.bytes);
        row.aMemos[0].assign(p.bytes.begin(), p.bytes.end());
        table->Insert(row);
        EXPECT_EQ(Sql("SELECT NAME, NOTES FROM T"), (Rows{{p.sql, p.sql}}));

        Row back = NewRow(c);
        ASSERT_TRUE(table->GetByPointer(row.nPointer, {}, back));
        EXPECT_EQ(Differences(c, row, back), std::vector<std::string>{});
        EXPECT_EQ(back.aMemos[0], row.aMemos[0]);
        // The NOCASE key finds the record by its own bytes.
        ASSERT_TRUE(table->GetByKey(c.Keys()[1], row.aRecord.data(), {}, back));
        EXPECT_EQ(back.nPointer, row.nPointer);
    }
}

TEST_F(SqliteCodePageTest, TextFromOtherProgramsTakesThePageOrAQuestionMark) {
    const Catalog c = Layout();
    auto table = CreateAndOpen(c, "T", "CODEPAGE=ISO-8859-15");
    // The ellipsis is no character of ISO 8859-15.
    Sql("INSERT INTO T (ID, NAME, NOTES) VALUES (1, '\xE2\x82\xAC\xE2\x80\xA6', "
        "'\xC5\x93\xC3\xA9')");
    Row back = NewRow(c);
    ASSERT_TRUE(table->Fetch(nullptr, Direction::Forward, Anchor::Edge(), {}, back));
    EXPECT_EQ(Get(c, back, "T:NAME"), "\xA4?");
    EXPECT_EQ(std::string(back.aMemos[0].begin(), back.aMemos[0].end()), "\xBD\xE9");
}

TEST_F(SqliteCodePageTest, SendAsksAndChangesThePage) {
    auto table = CreateAndOpen(Layout());
    EXPECT_EQ(table->Send("CODEPAGE"), "WINDOWS-1252");
    EXPECT_EQ(table->Send("CODEPAGE=8859-15"), "ISO-8859-15");
    EXPECT_EQ(CodeOf([&] { table->Send("CODEPAGE=UTF-8"); }), ErrorCode::InvalidOption);
    EXPECT_EQ(
        CodeOf([&] { Driver().Open(Identity("T", "CODEPAGE=437"), Layout(), Shared(), false); }),
        ErrorCode::InvalidOption);
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
