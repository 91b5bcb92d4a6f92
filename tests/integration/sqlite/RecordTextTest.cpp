// A program's text in a STRING field and a MEMO: stored in the record code
// page, it reads back as written and shows as written to any SQLite client.
#include <sqlite3.h>

#include <string>

#include "SqliteFixture.h"

namespace TavorenSqlite {
namespace {

using RecordText = SqliteFixture;

// What a plain SQLite connection reads in a column of the customer table.
std::string Column(const std::string& database, const std::string& column) {
    sqlite3* db = nullptr;
    std::string value = "(not read)";
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = "SELECT \"" + column + "\" FROM CUSTOMER";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            value = p ? p : "NULL";
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

TEST_F(RecordText, EuroSignAndQuotesRoundTripAndShowInSql) {
    const std::string text =
        "\xE2\x82\xAC"
        "100 \xE2\x80\x9Cquoted\xE2\x80\x9D";  // €100 “quoted”
    const std::string owner = DatabasePath("text.db");
    {
        CustomerFile file(Place(owner));
        SQ_ASSERT_OK(file.Create());
        SQ_ASSERT_OK(file.Open(kSharedReadWrite));
        FillFor(file, 1);
        file.Record.Name = Tavoren::TavString(text);
        file.Notes.AssignString(text);
        SQ_ASSERT_OK(file.Add());
        SQ_ASSERT_OK(file.Close());
    }
    EXPECT_EQ(Column(owner, "NAME"), text);
    EXPECT_EQ(Column(owner, "NOTES"), text);

    CustomerFile file(Place(owner));
    SQ_ASSERT_OK(file.Open(kSharedReadWrite));
    file.Record.Id = 1;
    SQ_ASSERT_OK(file.Get(&file.IdKey));
    EXPECT_EQ(TavorenSuite::Trimmed(file.Record.Name), text);
    EXPECT_EQ(TavorenSuite::Trimmed(file.Notes), text);
}

}  // namespace
}  // namespace TavorenSqlite
