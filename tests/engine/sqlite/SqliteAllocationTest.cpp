// Ordinary reads on SQLITE allocate nothing once warm.
#include "../support/ReadAllocations.h"
#include "SqliteTestFixture.h"

namespace TavorenDrv::SqliteTest {
namespace {

TEST(SqliteAllocations, AnOrdinaryNextPreviousOrGetAllocatesNothing) {
    TempDir dir;
    ReadAllocations::ExpectOrdinaryReadsAllocateNothing("SQLITE", dir.File("alloc.db"), "CUST");
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
