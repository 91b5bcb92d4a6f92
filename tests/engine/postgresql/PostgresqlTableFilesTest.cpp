// Copy, Rename and Remove of a stored table: the records, their pointers and
// the key indexes go along, and a table some file object has open is left
// alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/ViewComparison.h"
#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"
#include "engine/drivers/postgresql/PostgresqlDriver.h"

namespace TavorenDrv::PostgresqlTest {
namespace {

using SqliteTest::CodeOf;
using SqliteTest::TestLayout;

class PostgresqlTableFilesTest : public SqliteTest::SqliteFixture {
protected:
    void TearDown() override { PostgresqlDriver::Instance().Shutdown(); }

    static TableIdentity Named(const std::string& name) {
        TableIdentity id;
        id.sName = name;
        id.sOwner = TAVOREN_PG_TEST_OWNER;
        return id;
    }
    static IDriver& Pg() { return PostgresqlDriver::Instance(); }

    // The ids in key order, read through a fresh open of `name`.
    std::vector<std::string> IdsOf(const std::string& name) {
        auto table = Pg().Open(Named(name), m_layout, Shared(), false);
        std::vector<std::string> ids;
        Row row;
        for (Anchor at = Anchor::Edge();
             table->Fetch(&m_layout.Keys()[0], Direction::Forward, at, {}, row);
             at = Anchor::After(m_anchor.data(), row.nPointer)) {
            ids.push_back(Get(m_layout, row, "T:ID"));
            m_anchor = row.aRecord;
        }
        return ids;
    }

    Catalog m_layout = TestLayout().Long("T:ID").String("T:NAME", 8).Key("T:BYID", {-1}).Build();
    std::vector<uint8_t> m_anchor;
};

TEST_F(PostgresqlTableFilesTest, CopyRenameAndRemoveCarryTheTable) {
    const std::string from = ViewComparison::World::TableName("orig");
    const std::string copy = ViewComparison::World::TableName("copy");
    const std::string renamed = ViewComparison::World::TableName("moved");
    Pg().Create(Named(from), m_layout);
    {
        auto table = Pg().Open(Named(from), m_layout, Shared(), false);
        for (const char* id : {"3", "1", "2"}) {
            Insert(*table, m_layout, {{"T:ID", id}, {"T:NAME", "n"}});
        }
        // Open tables stay as they are.
        EXPECT_EQ(CodeOf([&] { Pg().Rename(Named(from), renamed); }), ErrorCode::FileInUse);
        EXPECT_EQ(CodeOf([&] { Pg().Remove(Named(from)); }), ErrorCode::FileInUse);
    }
    Pg().Copy(Named(from), copy);
    EXPECT_EQ(IdsOf(copy), (std::vector<std::string>{"3", "2", "1"}));
    {
        // The copy gives out pointers after the copied ones, and keeps the key unique.
        auto table = Pg().Open(Named(copy), m_layout, Shared(), false);
        Row added = NewRow(m_layout);
        Set(m_layout, added, "T:ID", "4");
        table->Insert(added);
        EXPECT_EQ(added.nPointer, 4);
        Row clash = NewRow(m_layout);
        Set(m_layout, clash, "T:ID", "4");
        EXPECT_EQ(CodeOf([&] { table->Insert(clash); }), ErrorCode::DuplicateKey);
    }

    Pg().Rename(Named(from), renamed);
    EXPECT_EQ(CodeOf([&] { Pg().Open(Named(from), m_layout, Shared(), false); }),
              ErrorCode::FileNotFound);
    EXPECT_EQ(IdsOf(renamed), (std::vector<std::string>{"3", "2", "1"}));

    Pg().Remove(Named(renamed));
    Pg().Remove(Named(copy));
    EXPECT_EQ(CodeOf([&] { Pg().Remove(Named(copy)); }), ErrorCode::FileNotFound);
}

}  // namespace
}  // namespace TavorenDrv::PostgresqlTest
