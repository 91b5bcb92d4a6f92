// Stream to Flush on the server: every Add answers its record pointer at once
// while the inserts travel in a pipeline, and the batch stands or falls as a
// whole at Flush, so nothing a failed batch wrote is reported as stored.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../support/ViewComparison.h"
#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"
#include "engine/catalog/FieldAccess.h"
#include "engine/drivers/postgresql/PostgresqlDriver.h"

namespace TavorenDrv::PostgresqlTest {
namespace {

using SqliteTest::TestLayout;

class PostgresqlStreamTest : public SqliteTest::SqliteFixture {
protected:
    void SetUp() override {
        TableIdentity id;
        id.sName = m_sTable;
        id.sOwner = TAVOREN_PG_TEST_OWNER;
        PostgresqlDriver::Instance().Create(id, m_catalog);
        m_pTable = PostgresqlDriver::Instance().Open(id, m_catalog, Shared(), false);
        for (const KeyDef& key : m_catalog.Keys()) {
            m_pTable->BuildIndex(key);
        }
    }
    void TearDown() override {
        m_pTable.reset();
        PostgresqlDriver::Instance().Shutdown();
    }

    // Another session's view of the table: what the server committed.
    std::string Committed(const std::string& sql) const {
        std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(TAVOREN_PG_TEST_OWNER),
                                                          &PQfinish);
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn.get(), sql.c_str()), &PQclear);
        EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQerrorMessage(conn.get());
        return PQntuples(r.get()) > 0 ? PQgetvalue(r.get(), 0, 0) : "";
    }
    std::string Count() const { return Committed("SELECT count(*) FROM " + m_sTable); }

    Row Record(int32_t id) const { return NumberedRow(m_catalog, id); }
    int32_t IdOf(const Row& row) const { return SqliteFixture::IdOf(m_catalog, row); }
    // Streams the records of `ids`, answering their pointers.
    std::vector<RecordPointer> Stream(const std::vector<int32_t>& ids) {
        std::vector<RecordPointer> pointers;
        for (int32_t id : ids) {
            Row row = Record(id);
            m_pTable->Insert(row);
            pointers.push_back(row.nPointer);
        }
        return pointers;
    }

    Catalog m_catalog = TestLayout().Long("T:ID").String("T:NAME", 10).Key("T:BYID", {1}).Build();
    std::string m_sTable = ViewComparison::World::TableName("sm");
    std::unique_ptr<ITable> m_pTable;
};

TEST_F(PostgresqlStreamTest, AddsAnswerTheirPointersAtOnceAndCommitAtFlush) {
    // More records than one pipeline and one block of pointers hold.
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= 600; ++i) {
        ids.push_back(i);
    }
    m_pTable->BeginBatch();
    const std::vector<RecordPointer> pointers = Stream(ids);
    EXPECT_EQ(std::set<RecordPointer>(pointers.begin(), pointers.end()).size(), ids.size());
    EXPECT_GT(pointers.front(), 0);
    // The stream's own reads see its records; other sessions do not yet.
    Row back;
    ASSERT_TRUE(m_pTable->GetByPointer(pointers[599], {}, back));
    EXPECT_EQ(IdOf(back), 600);
    EXPECT_EQ(Count(), "0");
    m_pTable->EndBatch();

    EXPECT_EQ(Count(), "600");
    for (size_t i = 0; i < ids.size(); i += 97) {
        ASSERT_TRUE(m_pTable->GetByPointer(pointers[i], {}, back));
        EXPECT_EQ(IdOf(back), ids[i]);
        EXPECT_EQ(back.nVersion, 1U);
    }
    // Adds after the stream answer at once again, with new pointers.
    Row after = Record(1000);
    m_pTable->Insert(after);
    EXPECT_EQ(std::count(pointers.begin(), pointers.end(), after.nPointer), 0);
    EXPECT_EQ(Count(), "601");
}

TEST_F(PostgresqlStreamTest, ARefusedRecordFailsTheFlushAndTheWholeStream) {
    struct Case {
        const char* name;
        std::vector<int32_t> ids;
    };
    // Record 5 is stored before each stream.
    const std::vector<Case> cases = {
        {"a key the table holds", {1, 2, 5, 6}},
        {"a key twice in the stream", {7, 8, 7}},
        {"after a full pipeline", std::vector<int32_t>(300, 0)},
    };
    Row stored = Record(5);
    m_pTable->Insert(stored);
    for (Case k : cases) {
        SCOPED_TRACE(k.name);
        if (k.ids.front() == 0) {
            for (size_t i = 0; i < k.ids.size(); ++i) {
                k.ids[i] = 100 + static_cast<int32_t>(i);
            }
            k.ids.push_back(5);
        }
        m_pTable->BeginBatch();
        Stream(k.ids);
        const auto error = SqliteTest::Failure([&] { m_pTable->EndBatch(); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->Code(), ErrorCode::DuplicateKey);
        EXPECT_NE(error->Detail().find("nothing of the stream was stored"), std::string::npos)
            << error->Detail();
        EXPECT_EQ(Count(), "1");
    }
    // The file works on: the next stream stores what it adds.
    m_pTable->BeginBatch();
    Stream({40, 41});
    m_pTable->EndBatch();
    EXPECT_EQ(Count(), "3");
}

TEST_F(PostgresqlStreamTest, ALogoutTakingOverAStreamMeetsItsRefusal) {
    Row stored = Record(5);
    m_pTable->Insert(stored);
    m_pTable->BeginBatch();
    Stream({4, 5});
    const auto error = SqliteTest::Failure([&] { m_pTable->BeginTransaction(Wait{0}); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Code(), ErrorCode::DuplicateKey);
    EXPECT_EQ(Count(), "1");
    // Neither the stream nor a transaction is left open: a new Logout works.
    m_pTable->BeginTransaction(Wait{0});
    Stream({6});
    m_pTable->CommitTransaction();
    EXPECT_EQ(Count(), "2");
}

TEST_F(PostgresqlStreamTest, ALostConnectionInAStreamStoresNothing) {
    m_pTable->BeginBatch();
    const RecordPointer first = Stream({1, 2, 3}).front();
    // A read settles the queue, so the session holds the table's lock: that
    // names it among the other tests' sessions.
    Row back;
    ASSERT_TRUE(m_pTable->GetByPointer(first, {}, back));
    EXPECT_EQ(Committed("SELECT count(pg_terminate_backend(pid)) FROM (SELECT DISTINCT pid FROM "
                        "pg_locks WHERE relation = '" +
                        m_sTable + "'::regclass AND pid <> pg_backend_pid()) AS s"),
              "1");
    // The Adds may meet the loss or only queue; the Flush fails either way.
    const auto addError = SqliteTest::Failure([&] { Stream({4, 5}); });
    if (addError.has_value()) {
        EXPECT_EQ(addError->Code(), ErrorCode::DriverFailure);
    }
    const auto flushError = SqliteTest::Failure([&] { m_pTable->EndBatch(); });
    ASSERT_TRUE(flushError.has_value());
    EXPECT_EQ(flushError->Code(), ErrorCode::DriverFailure);
    EXPECT_EQ(Count(), "0");
    // The file reconnects for what follows.
    Row row = Record(9);
    m_pTable->Insert(row);
    EXPECT_EQ(Count(), "1");
}

}  // namespace
}  // namespace TavorenDrv::PostgresqlTest
