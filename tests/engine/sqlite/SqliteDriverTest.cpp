// The driver's life cycle of tables: create, open, copy, rename, remove,
// where the database file lives, and the errors a bad file or place gives.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"

namespace TavorenDrv::SqliteTest {
namespace {

// The key carries no TAV_KEY_DUP, and the copy test depends on that: a second record with ID 2
// must be refused in the copied table.
Catalog Layout() {
    return TestLayout().Long("T:ID").String("T:NAME", 10).Key("T:BYID", {1}).Build();
}

class SqliteDriverTest : public SqliteFixture {
protected:
    // Runs `check` where the test directory may not be written: as an
    // unprivileged user in a child process when the tests run as root (who
    // may write anywhere), else in place with the directory made read-only.
    // `check` answers 0 when it saw what it expected.
    int WithoutWriteAccess(const std::function<int()>& check) {
        if (geteuid() != 0) {
            // Read and search rights only (0500) let the owner list the directory and reach files
            // in it, but create or delete nothing there.
            std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_exec);
            return check();
        }
        // With 0755 the child, no longer the owner, can still enter and list the directory but may
        // not write to it.
        std::filesystem::permissions(m_dir.Path(), std::filesystem::perms(0755));
        const pid_t child = fork();
        if (child == 0) {
            // The group is dropped first: once setuid has given up root, the process may no longer
            // change its group.
            const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
            // _exit ends the child at once, without exit handlers or a second flush of buffers
            // copied from the parent, and keeps it from returning into the test run. 99 tells a
            // failed drop of rights apart from a failed check.
            _exit(dropped ? check() : 99);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // The exit status is all that comes back from the child. 98 stands for a child that did
        // not exit normally, for instance one ended by a signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
    }
};

TEST_F(SqliteDriverTest, CreateMakesTheFileAndAnEmptyTable) {
    const Catalog c = Layout();
    // With the last argument false a missing file is an error. The check below also requires that
    // the failed attempt leaves no empty file behind, which SQLite's own default open would do.
    EXPECT_EQ(CodeOf([&] { Driver().Open(Identity(), c, Shared(), false); }),
              ErrorCode::FileNotFound);
    EXPECT_FALSE(std::filesystem::exists(DatabasePath()));

    auto table = CreateAndOpen(c);
    Insert(*table, c, {{"T:ID", "1"}});
    // The first handle is gone before the reopen, so the count of 1 comes through a new one.
    table.reset();
    table = Driver().Open(Identity(), c, Shared(), false);
    EXPECT_EQ(table->Count(nullptr), 1);
    // The handle must be released before Create, which answers FileInUse while the table is open.
    table.reset();

    // Create replaces what was there.
    Driver().Create(Identity(), c);
    EXPECT_EQ(Driver().Open(Identity(), c, Shared(), false)->Count(nullptr), 0);
    // The file exists by now but holds no table OTHER: a missing table gives the same code as a
    // missing file. With true, as in the next open, the table is created empty instead.
    EXPECT_EQ(CodeOf([&] { Driver().Open(Identity("OTHER"), c, Shared(), false); }),
              ErrorCode::FileNotFound);
    EXPECT_EQ(Driver().Open(Identity("OTHER"), c, Shared(), true)->Count(nullptr), 0);
}

TEST_F(SqliteDriverTest, AnEmptyOwnerUsesTheDefaultFileInTheWorkingDirectory) {
    const auto before = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back before the assertion;
    // otherwise later tests would run inside this test's directory.
    std::filesystem::current_path(m_dir.Path());
    TableIdentity id = Identity();
    id.sOwner.clear();
    Driver().Create(id, Layout());
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("tavoren.db")));
}

TEST_F(SqliteDriverTest, NamesAreCheckedAndQuoted) {
    const Catalog c = Layout();
    EXPECT_EQ(CodeOf([&] { Driver().Create(Identity("  "), c); }), ErrorCode::InvalidName);
    // SQLite reserves names that begin with "sqlite_" for its own tables.
    EXPECT_EQ(CodeOf([&] { Driver().Create(Identity("sqlite_master"), c); }),
              ErrorCode::InvalidName);
    // SQLite's texts end at a zero byte: the name would name another table.
    const std::string zero("A\0B", 3);
    // KEEP does not exist yet at this point, so Copy has to reject the target name before it looks
    // for the source; otherwise the answer would be FileNotFound.
    for (const auto& attempt :
         {std::function<void()>([&] { Driver().Create(Identity(zero), c); }),
          std::function<void()>([&] { Driver().Open(Identity(zero), c, Shared(), true); }),
          std::function<void()>([&] { Driver().Copy(Identity("KEEP"), zero); })}) {
        const auto error = Failure(attempt);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->Code(), ErrorCode::InvalidName);
        EXPECT_EQ(error->Detail(), "a table name cannot hold a zero byte");
    }
    // Nor may the path: the file opened would be another one.
    TableIdentity cut = Identity();
    // Up to the zero byte this is the valid path of the test database, so a C string made from it
    // would quietly open that file.
    cut.sOwner += std::string(1, '\0') + "x";
    EXPECT_EQ(CodeOf([&] { Driver().Create(cut, c); }), ErrorCode::InvalidName);
    Driver().Create(Identity("KEEP"), c);
    // The quote in the name would end a carelessly quoted identifier, and the rest would then run
    // as a statement that drops KEEP.
    auto odd = CreateAndOpen(c, "x\"; DROP TABLE KEEP; --");
    Insert(*odd, c, {{"T:ID", "5"}});
    // A count of 2 means that KEEP survived and that the odd name was stored letter for letter.
    EXPECT_EQ(Sql("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('KEEP', "
                  "'x\"; DROP TABLE KEEP; --')"),
              (Rows{{"2"}}));
}

TEST_F(SqliteDriverTest, SharingAndUseAreGuarded) {
    const Catalog c = Layout();
    Driver().Create(Identity(), c);
    // This handle stays open to the end of the test, so every refusal below is measured against a
    // writer that denies other writers.
    auto first = Driver().Open(Identity(), c, {Access::ReadWrite, Sharing::DenyWrite}, false);
    EXPECT_EQ(CodeOf([&] { Driver().Open(Identity(), c, Shared(), false); }), ErrorCode::FileInUse);
    // Plain reading is let in where Shared() was refused, so DenyWrite depends on the access the
    // second opener asks for and does not lock the table altogether.
    EXPECT_NE(Driver().Open(Identity(), c, {Access::Read, Sharing::DenyNone}, false), nullptr);
    // Replacing, removing and renaming need a table that nobody has open.
    EXPECT_EQ(CodeOf([&] { Driver().Create(Identity(), c); }), ErrorCode::FileInUse);
    EXPECT_EQ(CodeOf([&] { Driver().Remove(Identity()); }), ErrorCode::FileInUse);
    EXPECT_EQ(CodeOf([&] { Driver().Rename(Identity(), "U"); }), ErrorCode::FileInUse);

    auto reader = Driver().Open(Identity(), c, {Access::Read, Sharing::DenyNone}, false);
    Row row = NewRow(c);
    // The refusal comes from the access this handle was opened with, at the time of the insert;
    // opening it succeeded.
    EXPECT_EQ(CodeOf([&] { reader->Insert(row); }), ErrorCode::AccessDenied);
}

TEST_F(SqliteDriverTest, CopyRenameAndRemoveCarryDataAndIndexes) {
    const Catalog c = Layout();
    {
        // The inner block closes the table before it is copied.
        auto table = CreateAndOpen(c);
        Insert(*table, c, {{"T:ID", "1"}, {"T:NAME", "one"}});
        Insert(*table, c, {{"T:ID", "2"}, {"T:NAME", "two"}});
    }
    // Table names compare without regard to case, so "t" is the source itself and no valid target.
    EXPECT_EQ(CodeOf([&] { Driver().Copy(Identity(), "t"); }), ErrorCode::InvalidName);
    EXPECT_EQ(CodeOf([&] { Driver().Copy(Identity("NONE"), "U"); }), ErrorCode::FileNotFound);
    Driver().Copy(Identity(), "U");
    {
        auto copy = Driver().Open(Identity("U"), c, Shared(), false);
        EXPECT_EQ(copy->Count(nullptr), 2);
        // ID 2 arrived with the copied data, and the refusal shows that the unique index was
        // copied too.
        EXPECT_EQ(CodeOf([&] { Insert(*copy, c, {{"T:ID", "2"}}); }), ErrorCode::DuplicateKey);
        // The third record goes to the copy alone, so the later counts, 3 for V and 2 for T, prove
        // the two tables are independent.
        Insert(*copy, c, {{"T:ID", "3"}});
    }
    // T still exists, and a rename must not overwrite it.
    EXPECT_EQ(CodeOf([&] { Driver().Rename(Identity("U"), "T"); }), ErrorCode::InvalidName);
    Driver().Rename(Identity("U"), "V");
    EXPECT_EQ(CodeOf([&] { Driver().Open(Identity("U"), c, Shared(), false); }),
              ErrorCode::FileNotFound);
    EXPECT_EQ(Driver().Open(Identity("V"), c, Shared(), false)->Count(nullptr), 3);
    // Index names start with the table's name, so the rename has to carry them along: no U# entry
    // may remain, and those of T stay as they were.
    EXPECT_EQ(Sql("SELECT name FROM sqlite_schema WHERE type = 'index' ORDER BY name"),
              (Rows{{"T#F0+1"}, {"T#sql:ID"}, {"V#F0+1"}, {"V#sql:ID"}}));

    Driver().Remove(Identity("V"));
    EXPECT_EQ(CodeOf([&] { Driver().Open(Identity("V"), c, Shared(), false); }),
              ErrorCode::FileNotFound);
    EXPECT_EQ(Driver().Open(Identity(), c, Shared(), false)->Count(nullptr), 2);
}

TEST_F(SqliteDriverTest, AMissingDirectoryIsNotFound) {
    TableIdentity id = Identity();
    // Several levels are missing, and Create makes none of them.
    id.sOwner = m_dir.File("no/such/dir/test.db");
    const auto error = Failure([&] { Driver().Create(id, Layout()); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Code(), ErrorCode::FileNotFound);
    EXPECT_EQ(error->Detail(), "the directory of the database file does not exist");
}

TEST_F(SqliteDriverTest, AReadOnlyDirectoryIsAccessDenied) {
    const Catalog c = Layout();
    const TableIdentity id = Identity();
    // A database that is already there needs its directory as well: SQLite
    // keeps the write-ahead log and its index beside it.
    TableIdentity there = Identity();
    there.sOwner = m_dir.File("there.db");
    Driver().Create(there, c);
    // This comes before the helper may fork, because an open SQLite connection must not be carried
    // into a child process.
    Driver().Shutdown();
    // Everyone may write the file itself, so only the directory can be the reason for the refusal.
    std::filesystem::permissions(there.sOwner, std::filesystem::perms(0666));
    const int outcome = WithoutWriteAccess([&] {
        auto denied = [&](const std::function<void()>& f) {
            const auto error = Failure(f);
            // The message must not reveal the directory's path.
            return error && error->Code() == ErrorCode::AccessDenied &&
                   error->Detail().find(m_dir.Path()) == std::string::npos;
        };
        // The results are folded into one number because a failed expectation inside a forked
        // child would never reach the parent's test report.
        const bool all = denied([&] { Driver().Create(id, c); }) &&
                         denied([&] { Driver().Open(id, c, Shared(), true); }) &&
                         denied([&] { Driver().Open(there, c, Shared(), false); });
        return all ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0);
}

TEST_F(SqliteDriverTest, ACorruptFileIsADriverFailureWithSqlitesMessage) {
    // The temporary stream closes at the end of the statement, so all 4096 bytes are on disk
    // before Open. They lack the header that a SQLite file begins with.
    std::ofstream(DatabasePath(), std::ios::binary) << std::string(4096, 'x');
    // Permission to create must not lead the driver to replace a file it cannot read.
    const auto error = Failure([&] { Driver().Open(Identity(), Layout(), Shared(), true); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Code(), ErrorCode::DriverFailure);
    EXPECT_NE(error->Detail().find("not a database"), std::string::npos) << error->Detail();
    // SQLite's text is passed on, but the path of the file stays out of it.
    EXPECT_EQ(error->Detail().find(DatabasePath()), std::string::npos) << error->Detail();
}

TEST_F(SqliteDriverTest, EncryptionIsRefusedBeforeAnythingIsStored) {
    TableIdentity id = Identity();
    id.nAttr = TAV_FILE_ATTR_ENCRYPT;
    EXPECT_EQ(CodeOf([&] { Driver().Create(id, Layout()); }), ErrorCode::NotSupported);
    EXPECT_EQ(CodeOf([&] { Driver().Open(id, Layout(), Shared(), true); }),
              ErrorCode::NotSupported);
    // Both calls would otherwise create the file, so its absence shows that the attribute is
    // checked first.
    EXPECT_FALSE(std::filesystem::exists(DatabasePath()));
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
