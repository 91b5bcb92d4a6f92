// The view comparison on POSTGRESQL: every view gives, row by row, the rows
// the same view gives on MEMORY.
#include <gtest/gtest.h>

#include "../support/ViewComparison.h"
#include "engine/drivers/postgresql/PostgresqlDriver.h"

namespace TavorenDrv::PostgresqlTest {
namespace {

using EngineTest::Block;
using ViewComparison::World;

// Fills two worlds, one per driver, and hands them to the shared view checks. The callback and the
// name MINV are registered before either world is filled, and are withdrawn only after both are
// closed.
class PostgresqlViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here skips the test body, but TearDown still runs, even with the
        // worlds unfilled.
        ASSERT_EQ(m_bind.Init(TAV_OP_REGISTER_CALLBACK).Call(ViewComparison::Answer), 0);
        ASSERT_EQ(m_bind.Init(TAV_OP_BIND_NAME).Slot(1, "MINV").Call(), 0);
        m_memory.Fill();
        m_postgresql.Fill();
    }
    void TearDown() override {
        m_memory.Close();
        m_postgresql.Close();
        m_bind.Init(TAV_OP_UNBIND_ALL).Call();
        m_bind.Init(TAV_OP_REGISTER_CALLBACK).Call(nullptr);
        PostgresqlDriver::Instance().Shutdown();
    }

    // Must stay declared above m_postgresql: members initialize in declaration order, and that
    // one's initializer reads this string.
    std::string m_sOwner = TAVOREN_PG_TEST_OWNER;
    Block m_bind;
    World m_memory{"MEMORY", ""};
    World m_postgresql{"POSTGRESQL", m_sOwner};
};

TEST_F(PostgresqlViewTest, EveryViewGivesTheRowsTheEnginesWalkGives) {
    ViewComparison::CompareEveryView(m_memory, m_postgresql);
}

TEST_F(PostgresqlViewTest, ChangesMadeAfterSetShowInTheRowsReadThen) {
    ViewComparison::CheckChangesAfterSet(m_postgresql);
}

}  // namespace
}  // namespace TavorenDrv::PostgresqlTest
