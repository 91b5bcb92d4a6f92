// What a plain SQLite connection, with nothing of the driver's registered,
// can do with the tables the driver makes: read every table and use every
// index, and find the key forms the indexes hold equal to the ones the driver
// binds.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"
#include "engine/catalog/KeyEncoder.h"
#include "engine/core/Text.h"
#include "engine/driver/RecordText.h"
#include "engine/drivers/sqlite/SqliteKeyForms.h"

namespace TavorenDrv::SqliteTest {
namespace {

// Holds the driver's key orders against two other calculations of the same keys: the SQL
// expressions in its indexes, evaluated by SQLite itself, and the engine's KeyEncoder. The fixture
// writes six rows through the driver into table C; the tests then go back and forth between
// m_table and Sql, so that what one side writes is read or checked by the other. The
// SqliteKeyForms test needs no table and feeds texts to an in-memory database. Expected IDs and
// pointers rest on the order in which SetUp inserts.
Catalog Layout() {
    return TestLayout()
        .Long("C:ID")
        .String("C:NAME", 12)
        .Decimal("C:BALANCE", 8, 3)
        .PDecimal("C:HUGE", 16, 4)
        .String("C:CITY", 10)
        .Key("C:BYID", {1})
        .Key("C:BYNAME", {2}, TAV_KEY_DUP | TAV_KEY_NOCASE)
        .Key("C:BYBALANCE", {-3, 1}, TAV_KEY_DUP)
        .Key("C:BYHUGE", {4}, TAV_KEY_DUP | TAV_KEY_OPT)
        .Key("C:BYCITYNAME", {5, 2}, TAV_KEY_DUP | TAV_KEY_NOCASE)
        .Build();
}

// One value through SQL on a plain in-memory connection.
std::string Evaluate(sqlite3* db, const std::string& sql, const std::string& arg) {
    // EXPECT is used because ASSERT cannot return from a function with a result. If the prepare
    // fails, stmt stays null, the step yields no row and the caller compares against "(no row)".
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_bind_text(stmt, 1, arg.data(), static_cast<int>(arg.size()), SQLITE_STATIC);
    std::string out = "(no row)";
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        // The text is asked for before its length, so the length is that of the converted text. It
        // is copied here because the pointer dies with sqlite3_finalize.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        out = p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, 0))) : "NULL";
    }
    sqlite3_finalize(stmt);
    return out;
}

// Owns one in-memory database; a copy would close the same handle twice, so copying is deleted.
class PlainConnection {
public:
    PlainConnection() { sqlite3_open(":memory:", &m_db); }
    ~PlainConnection() { sqlite3_close(m_db); }
    PlainConnection(const PlainConnection&) = delete;
    PlainConnection& operator=(const PlainConnection&) = delete;
    sqlite3* Get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

class SqliteClientTest : public SqliteFixture {
protected:
    void SetUp() override {
        m_table = CreateAndOpen(m_catalog, "C");
        // Names and cities are Latin-1 bytes. Rows 2 and 3 differ in case alone, also in their
        // accented letters, so their folded keys are equal. The long C:HUGE values have 27 digits
        // before the point and 4 after it, 31 in all, more than a 64-bit integer or a double can
        // hold exactly.
        const struct {
            const char* name;
            const char* balance;
            const char* huge;
            const char* city;
        } rows[] = {{"alpha", "9.5", "0", "Bern"},
                    {"\xC9mile", "-0.001", "123456789012345678901234567.0001", "Z\xFCrich"},
                    {"\xE9MILE", "10", "-1.5", "z\xDCRICH"},
                    {"Beta", "-12.25", "0", "Basel"},
                    {"m\xFCller", "0", "99.9999", "Bern"},
                    {"", "10000.125", "-123456789012345678901234567.0001", ""}};
        int id = 1;
        for (const auto& r : rows) {
            Insert(*m_table, m_catalog,
                   {{"C:ID", std::to_string(id++)},
                    {"C:NAME", r.name},
                    {"C:BALANCE", r.balance},
                    {"C:HUGE", r.huge},
                    {"C:CITY", r.city}});
        }
    }

    // Record pointers in the order a walk of the key reads them.
    std::vector<RecordPointer> Walk(const KeyDef& key) {
        // The anchor gets its key bytes from last, a copy, and not from row, which the next Fetch
        // fills. The pointer beside the key bytes takes the walk on through records whose keys are
        // equal.
        std::vector<RecordPointer> seen;
        Row row;
        Row last;
        for (Anchor a = Anchor::Edge(); m_table->Fetch(&key, Direction::Forward, a, {}, row);
             a = Anchor::After(last.aRecord.data(), last.nPointer)) {
            last = row;
            seen.push_back(row.nPointer);
        }
        return seen;
    }

    Catalog m_catalog = Layout();
    std::unique_ptr<ITable> m_table;
};

TEST_F(SqliteClientTest, APlainConnectionReadsEveryTableAndFindsTheIndexesSound) {
    EXPECT_EQ(Sql("SELECT count(*) FROM C"), (Rows{{"6"}}));
    EXPECT_EQ(Sql("SELECT ID, NAME FROM C WHERE NAME = 'm\xC3\xBC"
                  "ller'"),
              (Rows{{"5",
                     "m\xC3\xBC"
                     "ller"}}));
    // Row 4 was given as -12.25; the column holds text with all three declared places, so the
    // comparison must spell them out.
    EXPECT_EQ(Sql("SELECT ID FROM C WHERE BALANCE = '-12.250'"), (Rows{{"4"}}));
    EXPECT_EQ(Sql("SELECT count(*) FROM (SELECT * FROM C)"), (Rows{{"6"}}));
    // SQLite checks every index entry against what its expression gives for
    // the row, so the indexes hold nothing a plain connection cannot compute.
    EXPECT_EQ(Sql("PRAGMA integrity_check"), (Rows{{"ok"}}));
    // A collating sequence of the driver's own would have to be registered on each connection that
    // uses the index, so none may appear in the schema. Indexes that SQLite makes by itself have
    // no SQL text and are skipped.
    for (const auto& row : Sql("SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL")) {
        EXPECT_EQ(row[0].find("COLLATE"), std::string::npos) << row[0];
    }
}

TEST_F(SqliteClientTest, RowsAPlainConnectionAddsLandInTheKeyOrders) {
    // The name is another spelling of rows 2 and 3, and the balance has four places where the
    // field declares three.
    Sql("INSERT INTO C (ID, NAME, BALANCE, HUGE, CITY) VALUES (7, '\xC3\xA9mile', '-0.0005', "
        "'0.0000', 'b\xC3\xA9rn')");
    EXPECT_EQ(Sql("PRAGMA integrity_check"), (Rows{{"ok"}}));
    Row probe = NewRow(m_catalog);
    Set(m_catalog, probe, "C:NAME", "\xC9MILE");
    Row found;
    std::vector<RecordPointer> matches;
    // Fetch runs on past the equal keys, so the name comparison ends the loop. The probe's bytes
    // serve for each step because the matches share its folded key; among them the record pointer
    // decides, hence 2, 3, 7.
    for (Anchor a = Anchor::AtKey(probe.aRecord.data());
         m_table->Fetch(m_catalog.Key(2), Direction::Forward, a, {}, found) &&
         Text::EqualsNoCase(Get(m_catalog, found, "C:NAME"), "\xC9MILE");
         a = Anchor::After(probe.aRecord.data(), found.nPointer)) {
        matches.push_back(found.nPointer);
    }
    EXPECT_EQ(matches, (std::vector<RecordPointer>{2, 3, 7}));
}

TEST_F(SqliteClientTest, KeyOrdersAgreeWithTheEngineForFoldedAndDecimalKeys) {
    for (const KeyDef& key : m_catalog.Keys()) {
        SCOPED_TRACE(key.sLabel);
        std::vector<std::pair<std::string, RecordPointer>> expected;
        // The first key leads to the whole set of records, from which the expected order of each
        // key is built without its index. Records that the key leaves out must be missing from the
        // walk too.
        for (RecordPointer p : Walk(*m_catalog.Key(1))) {
            Row row;
            ASSERT_TRUE(m_table->GetByPointer(p, {}, row));
            if (!KeyEncoder::IsExcluded(m_catalog, key, row.aRecord.data())) {
                std::string e = KeyEncoder::Encode(m_catalog, key, row.aRecord.data());
                // The pointer breaks ties: rows 2 and 3 have the same folded city and name, and
                // come out in pointer order.
                KeyEncoder::AppendPointer(p, e);
                expected.emplace_back(e, p);
            }
        }
        // std::string compares chars as unsigned bytes, so encoded bytes from 0x80 up sort after
        // the lower ones.
        std::sort(expected.begin(), expected.end());
        std::vector<RecordPointer> pointers;
        pointers.reserve(expected.size());
        for (const auto& e : expected) {
            pointers.push_back(e.second);
        }
        EXPECT_EQ(Walk(key), pointers);
    }
}

TEST_F(SqliteClientTest, MorePlacesInALaterDeclarationKeepTheOrderByValue) {
    m_table.reset();
    const Catalog wider = TestLayout()
                              .Long("C:ID")
                              .String("C:NAME", 12)
                              .Decimal("C:BALANCE", 9, 5)
                              .PDecimal("C:HUGE", 16, 4)
                              .String("C:CITY", 10)
                              .Key("C:BYBALANCE", {-3, 1}, TAV_KEY_DUP)
                              .Build();
    // The rows stored with three places stay as they are, and the new ones bring five into the
    // same column. The index has to order both by value: 9.50001 comes before the older 9.500 in
    // this descending key.
    auto table = Driver().Open(Identity("C"), wider, Shared(), false);
    Insert(*table, wider, {{"C:ID", "8"}, {"C:BALANCE", "9.50001"}});
    Insert(*table, wider, {{"C:ID", "9"}, {"C:BALANCE", "-0.00095"}});
    std::vector<std::string> read;
    Row row;
    Row last;
    for (Anchor a = Anchor::Edge(); table->Fetch(wider.Key(1), Direction::Forward, a, {}, row);
         a = Anchor::After(last.aRecord.data(), last.nPointer)) {
        last = row;
        read.push_back(Get(wider, row, "C:BALANCE"));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"10000.12500", "10.00000", "9.50001", "9.50000",
                                              "0.00000", "-0.00095", "-0.00100", "-12.25000"}));
}

TEST(SqliteKeyForms, TheBoundFormsAreWhatTheIndexExpressionsGive) {
    PlainConnection db;
    const std::string helper = "SELECT " + SqliteKeyForms::FoldHelperSql("?1");
    // The helper is a column of its own: one expression cannot hold both.
    const std::string folded = "SELECT " + SqliteKeyForms::FoldedSql("v", "h") +
                               " FROM (SELECT ?1 AS v, " + SqliteKeyForms::FoldHelperSql("?1") +
                               " AS h)";
    const std::string decimal = "SELECT " + SqliteKeyForms::DecimalSql("?1");
    // All bytes except 0, so that letters, signs and control codes go through the fold in each
    // page.
    std::string every;
    for (int c = 1; c < 256; ++c) {
        every += static_cast<char>(c);
    }
    // \xF7 and \xD7 lie 0x20 apart like a pair of letters but are the division and multiplication
    // signs; \xFE and \xDE are a real pair.
    for (const std::string& latin1 :
         {std::string("plain ASCII_[x]"), std::string("\xE9t\xE9 \xC0 \xFF"),
          std::string("\xDF\xF7\xD7\xFE\xDE"), every}) {
        for (const RecordText::CodePage page :
             {RecordText::CodePage::Iso8859_1, RecordText::CodePage::Windows1252,
              RecordText::CodePage::Iso8859_15}) {
            std::string utf8;
            RecordText::AppendUtf8(latin1, page, utf8);
            std::string mine;
            SqliteKeyForms::AppendFolded(latin1, page, mine);
            EXPECT_EQ(Evaluate(db.Get(), folded, utf8), mine);
            // Folding works on the record's bytes, before the page turns them into UTF-8. The SQL
            // side starts from the UTF-8 and must still arrive at the same text.
            std::string upper;
            RecordText::AppendUtf8(Text::Upper(latin1), page, upper);
            EXPECT_EQ(mine, upper);
        }
    }
    EXPECT_EQ(Evaluate(db.Get(), helper, "ASCII only"), "NULL");

    // The fixed seed gives the same texts on each run.
    std::mt19937 rng(11);
    // Zero with a sign or places, equal values of different length, neighbours such as 9.999 and
    // 10 whose digit counts differ, and a number beyond 64 bits.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "0.000",
                                      "1.5",
                                      "1.50",
                                      "-1.5",
                                      "10",
                                      "9.999",
                                      "-10",
                                      "-9.999",
                                      "0.001",
                                      "-0.001",
                                      "100000000000000000000"};
    for (int i = 0; i < 300; ++i) {
        std::string t = rng() % 3 == 0 ? "-" : "";
        t += std::to_string(rng() % 100000);
        if (rng() % 2 == 0) {
            // The fraction is not padded: 5 gives ".5", not ".005", so it has one to three digits
            // and may end in zeros.
            t += "." + std::to_string(rng() % 1000);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        std::string mine;
        SqliteKeyForms::AppendDecimal(t, mine);
        EXPECT_EQ(Evaluate(db.Get(), decimal, t), mine) << t;
    }
    // Byte order of the forms is numeric order; equal values have one form.
    std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        std::string x;
        std::string y;
        SqliteKeyForms::AppendDecimal(a, x);
        SqliteKeyForms::AppendDecimal(b, y);
        return x < y;
    });
    for (size_t i = 1; i < texts.size(); ++i) {
        // Checking neighbours is enough for a sorted list. long double keeps these short values
        // apart, reads 1.5 and 1.50 as equal, and compares -0 equal to 0, as the forms must.
        const long double a = std::stold(texts[i - 1]);
        const long double b = std::stold(texts[i]);
        EXPECT_LE(a, b) << texts[i - 1] << " before " << texts[i];
        std::string x;
        std::string y;
        SqliteKeyForms::AppendDecimal(texts[i - 1], x);
        SqliteKeyForms::AppendDecimal(texts[i], y);
        EXPECT_EQ(a == b, x == y) << texts[i - 1] << " and " << texts[i];
    }
}

TEST_F(SqliteClientTest, AnIndexOfTheKeysNameWithAnotherDefinitionIsMadeAgain) {
    // The table is closed and the driver shut down before another connection swaps the index.
    m_table.reset();
    Driver().Shutdown();
    Sql("DROP INDEX \"C#F5+2\"");
    // Same name, but over the bare column, which orders by case. Going by the name alone would
    // leave this index in place.
    Sql("CREATE INDEX \"C#F5+2\" ON C (NAME)");
    m_table = Driver().Open(Identity("C"), m_catalog, Shared(), false);
    m_table->BuildIndex(*m_catalog.Key(2));
    const Rows stored = Sql("SELECT sql FROM sqlite_schema WHERE name = 'C#F5+2'");
    ASSERT_EQ(stored.size(), 1U);
    // The folding expression contains upper(, which the index made above does not.
    EXPECT_NE(stored[0][0].find("upper("), std::string::npos) << stored[0][0];
    EXPECT_EQ(Sql("PRAGMA integrity_check"), (Rows{{"ok"}}));
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
