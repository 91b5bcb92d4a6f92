// The differences `tavoren check` lists, from the two column lists alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tavoren/ColumnDifferences.h"

namespace {

using TavorenTool::Column;
using TavorenTool::CompareColumns;
using TavorenTool::ParseColumnLines;

// Turns pairs of declared and stored column lists into the texts of their differences and compares
// these with exact expected lists; a second test parses tab-separated column lines. Lines runs
// CompareColumns and keeps just the Describe() text of each difference, in the order returned, so
// the tests pin both wording and order.
std::vector<std::string> Lines(const std::vector<Column>& declared,
                               const std::vector<Column>& stored) {
    std::vector<std::string> lines;
    for (const auto& d : CompareColumns(declared, stored)) lines.push_back(d.Describe());
    return lines;
}

TEST(ColumnDifferencesTest, ListsEachKindOfDifference) {
    struct Case {
        const char* what;
        std::vector<Column> declared;
        std::vector<Column> stored;
        std::vector<std::string> expected;
    };
    // Unmatched columns do not count as moves: with NEW missing, NAME is declared third and stored
    // second, yet no move is listed. In the mixed case the extra stored column comes after the
    // lines for the declared ones.
    const Case cases[] = {
        {"same columns, other letter case",
         {{"Id", "INTEGER"}, {"Name", "TEXT"}},
         {{"ID", "integer"}, {"NAME", "text"}},
         {}},
        {"missing, extra and changed",
         {{"ID", "INTEGER"}, {"EMAIL", "TEXT"}, {"LIMIT", "INTEGER"}},
         {{"ID", "INTEGER"}, {"LIMIT", "TEXT"}, {"FAX", "TEXT"}},
         {"missing  EMAIL TEXT: declared, not stored",
          "changed  LIMIT: stored TEXT, declared INTEGER",
          "extra    FAX TEXT: stored, not declared"}},
        {"two columns swapped",
         {{"ID", "INTEGER"}, {"CITY", "TEXT"}, {"ZIP", "TEXT"}},
         {{"ID", "INTEGER"}, {"ZIP", "TEXT"}, {"CITY", "TEXT"}},
         {"moved    CITY: stored as column 3, declared as column 2",
          "moved    ZIP: stored as column 2, declared as column 3"}},
        {"a missing column moves nothing",
         {{"ID", "INTEGER"}, {"NEW", "TEXT"}, {"NAME", "TEXT"}},
         {{"ID", "INTEGER"}, {"NAME", "TEXT"}},
         {"missing  NEW TEXT: declared, not stored"}},
        {"no stored table columns",
         {{"ID", "INTEGER"}},
         {},
         {"missing  ID INTEGER: declared, not stored"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lines(c.declared, c.stored), c.expected) << c.what;
    }
}

TEST(ColumnDifferencesTest, ReadsTheEnginesColumnLines) {
    // Of the four lines here the empty one gives no column, and ODD, which has no tab, keeps an
    // empty type, so three columns remain.
    const std::vector<Column> columns = ParseColumnLines("ID\tINTEGER\nNAME\tTEXT\n\nODD\n");
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[1].sName, "NAME");
    EXPECT_EQ(columns[1].sType, "TEXT");
    EXPECT_EQ(columns[2].sName, "ODD");
    EXPECT_EQ(columns[2].sType, "");
    EXPECT_TRUE(ParseColumnLines("").empty());
}

}  // namespace
