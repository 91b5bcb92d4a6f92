// Long walks on the server: once a walk has gone some way, the next batch is
// read while the current one is handed out. The rows must still come in
// order, every one of them once, and a change or another statement in
// between must never let a batch read before it show the table as it was.
#include <gtest/gtest.h>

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

// Enough rows for batches read ahead, beyond the longest batch (1024 rows).
constexpr int32_t kRows = 1500;

class PostgresqlWalkTest : public SqliteTest::SqliteFixture {
protected:
    void SetUp() override {
        m_id.sName = m_sTable;
        m_id.sOwner = TAVOREN_PG_TEST_OWNER;
        PostgresqlDriver::Instance().Create(m_id, m_catalog);
        m_pTable = Open();
        m_pTable->BeginBatch();
        for (int32_t i = 1; i <= kRows; ++i) {
            Row row = Record(2 * i);  // even ids: room for one between any two
            m_pTable->Insert(row);
        }
        m_pTable->EndBatch();
    }
    void TearDown() override {
        m_pTable.reset();
        PostgresqlDriver::Instance().Shutdown();
    }

    std::unique_ptr<ITable> Open() {
        std::unique_ptr<ITable> table =
            PostgresqlDriver::Instance().Open(m_id, m_catalog, Shared(), false);
        table->BuildIndex(Key());
        return table;
    }
    const KeyDef& Key() const { return m_catalog.Keys()[0]; }
    Row Record(int32_t id) const { return NumberedRow(m_catalog, id); }
    int32_t IdOf(const Row& row) const { return SqliteFixture::IdOf(m_catalog, row); }

    // Walks `steps` rows on from the edge (row.nPointer 0) or from `row`,
    // appending the ids met; false at the end of the order.
    bool Walk(const KeyDef* key, Direction dir, Row& row, size_t steps, std::vector<int32_t>& ids) {
        for (size_t i = 0; i < steps; ++i) {
            const Anchor anchor = row.nPointer == 0
                                      ? Anchor::Edge()
                                      : Anchor::After(row.aRecord.data(), row.nPointer);
            if (!m_pTable->Fetch(key, dir, anchor, {}, row)) {
                return false;
            }
            ids.push_back(IdOf(row));
        }
        return true;
    }

    static std::vector<int32_t> Evens(int32_t from, int32_t to) {
        std::vector<int32_t> ids;
        for (int32_t id = from; from <= to ? id <= to : id >= to; id += from <= to ? 2 : -2) {
            ids.push_back(id);
        }
        return ids;
    }

    Catalog m_catalog = TestLayout().Long("T:ID").String("T:NAME", 10).Key("T:BYID", {1}).Build();
    std::string m_sTable = ViewComparison::World::TableName("wk");
    TableIdentity m_id;
    std::unique_ptr<ITable> m_pTable;
};

TEST_F(PostgresqlWalkTest, AWholeWalkDeliversEveryRowOnceInOrder) {
    // The ids went in ascending, so record order is id order too.
    struct Case {
        bool bKeyOrder;
        Direction eDir;
    };
    for (const Case c : {Case{true, Direction::Forward}, Case{true, Direction::Backward},
                         Case{false, Direction::Forward}, Case{false, Direction::Backward}}) {
        SCOPED_TRACE(std::string(c.bKeyOrder ? "key" : "record") + " order, " +
                     (c.eDir == Direction::Forward ? "forward" : "backward"));
        Row row = NewRow(m_catalog);
        std::vector<int32_t> ids;
        EXPECT_FALSE(Walk(c.bKeyOrder ? &Key() : nullptr, c.eDir, row, kRows + 1, ids));
        EXPECT_EQ(ids, c.eDir == Direction::Forward ? Evens(2, 2 * kRows) : Evens(2 * kRows, 2));
    }
}

TEST_F(PostgresqlWalkTest, ChangesInTheMiddleOfAWalkShowInTheRowsAfterThem) {
    // Each walk has a batch on its way when one record is added and one
    // erased inside that batch's rows.
    struct Case {
        const char* sWhat;
        bool bLongWalkBefore;
        size_t nBefore;  // rows walked before the changes
        int32_t nAdded;
        int32_t nGone;
    };
    const Case cases[] = {
        // 480 rows in, the batch of the rows 497 to 752 (ids 994 to 1504).
        {"a walk 480 rows in", false, 480, 1101, 1200},
        // After a walk through the table, the next walk's first batch is as
        // long as a batch gets and its successor (rows 1025 on, ids from
        // 2050) is sent at once.
        {"the first row of a walk after a long one", true, 1, 2401, 2600},
    };
    // The cases run one after the other on the same table.
    const std::vector<int32_t> evens = Evens(2, 2 * kRows);
    std::set<int32_t> stored(evens.begin(), evens.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        Row row = NewRow(m_catalog);
        std::vector<int32_t> ids;
        if (c.bLongWalkBefore) {
            ASSERT_FALSE(Walk(&Key(), Direction::Forward, row, kRows + 1, ids));
            row = NewRow(m_catalog);
            ids.clear();
        }
        ASSERT_TRUE(Walk(&Key(), Direction::Forward, row, c.nBefore, ids));
        Row added = Record(c.nAdded);
        m_pTable->Insert(added);
        Row gone = Record(c.nGone);
        ASSERT_TRUE(m_pTable->GetByKey(Key(), gone.aRecord.data(), {}, gone));
        m_pTable->Erase(gone.nPointer, 0);
        stored.insert(c.nAdded);
        stored.erase(c.nGone);
        EXPECT_FALSE(Walk(&Key(), Direction::Forward, row, kRows + 2, ids));
        EXPECT_EQ(ids, std::vector<int32_t>(stored.begin(), stored.end()));
    }
}

TEST_F(PostgresqlWalkTest, OtherStatementsOnTheSessionInterleaveWithAWalk) {
    // A second table object shares the session: its statements go between
    // the walk's batch sent ahead and the walk's taking it.
    std::unique_ptr<ITable> other = Open();
    Row row = NewRow(m_catalog);
    std::vector<int32_t> ids;
    std::vector<int32_t> got;
    for (size_t step = 0; step < 10; ++step) {
        ASSERT_TRUE(Walk(&Key(), Direction::Forward, row, 130, ids));
        Row probe = Record(2 * static_cast<int32_t>(step) + 2);
        ASSERT_TRUE(other->GetByKey(Key(), probe.aRecord.data(), {}, probe));
        got.push_back(IdOf(probe));
        EXPECT_EQ(other->Count(nullptr), kRows);
    }
    EXPECT_EQ(ids, Evens(2, 2 * 1300));
    EXPECT_EQ(got, Evens(2, 20));
}

}  // namespace
}  // namespace TavorenDrv::PostgresqlTest
