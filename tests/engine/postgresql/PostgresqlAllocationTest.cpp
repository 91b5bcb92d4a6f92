// Ordinary reads on POSTGRESQL allocate nothing once warm, walks long enough
// to read their batches ahead included. (libpq's own result buffers come
// from malloc, a batch at a time, not a request at a time.)
#include <gtest/gtest.h>

#include "../support/ReadAllocations.h"
#include "../support/ViewComparison.h"
#include "engine/drivers/postgresql/PostgresqlDriver.h"

namespace TavorenDrv::PostgresqlTest {
namespace {

TEST(PostgresqlAllocations, AnOrdinaryNextPreviousOrGetAllocatesNothing) {
    ReadAllocations::ExpectOrdinaryReadsAllocateNothing("POSTGRESQL", TAVOREN_PG_TEST_OWNER,
                                                        ViewComparison::World::TableName("alloc"));
    PostgresqlDriver::Instance().Shutdown();
}

}  // namespace
}  // namespace TavorenDrv::PostgresqlTest
