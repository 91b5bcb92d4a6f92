// Transactions, batches, locks and holds, and the read-ahead seeing what
// other file objects change.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <future>
#include <thread>

#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"

namespace TavorenDrv::SqliteTest {
namespace {

// One record shape serves all the tables here, so labels keep the T: prefix even in table U, while
// SQL sees the columns as ID and NAME. The only key is on field 1 and has no duplicate flag, so
// tests that add records give each a fresh ID.
Catalog Layout() {
    return TestLayout().Long("T:ID").String("T:NAME", 10).Key("T:BYID", {1}).Build();
}

// Another process as far as the database file can tell: a connection of
// its own.
class OtherConnection {
public:
    explicit OtherConnection(const std::string& path) { sqlite3_open(path.c_str(), &m_pDb); }
    ~OtherConnection() { sqlite3_close(m_pDb); }
    // Hands back SQLite's own result code, so a test can tell a granted lock from a refused one by
    // comparing with SQLITE_OK.
    int Exec(const char* sql) { return sqlite3_exec(m_pDb, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* m_pDb = nullptr;
};

class SqliteTransactionTest : public SqliteFixture {
protected:
    // Every test starts from two committed records. They get the pointers 1 and 2, which the tests
    // then use as literals.
    void SetUp() override {
        // With a timeout of zero a write that meets a lock fails at once with FileLocked, so the
        // lock tests need not wait.
        m_table = CreateAndOpen(m_catalog, "T", "BUSYTIMEOUT=0");
        Insert(*m_table, m_catalog, {{"T:ID", "1"}, {"T:NAME", "one"}});
        Insert(*m_table, m_catalog, {{"T:ID", "2"}, {"T:NAME", "two"}});
    }

    // Reads past m_table with plain SQL, so it shows what is committed in the file and not what an
    // open transaction or batch of m_table still holds.
    Rows Stored() { return Sql("SELECT ID, NAME FROM T ORDER BY ID"); }

    // A missing record fails the test without stopping it; the caller then goes on with the row as
    // the read left it.
    Row Read(ITable& table, RecordPointer ptr) {
        Row row;
        EXPECT_TRUE(table.GetByPointer(ptr, {}, row));
        return row;
    }

    Catalog m_catalog = Layout();
    std::unique_ptr<ITable> m_table;
};

TEST_F(SqliteTransactionTest, RollbackRestoresAddedChangedAndDeletedRecords) {
    m_table->BeginTransaction(Wait(0));
    Insert(*m_table, m_catalog, {{"T:ID", "3"}});
    Row one = Read(*m_table, 1);
    Set(m_catalog, one, "T:NAME", "uno");
    m_table->Update(one, 0, false, nullptr);
    m_table->Erase(2, 0);
    // One added and one erased leave 2, the same as before the transaction, so the count alone
    // can't prove the rollback. The contents compared below do.
    EXPECT_EQ(m_table->Count(nullptr), 2);
    m_table->RollbackTransaction();

    EXPECT_EQ(Stored(), (Rows{{"1", "one"}, {"2", "two"}}));
    // Read again through the table that made the change: had it kept its own copy of the record,
    // "uno" would show here.
    EXPECT_EQ(Get(m_catalog, Read(*m_table, 1), "T:NAME"), "one");
    EXPECT_EQ(m_table->Count(nullptr), 2);
}

TEST_F(SqliteTransactionTest, CommitMakesTheChangesVisibleToOthers) {
    m_table->BeginTransaction(Wait(0));
    // A second start on the same file object is refused, and the transaction already running stays
    // usable: the insert and commit below belong to it.
    EXPECT_EQ(CodeOf([&] { m_table->BeginTransaction(Wait(0)); }), ErrorCode::TransactionActive);
    Insert(*m_table, m_catalog, {{"T:ID", "3"}, {"T:NAME", "three"}});
    // Another connection reads the last committed state meanwhile.
    EXPECT_EQ(Stored().size(), 2u);
    m_table->CommitTransaction();
    EXPECT_EQ(Stored().size(), 3u);
}

TEST_F(SqliteTransactionTest, TablesOfOneFileShareTheTransaction) {
    auto other = CreateAndOpen(m_catalog, "U", "BUSYTIMEOUT=0");
    m_table->BeginTransaction(Wait(0));
    // Unlike a second start on one object, this succeeds, because the other table joins the
    // transaction of the shared file. Were it a separate writer, it would meet the first one's
    // lock.
    other->BeginTransaction(Wait(0));
    Insert(*m_table, m_catalog, {{"T:ID", "3"}});
    Insert(*other, m_catalog, {{"T:ID", "1"}});
    m_table->RollbackTransaction();
    // Each table that began also ends, so this call must be accepted even after m_table has rolled
    // back.
    other->RollbackTransaction();
    EXPECT_EQ(Stored().size(), 2u);
    EXPECT_EQ(Sql("SELECT count(*) FROM U"), (Rows{{"0"}}));

    m_table->BeginTransaction(Wait(0));
    other->BeginTransaction(Wait(0));
    // Only U changes this time, yet both tables commit, m_table first. The record must survive
    // that order, whichever call does the real commit.
    Insert(*other, m_catalog, {{"T:ID", "1"}});
    m_table->CommitTransaction();
    other->CommitTransaction();
    EXPECT_EQ(Sql("SELECT count(*) FROM U"), (Rows{{"1"}}));
}

TEST_F(SqliteTransactionTest, TablesOfTwoFilesEachCommitOrRollBack) {
    TableIdentity elsewhere = Identity("T", "BUSYTIMEOUT=0");
    // Same table name, other database file: the owner picks the file, so the two tables share no
    // transaction.
    elsewhere.sOwner = m_dir.File("second.db");
    Driver().Create(elsewhere, m_catalog);
    auto second = Driver().Open(elsewhere, m_catalog, Shared(), false);
    // The first round adds 3 to both files and rolls back, the second adds 4 and commits. T
    // therefore ends with 1, 2 and 4, and the second file with its single 4.
    for (bool commit : {false, true}) {
        m_table->BeginTransaction(Wait(0));
        second->BeginTransaction(Wait(0));
        Insert(*m_table, m_catalog, {{"T:ID", commit ? "4" : "3"}});
        Insert(*second, m_catalog, {{"T:ID", commit ? "4" : "3"}});
        if (commit) {
            m_table->CommitTransaction();
            second->CommitTransaction();
        } else {
            m_table->RollbackTransaction();
            second->RollbackTransaction();
        }
    }
    EXPECT_EQ(Sql("SELECT ID FROM T ORDER BY ID"), (Rows{{"1"}, {"2"}, {"4"}}));
    EXPECT_EQ(second->Count(nullptr), 1);
}

TEST_F(SqliteTransactionTest, ABatchIsOneTransactionThatARollbackLeavesAlone) {
    m_table->BeginBatch();
    Insert(*m_table, m_catalog, {{"T:ID", "3"}});
    // The insert of 3 is still pending in the batch, so another reader counts only the two records
    // from SetUp.
    EXPECT_EQ(Stored().size(), 2u);
    m_table->BeginTransaction(Wait(0));
    Insert(*m_table, m_catalog, {{"T:ID", "4"}});
    m_table->RollbackTransaction();
    Insert(*m_table, m_catalog, {{"T:ID", "5"}});
    // Starting the transaction committed what the batch held; what follows
    // the transaction belongs to the batch again.
    EXPECT_EQ(Sql("SELECT ID FROM T ORDER BY ID"), (Rows{{"1"}, {"2"}, {"3"}}));
    // Ending the batch commits 5, the one record still pending; 4 went with the rollback.
    m_table->EndBatch();
    EXPECT_EQ(Sql("SELECT ID FROM T ORDER BY ID"), (Rows{{"1"}, {"2"}, {"3"}, {"5"}}));
}

TEST_F(SqliteTransactionTest, ALockHeldByAnotherConnectionIsFileLocked) {
    OtherConnection other(DatabasePath());
    // IMMEDIATE takes the write lock right away. A plain BEGIN would wait for the first statement
    // and block nobody.
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    EXPECT_EQ(CodeOf([&] { Insert(*m_table, m_catalog, {{"T:ID", "3"}}); }), ErrorCode::FileLocked);
    // The start itself fails, not the first write after it, so the write lock is taken when a
    // transaction begins.
    EXPECT_EQ(CodeOf([&] { m_table->BeginTransaction(Wait(0)); }), ErrorCode::FileLocked);
    // Reading goes on: the write-ahead log keeps readers and the writer apart.
    EXPECT_EQ(m_table->Count(nullptr), 2);
    ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
    // This also shows that the refused start left nothing open, or it would now report
    // TransactionActive.
    m_table->BeginTransaction(Wait(0));
    Insert(*m_table, m_catalog, {{"T:ID", "3"}});
    m_table->CommitTransaction();
    EXPECT_EQ(Stored().size(), 3u);
}

TEST_F(SqliteTransactionTest, AnotherThreadsTransactionKeepsWritersOut) {
    auto other = Driver().Open(Identity("T", "BUSYTIMEOUT=0"), m_catalog, Shared(), false);
    // Two signals fix the order: begun lets the insert be tried only once the transaction is open,
    // and tried holds back the commit until that attempt is over.
    std::promise<void> begun;
    std::promise<void> tried;
    std::thread owner([&] {
        other->BeginTransaction(Wait(0));
        Insert(*other, m_catalog, {{"T:ID", "3"}});
        begun.set_value();
        tried.get_future().wait();
        other->CommitTransaction();
    });
    begun.get_future().wait();
    const ErrorCode blocked = CodeOf([&] { Insert(*m_table, m_catalog, {{"T:ID", "4"}}); });
    // Must come before the join, since the owner waits for it before committing.
    tried.set_value();
    owner.join();
    EXPECT_EQ(blocked, ErrorCode::FileLocked);
    // The same insert that was refused now goes through, so the failed attempt left no trace of 4
    // behind.
    Insert(*m_table, m_catalog, {{"T:ID", "4"}});
    EXPECT_EQ(Sql("SELECT ID FROM T ORDER BY ID"), (Rows{{"1"}, {"2"}, {"3"}, {"4"}}));
}

TEST_F(SqliteTransactionTest, ThreadsShareTheDatabaseFileSafely) {
    Driver().Create(Identity("U"), m_catalog);
    constexpr int kThreads = 4;
    constexpr int kEach = 40;
    std::vector<std::thread> threads;
    // One slot for each writer and a last one for the transaction thread. Each thread writes only
    // its own slot, so the vector needs no lock.
    std::vector<ErrorCode> failures(kThreads + 1, ErrorCode{});
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread opens its own file object, and without the zero timeout, so that a
            // writer can wait for its turn instead of failing.
            auto table = Driver().Open(Identity(), m_catalog, Shared(), false);
            failures[t] = CodeOf([&] {
                for (int i = 0; i < kEach; ++i) {
                    // Each thread has its own range of IDs: thread 0 adds 100 to 139, thread 3
                    // adds 220 to 259. None collides with another or with 1 and 2.
                    Insert(*table, m_catalog, {{"T:ID", std::to_string(100 + t * kEach + i)}});
                    Row row;
                    // Reads the end of the key order between writes, just to mix reading with
                    // writing. The record may come from any thread, so the result isn't checked.
                    table->Fetch(m_catalog.Key(1), Direction::Backward, Anchor::Edge(), {}, row);
                }
            });
        });
    }
    // Transactions on another table of the same file keep the writers above
    // waiting for a moment each.
    threads.emplace_back([&] {
        auto other = Driver().Open(Identity("U"), m_catalog, Shared(), false);
        failures[kThreads] = CodeOf([&] {
            for (int i = 0; i < 10; ++i) {
                other->BeginTransaction(Wait(5000));
                Insert(*other, m_catalog, {{"T:ID", std::to_string(i)}});
                // Odd rounds commit and even ones roll back, so of the ten inserts 1, 3, 5, 7 and
                // 9 remain, the 5 counted in U below.
                i % 2 ? other->CommitTransaction() : other->RollbackTransaction();
            }
        });
    });
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures, std::vector<ErrorCode>(kThreads + 1, ErrorCode{}));
    // 2 + 4 * 40 gives 162: no insert was lost or done twice.
    EXPECT_EQ(m_table->Count(nullptr), 2 + kThreads * kEach);
    EXPECT_EQ(Sql("SELECT count(*) FROM U"), (Rows{{"5"}}));
}

TEST_F(SqliteTransactionTest, HoldsAndTheFileLockGuardOtherFileObjects) {
    auto other = Driver().Open(Identity("T", "BUSYTIMEOUT=0"), m_catalog, Shared(), false);
    ASSERT_TRUE(m_table->LockRecord(1, Wait(0)));
    // A hold belongs to one file object and covers one record: a second object is refused with
    // false, not an error, and record 2 stays free.
    EXPECT_FALSE(other->LockRecord(1, Wait(0)));
    EXPECT_TRUE(other->LockRecord(2, Wait(0)));
    Row one = Read(*other, 1);
    // A hold doesn't stop others from reading the record, as the line above shows, but it stops
    // their updates and erases.
    EXPECT_EQ(CodeOf([&] { other->Update(one, 0, false, nullptr); }), ErrorCode::RecordHeld);
    EXPECT_EQ(CodeOf([&] { other->Erase(1, 0); }), ErrorCode::RecordHeld);
    m_table->UnlockRecord(1);
    EXPECT_TRUE(other->LockRecord(1, Wait(0)));
    // Drops the holds on 1 and 2 together.
    other->UnlockRecords();

    ASSERT_TRUE(m_table->LockTable(Wait(0)));
    EXPECT_FALSE(other->LockTable(Wait(0)));
    EXPECT_EQ(CodeOf([&] { Insert(*other, m_catalog, {{"T:ID", "3"}}); }), ErrorCode::FileLocked);
    // The table lock keeps out transactions as well as single writes, even before they change
    // anything.
    EXPECT_EQ(CodeOf([&] { other->BeginTransaction(Wait(0)); }), ErrorCode::FileLocked);
    m_table->UnlockTable();
    Insert(*other, m_catalog, {{"T:ID", "3"}});
}

TEST_F(SqliteTransactionTest, VersionsCatchChangesMadeSinceARead) {
    auto other = Driver().Open(Identity(), m_catalog, Shared(), false);
    Row mine = Read(*m_table, 1);
    Row theirs = Read(*other, 1);
    Set(m_catalog, theirs, "T:NAME", "theirs");
    other->Update(theirs, theirs.nVersion, false, nullptr);
    // Update stores the new version in the row it was given, so theirs can be written again
    // without a fresh read, while mine still has the old version.
    EXPECT_EQ(theirs.nVersion, mine.nVersion + 1);

    Set(m_catalog, mine, "T:NAME", "mine");
    EXPECT_EQ(CodeOf([&] { m_table->Update(mine, mine.nVersion, false, nullptr); }),
              ErrorCode::RecordChanged);
    EXPECT_EQ(CodeOf([&] { m_table->Erase(1, mine.nVersion); }), ErrorCode::RecordChanged);
    // The version passed is what counts, not the one in the row: with the current number the older
    // copy is accepted and its name wins.
    m_table->Update(mine, theirs.nVersion, false, nullptr);

    m_table->Erase(2, 0);
    Row gone = Read(*other, 1);
    // Points a valid row at the erased record, so that the update fails for the missing record and
    // not for its contents.
    gone.nPointer = 2;
    // Version 0 asks for no version check, so a missing record is reported as missing. With a
    // version given, as in the next call, a missing record counts as changed.
    EXPECT_EQ(CodeOf([&] { m_table->Update(gone, 0, false, nullptr); }), ErrorCode::RecordNotFound);
    EXPECT_EQ(CodeOf([&] { m_table->Update(gone, 5, false, nullptr); }), ErrorCode::RecordChanged);
    EXPECT_EQ(CodeOf([&] { m_table->Erase(2, 0); }), ErrorCode::RecordNotFound);
    EXPECT_EQ(Stored(), (Rows{{"1", "mine"}}));
}

TEST_F(SqliteTransactionTest, AWalkSeesWhatOtherFileObjectsChangeBetweenReads) {
    auto other = Driver().Open(Identity(), m_catalog, Shared(), false);
    for (int id = 3; id <= 8; ++id) {
        Insert(*m_table, m_catalog, {{"T:ID", std::to_string(id)}});
    }
    // Larger than the whole table, so one batch could hold all the remaining records before the
    // other object changes them.
    m_table->SetReadAhead(100);
    const KeyDef* key = m_catalog.Key(1);
    Row row;
    ASSERT_TRUE(m_table->Fetch(key, Direction::Forward, Anchor::Edge(), {}, row));
    // A copy, because Fetch overwrites row while the anchor still points into the bytes of last.
    Row last = row;
    ASSERT_TRUE(m_table->Fetch(key, Direction::Forward,
                               Anchor::After(last.aRecord.data(), last.nPointer), {}, row));
    EXPECT_EQ(Get(m_catalog, row, "T:ID"), "2");

    other->Erase(3, 0);
    Row five = Read(*other, 5);
    Set(m_catalog, five, "T:NAME", "changed");
    other->Update(five, 0, false, nullptr);
    // Erases the very record the walk stands on. The walk can go on because its anchor is the
    // record's bytes and pointer, not a record that must still exist.
    other->Erase(row.nPointer, 0);

    std::vector<std::string> rest;
    for (last = row; m_table->Fetch(key, Direction::Forward,
                                    Anchor::After(last.aRecord.data(), last.nPointer), {}, row);
         last = row) {
        rest.push_back(Get(m_catalog, row, "T:ID") + Get(m_catalog, row, "T:NAME"));
    }
    EXPECT_EQ(rest, (std::vector<std::string>{"4", "5changed", "6", "7", "8"}));
}

TEST_F(SqliteTransactionTest, EmptyingNeedsTheFileAndPackKeepsTheRecords) {
    {
        auto other = Driver().Open(Identity(), m_catalog, Shared(), false);
        // Emptying needs the file to itself, and one more open file object is enough to refuse it.
        // The block closes that object before the calls below.
        EXPECT_EQ(CodeOf([&] { m_table->EraseAll(); }), ErrorCode::AccessDenied);
    }
    m_table->Pack();
    EXPECT_EQ(Stored().size(), 2u);
    m_table->EraseAll();
    EXPECT_EQ(m_table->Count(nullptr), 0);
    // Pointers are never given out twice.
    Row row = NewRow(m_catalog);
    m_table->Insert(row);
    // Records 1 and 2 are gone, yet the next pointer is 3, so an old pointer can't come to mean a
    // new record.
    EXPECT_EQ(row.nPointer, 3);
}

TEST_F(SqliteTransactionTest, OptionsAreSetAndAnsweredButNeverRunAsSql) {
    // A bare name asks for the setting; name=value sets it and answers with the value now in
    // force. Case and blanks around the name don't matter.
    EXPECT_EQ(m_table->Send("BUSYTIMEOUT"), "0");
    EXPECT_EQ(m_table->Send("BUSYTIMEOUT=250"), "250");
    EXPECT_EQ(m_table->Send(" busytimeout "), "250");
    EXPECT_EQ(m_table->Send("JOURNAL"), "WAL");
    EXPECT_EQ(m_table->Send("SYNCHRONOUS"), "FULL");
    EXPECT_EQ(Sql("PRAGMA journal_mode"), (Rows{{"wal"}}));
    EXPECT_EQ(m_table->Send("JOURNAL=delete"), "DELETE");
    // Asked through SQL too, which shows that the database file really changed mode and not just
    // the driver's answer.
    EXPECT_EQ(Sql("PRAGMA journal_mode"), (Rows{{"delete"}}));
    EXPECT_EQ(m_table->Send("SYNCHRONOUS=NORMAL"), "NORMAL");
    for (const char* bad : {"BUSYTIMEOUT=soon", "JOURNAL=FAST", "SELECT 1", "", "DROP TABLE T"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(CodeOf([&] { m_table->Send(bad); }), ErrorCode::InvalidOption);
    }
    // Both records are still there, so DROP TABLE was refused as an unknown option and never
    // reached SQLite.
    EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(SqliteTransactionTest, TheDriverStringSetsTheSameOptions) {
    auto table =
        Driver().Open(Identity("T", "/JOURNAL=TRUNCATE, SYNCHRONOUS=NORMAL; BUSYTIMEOUT=75"),
                      m_catalog, Shared(), false);
    EXPECT_EQ(table->Send("JOURNAL"), "TRUNCATE");
    EXPECT_EQ(table->Send("SYNCHRONOUS"), "NORMAL");
    EXPECT_EQ(table->Send("BUSYTIMEOUT"), "75");
    // A bad value or an unknown name fails the open itself, with the same error that Send gives.
    EXPECT_EQ(
        CodeOf([&] { Driver().Open(Identity("T", "JOURNAL=FAST"), m_catalog, Shared(), false); }),
        ErrorCode::InvalidOption);
    EXPECT_EQ(CodeOf([&] { Driver().Open(Identity("T", "CACHE=9"), m_catalog, Shared(), false); }),
              ErrorCode::InvalidOption);
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
