// The engine reads the wire records by offset, so every field must sit where
// the published 32-bit layout puts it once each pointer is counted at this
// build's width. On a 32-bit build the expectations are the published
// numbers themselves.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "bridge/TavWire.h"

namespace {

// Checks the wire records field by field: offsetof and sizeof, as the compiler sees them, against
// formulas of the form a + b * P. There a counts the bytes of fixed-width fields ahead of a member
// and b the pointers ahead of it, so one table serves both pointer widths. The tests list their
// rows with AT, hand them to ExpectLayout, and compare sizeof separately, because offsets alone
// don't show padding after the last member. The last test repeats the sizes as plain numbers and
// runs only where P is 4.
constexpr std::size_t P = sizeof(void*);

struct Field {
    const char* name;
    std::size_t actual;
    std::size_t expected;
};

void ExpectLayout(const std::vector<Field>& fields) {
    // EXPECT_EQ doesn't stop at a mismatch, so one run reports every misplaced field. The name is
    // streamed because all rows fail on this same source line.
    for (const Field& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
}

// The member is pasted as written, so an array element such as aSlot[1] works and shows up as
// "TavData.aSlot[1]" in a failure.
#define AT(Record, member, expected) \
    Field { #Record "." #member, offsetof(Record, member), (expected) }

TEST(WireLayout, CommandBlock) {
    // Ahead of the slots lie nOp, five pointers, nParam1 and nParam2: 3 * 4 + 5 * P bytes, which
    // is 32 for P = 4 and 52 for P = 8.
    const std::size_t slots = 12 + 5 * P;
    const std::size_t slotSize = 8 + P;
    // pDriver is expected at 4 even when P is 8, which holds only if the record is packed without
    // alignment padding. Three slots of 8 + P bytes bring nResult to 12 + 5 * P + 24 + 3 * P = 36
    // + 8 * P.
    ExpectLayout({
        AT(TavData, nOp, 0),
        AT(TavData, pDriver, 4),
        AT(TavData, pView, 4 + P),
        AT(TavData, pFile, 4 + 2 * P),
        AT(TavData, pTavKey, 4 + 3 * P),
        AT(TavData, pTavKey2, 4 + 4 * P),
        AT(TavData, nParam1, 4 + 5 * P),
        AT(TavData, nParam2, 8 + 5 * P),
        AT(TavData, aSlot, slots),
        AT(TavData, aSlot[1], slots + slotSize),
        AT(TavData, aSlot[2], slots + 2 * slotSize),
        AT(TavData, nResult, 36 + 8 * P),
        AT(TavData, nResultKind, 40 + 8 * P),
        AT(TavData, abUnused, 44 + 8 * P),
        AT(TavData, pName, 48 + 8 * P),
        AT(TavData, pArg, 48 + 9 * P),
        AT(TavData, pArg[8], 48 + 17 * P),
        AT(TavData, pValue, 48 + 18 * P),
        AT(TavData, pExprList, 48 + 19 * P),
        AT(TavData, pFiles, 48 + 20 * P),
        AT(TavData, pFiles[99], 48 + 119 * P),
        AT(TavSlot, nLen, 0),
        AT(TavSlot, nCap, 4),
        AT(TavSlot, pBuf, 8),
    });
    EXPECT_EQ(sizeof(TavSlot), slotSize);
    EXPECT_EQ(sizeof(TavData), 48 + 120 * P);
}

TEST(WireLayout, FileRecord) {
    // nKeys, nMemos and nAttr take one byte each, and abDrvReserved fills the 13 bytes from 35 + 7
    // * P to the end at 48 + 7 * P.
    ExpectLayout({
        AT(TavFile, nSize, 0),
        AT(TavFile, hDrvFile, 4),
        AT(TavFile, nDrvReserved1, 8),
        AT(TavFile, nDrvReserved2, 12),
        AT(TavFile, szName, 16),
        AT(TavFile, nNameLen, 16 + P),
        AT(TavFile, szDriverString, 20 + P),
        AT(TavFile, nDriverStringLen, 20 + 2 * P),
        AT(TavFile, szOwner, 24 + 2 * P),
        AT(TavFile, nOwnerLen, 24 + 3 * P),
        AT(TavFile, pRecord, 28 + 3 * P),
        AT(TavFile, nRecLen, 28 + 4 * P),
        AT(TavFile, pTypeDesc, 32 + 4 * P),
        AT(TavFile, ppKeys, 32 + 5 * P),
        AT(TavFile, ppMemos, 32 + 6 * P),
        AT(TavFile, nKeys, 32 + 7 * P),
        AT(TavFile, nMemos, 33 + 7 * P),
        AT(TavFile, nAttr, 34 + 7 * P),
        AT(TavFile, abDrvReserved, 35 + 7 * P),
    });
    EXPECT_EQ(sizeof(TavFile), 48 + 7 * P);
}

TEST(WireLayout, KeyAndMemoRecords) {
    ExpectLayout({
        AT(TavKey, szName, 0),
        AT(TavKey, nNameLen, P),
        AT(TavKey, szLabel, 4 + P),
        AT(TavKey, nLabelLen, 4 + 2 * P),
        AT(TavKey, hDrvKey, 8 + 2 * P),
        AT(TavKey, nFlags, 12 + 2 * P),
        AT(TavKey, nComps, 16 + 2 * P),
        AT(TavKey, pComps, 17 + 2 * P),
        AT(TavKey, pFile, 17 + 3 * P),
        AT(TavMemo, szName, 0),
        AT(TavMemo, nNameLen, P),
        AT(TavMemo, szLabel, 4 + P),
        AT(TavMemo, nLabelLen, 4 + 2 * P),
        AT(TavMemo, pData, 8 + 2 * P),
        AT(TavMemo, hDrvMemo, 8 + 3 * P),
        AT(TavMemo, bDrvReserved, 12 + 3 * P),
        AT(TavMemo, nFlags, 13 + 3 * P),
        AT(TavMemo, nLength, 14 + 3 * P),
    });
    // The one-byte nComps puts pComps at an odd offset. With natural alignment the 33 bytes of a
    // 32-bit build would be rounded up to 36.
    EXPECT_EQ(sizeof(TavKey), 17 + 4 * P);
    EXPECT_EQ(sizeof(TavMemo), 18 + 3 * P);
}

TEST(WireLayout, ViewRecordExpressionNodeAndGroupEntry) {
    ExpectLayout({
        AT(TavView, nSize, 0),
        AT(TavView, hDrvView, 4),
        AT(TavView, nDrvReserved1, 8),
        AT(TavView, nDrvReserved2, 12),
        AT(TavView, pStruct, 16),
        AT(TavView, ppComps, 16 + P),
        AT(TavView, szFilter, 16 + 2 * P),
        AT(TavView, szOrder, 16 + 3 * P),
        AT(ExprDesc, pValue, 0),
        AT(ExprDesc, pNext, P),
        AT(GroupDesc, nType, 0),
        AT(GroupDesc, nFlags, 1),
        AT(GroupDesc, nSize, 2),
        AT(GroupDesc, nCount, 6),
        AT(GroupDesc, nNext, 10),
    });
    EXPECT_EQ(sizeof(TavView), 16 + 4 * P);
    EXPECT_EQ(sizeof(ExprDesc), 2 * P);
    // This record holds no pointer, so its size is the same on every build: two single bytes and
    // three 4-byte numbers.
    EXPECT_EQ(sizeof(GroupDesc), 14u);
}

TEST(WireLayout, PublishedSizesOnA32BitBuild) {
    // GTEST_SKIP returns from the test, so the literals below are never compared on a wider build.
    if (P != 4) GTEST_SKIP() << "the published sizes are those of a 32-bit address space";
    EXPECT_EQ(sizeof(TavData), 528u);
    EXPECT_EQ(sizeof(TavFile), 76u);
    EXPECT_EQ(sizeof(TavKey), 33u);
    EXPECT_EQ(sizeof(TavMemo), 30u);
    EXPECT_EQ(sizeof(TavView), 32u);
    EXPECT_EQ(sizeof(ExprDesc), 8u);
    EXPECT_EQ(sizeof(GroupDesc), 14u);
    EXPECT_EQ(offsetof(TavData, pExprList), 124u);
    // The last file pointer must end the record: 48 + 119 * 4 = 524, plus its own 4 bytes.
    EXPECT_EQ(offsetof(TavData, pFiles[99]) + P, 528u);
}

}  // namespace
