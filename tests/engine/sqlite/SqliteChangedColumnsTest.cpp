// An update given the record as it was read writes only the columns that
// changed: the stored record still comes out as the program's whole record,
// whoever changed it in between, and the keys and indexes stay right.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"
#include "engine/catalog/FieldAccess.h"

namespace TavorenDrv::SqliteTest {
namespace {

enum Field : int32_t { kId = 1, kName = 2, kQty = 3, kNote = 4 };

Catalog Layout() {
    return TestLayout()
        .Long("T:ID")
        .String("T:NAME", 10)
        .Long("T:QTY")
        .String("T:NOTE", 10)
        .Key("T:BYID", {kId})
        .Key("T:BYNAME", {kName}, TAV_KEY_DUP | TAV_KEY_NOCASE)
        .Key("T:BYQTY", {kQty, kId}, TAV_KEY_DUP)
        .Memo("T:MEMO")
        .Build();
}

class SqliteChangedColumnsTest : public SqliteFixture {
protected:
    void SetUp() override {
        m_table = CreateAndOpen(m_catalog);
        Insert(*m_table, m_catalog, {{"T:ID", "1"}, {"T:NAME", "Adams"}, {"T:QTY", "10"}});
        Insert(*m_table, m_catalog, {{"T:ID", "2"}, {"T:NAME", "Baker"}, {"T:QTY", "20"}});
        Insert(*m_table, m_catalog, {{"T:ID", "3"}, {"T:NAME", "Clark"}, {"T:QTY", "30"}});
    }

    Row Read(RecordPointer ptr, bool memos = true) {
        Row row;
        EXPECT_TRUE(m_table->GetByPointer(ptr, ReadOptions{memos}, row));
        return row;
    }
    // What `before` was read as, changed and written back with it as the
    // before row.
    Row Put(const Row& before, const std::vector<std::pair<std::string, std::string>>& values,
            bool keepMemos = false) {
        Row row = before;
        for (const auto& [label, text] : values) {
            Set(m_catalog, row, label, text);
        }
        m_table->Update(row, 0, keepMemos, &before);
        return row;
    }
    std::vector<std::string> IdsBy(int key) {
        std::vector<std::string> ids;
        Row row;
        Anchor a = Anchor::Edge();
        std::vector<uint8_t> last;
        while (m_table->Fetch(m_catalog.Key(key), Direction::Forward, a, {}, row)) {
            ids.push_back(Get(m_catalog, row, "T:ID"));
            last = row.aRecord;
            a = Anchor::After(last.data(), row.nPointer);
        }
        return ids;
    }
    Rows Stored() { return Sql("SELECT ID, NAME, QTY, NOTE, MEMO FROM T ORDER BY _rowptr"); }
    void ExpectIntact() { EXPECT_EQ(Sql("PRAGMA integrity_check"), (Rows{{"ok"}})); }

    Catalog m_catalog = Layout();
    std::unique_ptr<ITable> m_table;
};

// Another program's change that leaves the version alone: what a Put writes
// over it shows which columns the Put set.
TEST_F(SqliteChangedColumnsTest, APutSetsOnlyTheColumnsItChanged) {
    const Row before = Read(2);
    Sql("UPDATE T SET NOTE = 'outside' WHERE ID = 2");
    const Row after = Put(before, {{"T:QTY", "21"}});

    EXPECT_EQ(after.nVersion, before.nVersion + 1);
    EXPECT_EQ(Stored()[1], (std::vector<std::string>{"2", "Baker", "21", "outside", "NULL"}));
    EXPECT_EQ(IdsBy(3), (std::vector<std::string>{"1", "2", "3"}));
    ExpectIntact();
}

TEST_F(SqliteChangedColumnsTest, KeyColumnsThatChangeMoveTheRecordInTheirOrders) {
    Row row = Put(Read(1), {{"T:ID", "9"}, {"T:QTY", "25"}});
    row = Put(row, {{"T:NAME", "zed"}});

    EXPECT_EQ(IdsBy(1), (std::vector<std::string>{"2", "3", "9"}));
    EXPECT_EQ(IdsBy(2), (std::vector<std::string>{"2", "3", "9"}));
    EXPECT_EQ(IdsBy(3), (std::vector<std::string>{"2", "9", "3"}));
    Row probe = NewRow(m_catalog);
    Set(m_catalog, probe, "T:NAME", "ZED");
    Row found;
    ASSERT_TRUE(m_table->GetByKey(*m_catalog.Key(2), probe.aRecord.data(), {}, found));
    EXPECT_EQ(found.nPointer, 1);
    EXPECT_EQ(found.aRecord, row.aRecord);
    ExpectIntact();
}

TEST_F(SqliteChangedColumnsTest, ADuplicateKeyOnAPartialPutChangesNothing) {
    const Row before = Read(2);
    const Rows stored = Stored();
    Row row = before;
    Set(m_catalog, row, "T:ID", "3");
    EXPECT_EQ(CodeOf([&] { m_table->Update(row, 0, false, &before); }), ErrorCode::DuplicateKey);
    EXPECT_EQ(Stored(), stored);
    EXPECT_EQ(Read(2).nVersion, before.nVersion);
    ExpectIntact();
}

// Another file object's change bumps the version: the guarded update finds
// nothing, and the whole record is written as the program has it.
TEST_F(SqliteChangedColumnsTest, AStaleBeforeRowFallsBackToTheWholeRecord) {
    auto other = Driver().Open(Identity(), m_catalog, Shared(), false);
    const Row before = Read(2);
    Row theirs;
    ASSERT_TRUE(other->GetByPointer(2, {}, theirs));
    Set(m_catalog, theirs, "T:NAME", "Theirs");
    Set(m_catalog, theirs, "T:NOTE", "theirs");
    other->Update(theirs, 0, false, nullptr);

    const Row mine = Put(before, {{"T:QTY", "22"}});
    EXPECT_EQ(mine.nVersion, theirs.nVersion + 1);
    EXPECT_EQ(Stored()[1], (std::vector<std::string>{"2", "Baker", "22", "", "NULL"}));
    EXPECT_EQ(IdsBy(2), (std::vector<std::string>{"1", "2", "3"}));

    // With a Watch the stale row is refused as before.
    Row watched = before;
    EXPECT_EQ(CodeOf([&] { m_table->Update(watched, before.nVersion, false, &before); }),
              ErrorCode::RecordChanged);
    ExpectIntact();
}

// A rollback gives the record an earlier version back, which another writer
// may then reach with other contents: a before row from the rolled-back
// transaction must not pass the version check.
TEST_F(SqliteChangedColumnsTest, ABeforeRowFromARolledBackTransactionIsNotTrusted) {
    auto other = Driver().Open(Identity(), m_catalog, Shared(), false);
    m_table->BeginTransaction(Wait(0));
    const Row inside = Put(Read(2), {{"T:QTY", "99"}});
    m_table->RollbackTransaction();

    Row theirs;
    ASSERT_TRUE(other->GetByPointer(2, {}, theirs));
    Set(m_catalog, theirs, "T:NAME", "Theirs");
    other->Update(theirs, 0, false, nullptr);
    ASSERT_EQ(theirs.nVersion, inside.nVersion);

    Put(inside, {{"T:NOTE", "mine"}});
    EXPECT_EQ(Stored()[1], (std::vector<std::string>{"2", "Baker", "99", "mine", "NULL"}));
}

TEST_F(SqliteChangedColumnsTest, NullStatesAreWrittenWhenTheyChange) {
    const size_t fields = static_cast<size_t>(m_catalog.FieldCount());
    Row row = Read(2);
    row.aNulls.assign(fields, 0);
    row.aNulls[kQty - 1] = 1;
    const Row before = Read(2);
    m_table->Update(row, 0, false, &before);
    EXPECT_EQ(Sql("SELECT QTY FROM T WHERE ID = 2"), (Rows{{"NULL"}}));

    // Still null: the bytes under a null field do not count.
    Row again = row;
    Set(m_catalog, again, "T:QTY", "5");
    Set(m_catalog, again, "T:NOTE", "n");
    m_table->Update(again, 0, false, &row);
    EXPECT_EQ(Sql("SELECT QTY, NOTE FROM T WHERE ID = 2"), (Rows{{"NULL", "n"}}));

    Row back = again;
    back.aNulls.clear();
    m_table->Update(back, 0, false, &again);
    EXPECT_EQ(Sql("SELECT QTY, NOTE FROM T WHERE ID = 2"), (Rows{{"5", "n"}}));
    EXPECT_TRUE(Read(2).aNulls.empty());
    ExpectIntact();
}

TEST_F(SqliteChangedColumnsTest, MemosAreWrittenKeptOrClearedAsThePutSays) {
    Row row = Read(1);
    row.aMemos[0].assign({'f', 'i', 'r', 's', 't'});
    Row before = Read(1);
    m_table->Update(row, 0, false, &before);
    EXPECT_EQ(Sql("SELECT MEMO FROM T WHERE ID = 1"), (Rows{{"first"}}));
    before = row;
    row = Put(before, {{"T:QTY", "12"}});
    EXPECT_EQ(Sql("SELECT QTY, MEMO FROM T WHERE ID = 1"), (Rows{{"12", "first"}}));

    // Read without memos: the stored memo stays whatever the row holds.
    const Row bare = Read(1, false);
    Row changed = bare;
    changed.aMemos.assign(1, {'x'});
    Set(m_catalog, changed, "T:QTY", "11");
    m_table->Update(changed, 0, true, &bare);
    EXPECT_EQ(Sql("SELECT QTY, MEMO FROM T WHERE ID = 1"), (Rows{{"11", "first"}}));

    // A before row without its memos while the memos are written.
    Row cleared = bare;
    cleared.nVersion = changed.nVersion;
    cleared.aMemos.assign(1, {});
    m_table->Update(cleared, 0, false, &changed);
    EXPECT_EQ(Sql("SELECT MEMO FROM T WHERE ID = 1"), (Rows{{"NULL"}}));
}

// Text beyond ASCII goes through the code page: after a change of page the
// same bytes are other text, and are written again.
TEST_F(SqliteChangedColumnsTest, TextBeyondAsciiIsWrittenInTheCurrentPage) {
    Row row = Read(3);
    FieldAccess::WriteString(*m_catalog.Field(kNote), row.aRecord.data(), "\xA4");
    Row before = Read(3);
    m_table->Update(row, 0, false, &before);
    EXPECT_EQ(Sql("SELECT hex(NOTE) FROM T WHERE ID = 3"), (Rows{{"C2A4"}}));

    m_table->Send("CODEPAGE=ISO-8859-15");
    Row same = row;
    m_table->Update(same, 0, false, &row);
    EXPECT_EQ(Sql("SELECT hex(NOTE) FROM T WHERE ID = 3"), (Rows{{"E282AC"}})) << "the euro sign";
}

// More sets of columns than the driver keeps statements for, and more
// columns than a set holds: every Put still stores the whole record.
TEST_F(SqliteChangedColumnsTest, ManySetsOfColumnsAndWideRecordsAreStoredWhole) {
    const Catalog wide = TestLayout().Long("W:A").Dims({70}).Build();
    auto wideTable = CreateAndOpen(wide, "W");
    const Catalog five = TestLayout()
                             .Long("F:A")
                             .Long("F:B")
                             .Long("F:C")
                             .Long("F:D")
                             .Long("F:E")
                             .Key("F:BYA", {1})
                             .Build();
    auto fiveTable = CreateAndOpen(five, "F");
    Row wideRow = NewRow(wide);
    wideTable->Insert(wideRow);
    Row fiveRow = NewRow(five);
    fiveTable->Insert(fiveRow);

    const char* const labels[] = {"F:A", "F:B", "F:C", "F:D", "F:E"};
    for (int set = 1; set < 32; ++set) {
        Row next = fiveRow;
        for (int bit = 0; bit < 5; ++bit) {
            if ((set >> bit) & 1) {
                Set(five, next, labels[bit], std::to_string(set * 10 + bit));
            }
        }
        fiveTable->Update(next, 0, false, &fiveRow);
        Row back;
        ASSERT_TRUE(fiveTable->GetByPointer(next.nPointer, {}, back));
        ASSERT_EQ(back.aRecord, next.aRecord) << "set " << set;
        fiveRow = back;

        Row wideNext = wideRow;
        const int32_t value = set;
        const auto element = static_cast<size_t>(set * 2 % 70);
        std::memcpy(wideNext.aRecord.data() + element * sizeof value, &value, sizeof value);
        wideTable->Update(wideNext, 0, false, &wideRow);
        ASSERT_TRUE(wideTable->GetByPointer(wideNext.nPointer, {}, back));
        ASSERT_EQ(back.aRecord, wideNext.aRecord) << "set " << set;
        wideRow = back;
    }
    EXPECT_EQ(Sql("SELECT A, B, C, D, E FROM F"), (Rows{{"310", "311", "312", "313", "314"}}));
}

// A Put that changes nothing still counts as a change: Watch of another file
// object sees it, as with every driver.
TEST_F(SqliteChangedColumnsTest, APutThatChangesNothingStillGivesANewVersion) {
    const Row before = Read(1);
    const Row after = Put(before, {});
    EXPECT_EQ(after.nVersion, before.nVersion + 1);
    EXPECT_EQ(Read(1).nVersion, after.nVersion);
    Row stale = before;
    EXPECT_EQ(CodeOf([&] { m_table->Update(stale, before.nVersion, false, nullptr); }),
              ErrorCode::RecordChanged);
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
