// Inside a transaction a write the server refuses takes back only itself:
// the transaction goes on and commits what else it did. Empty needs the
// table to itself. An Add's write lock lasts its transaction.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "../support/ViewComparison.h"
#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"
#include "engine/drivers/postgresql/PostgresqlDriver.h"

namespace TavorenDrv::PostgresqlTest {
namespace {

using SqliteTest::TestLayout;

class PostgresqlTransactionTest : public SqliteTest::SqliteFixture {
protected:
    void TearDown() override { PostgresqlDriver::Instance().Shutdown(); }
};

TEST_F(PostgresqlTransactionTest, ARefusedWriteTakesBackOnlyItself) {
    const Catalog c = TestLayout().Long("T:ID").String("T:NAME", 8).Key("T:BYID", {1}).Build();
    TableIdentity id;
    id.sName = ViewComparison::World::TableName("tx");
    id.sOwner = TAVOREN_PG_TEST_OWNER;
    PostgresqlDriver::Instance().Create(id, c);
    auto table = PostgresqlDriver::Instance().Open(id, c, Shared(), false);
    table->BuildIndex(c.Keys()[0]);
    auto row = [&](const char* key, const char* name) {
        Row r = NewRow(c);
        Set(c, r, "T:ID", key);
        Set(c, r, "T:NAME", name);
        return r;
    };

    table->BeginTransaction(Wait(0));
    Row a = row("1", "a");
    table->Insert(a);
    Row b = row("2", "b");
    table->Insert(b);
    Row clash = row("1", "clash");
    EXPECT_EQ(SqliteTest::CodeOf([&] { table->Insert(clash); }), ErrorCode::DuplicateKey);
    Set(c, b, "T:ID", "1");
    EXPECT_EQ(SqliteTest::CodeOf([&] { table->Update(b, 0, false, nullptr); }),
              ErrorCode::DuplicateKey);
    Row after = row("3", "c");
    table->Insert(after);
    table->CommitTransaction();

    EXPECT_EQ(table->Count(nullptr), 3);
    Row back;
    ASSERT_TRUE(table->GetByPointer(b.nPointer, {}, back));
    EXPECT_EQ(Get(c, back, "T:ID"), "2");
}

// As on every driver, Empty needs the table to itself: another file object of
// the program, or another program, keeps it from emptying.
TEST_F(PostgresqlTransactionTest, EmptyingNeedsTheTableToItself) {
    const Catalog c = TestLayout().Long("T:ID").Key("T:BYID", {1}).Build();
    TableIdentity id;
    id.sName = ViewComparison::World::TableName("empty");
    id.sOwner = TAVOREN_PG_TEST_OWNER;
    PostgresqlDriver::Instance().Create(id, c);
    auto table = PostgresqlDriver::Instance().Open(id, c, Shared(), false);
    Row row = NewRow(c);
    table->Insert(row);
    {
        auto other = PostgresqlDriver::Instance().Open(id, c, Shared(), false);
        EXPECT_EQ(SqliteTest::CodeOf([&] { table->EraseAll(); }), ErrorCode::AccessDenied);
    }
    {
        // Another thread has a session of its own: another program, to the server.
        std::unique_ptr<ITable> elsewhere;
        std::thread([&] {
            elsewhere = PostgresqlDriver::Instance().Open(id, c, Shared(), false);
        }).join();
        EXPECT_EQ(SqliteTest::CodeOf([&] { table->EraseAll(); }), ErrorCode::AccessDenied);
        std::thread([&] { elsewhere.reset(); }).join();
    }
    EXPECT_EQ(table->Count(nullptr), 1);
    ASSERT_TRUE(table->LockRecord(row.nPointer, Wait(0)));
    table->EraseAll();
    EXPECT_EQ(table->Count(nullptr), 0);
}

// An Add inside a server transaction holds the file's write lock until the
// transaction ends, however few of its Adds ask for it; the next transaction
// asks again. The transaction here is another file's, so this one has no
// file lock of its own.
TEST_F(PostgresqlTransactionTest, AnAddsWriteLockLastsItsTransactionAndIsAskedForAgainInTheNext) {
    const Catalog c = TestLayout().Long("T:ID").Key("T:BYID", {1}).Build();
    TableIdentity id;
    id.sName = ViewComparison::World::TableName("wl");
    id.sOwner = TAVOREN_PG_TEST_OWNER;
    TableIdentity partnerId = id;
    partnerId.sName = ViewComparison::World::TableName("wlp");
    PostgresqlDriver::Instance().Create(id, c);
    PostgresqlDriver::Instance().Create(partnerId, c);
    auto table = PostgresqlDriver::Instance().Open(id, c, Shared(), false);
    auto partner = PostgresqlDriver::Instance().Open(partnerId, c, Shared(), false);
    auto row = [&](const char* key) {
        Row r = NewRow(c);
        Set(c, r, "T:ID", key);
        return r;
    };
    // Another thread has a session of its own: another program, to the server.
    std::unique_ptr<ITable> elsewhere;
    const auto otherProgram = [](auto step) { std::thread(step).join(); };
    otherProgram([&] { elsewhere = PostgresqlDriver::Instance().Open(id, c, Shared(), false); });
    bool locked = false;

    partner->BeginTransaction(Wait(0));
    for (const char* key : {"1", "2", "3"}) {
        Row r = row(key);
        table->Insert(r);
    }
    otherProgram([&] { locked = elsewhere->LockTable(Wait(0)); });
    EXPECT_FALSE(locked);
    partner->CommitTransaction();

    otherProgram([&] { locked = elsewhere->LockTable(Wait(0)); });
    ASSERT_TRUE(locked);
    partner->BeginTransaction(Wait(0));
    Row refused = row("4");
    EXPECT_EQ(SqliteTest::CodeOf([&] { table->Insert(refused); }), ErrorCode::FileLocked);
    partner->RollbackTransaction();
    otherProgram([&] { elsewhere.reset(); });
    EXPECT_EQ(table->Count(nullptr), 3);
}

}  // namespace
}  // namespace TavorenDrv::PostgresqlTest
