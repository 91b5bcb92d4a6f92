/*
 * Exercises the three native buffers that LegacySystem owns and the way it publishes them in the
 * slots of a TavData block. InitParams resets a block and points its slots at the buffers, SetStr
 * writes a value and updates the slot, EnsureSize grows a buffer alone, and SetLen re-points the
 * block afterwards. Several blocks can refer to the same buffers, so growing one leaves a stale
 * pointer in each block that is not updated. Heap counters and filler bytes show what was
 * allocated and what was written.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "FakeEngine.h"
#include "bridge/LegacySystem.h"
#include "platform/NativeHeap.h"
#include "platform/TavString.h"

namespace {

using Tavoren::LegacySystem;
using Tavoren::TavString;
using Tavoren::NativeHeap::Counters;
using TavorenTest::Field;

constexpr std::int32_t kCap = LegacySystem::kInitialCapacity;

// Opens the buffers to the tests.
class Slots : public LegacySystem {
public:
    // Positions count from 1 while the arrays count from 0. There is no range check, so pos must
    // be 1 to 3.
    char* Buffer(int pos) const { return s[pos - 1]; }
    std::int32_t Capacity(int pos) const { return len[pos - 1]; }
};

// The baseline is read when the object is constructed, so declare it directly before the calls to
// be measured. Working with differences keeps earlier heap use out of the result.
struct HeapDelta {
    Counters before = Tavoren::NativeHeap::Read();
    std::uint64_t Allocations() const {
        return Tavoren::NativeHeap::Read().allocations - before.allocations;
    }
    std::uint64_t Frees() const { return Tavoren::NativeHeap::Read().frees - before.frees; }
};

class LegacySystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The filler makes a field that InitParams fails to write show up as 0xAB instead of
        // passing as zero.
        std::memset(&block, 0xAB, sizeof block);
        slots.InitParams(&block, 24);
    }
    Slots slots;
    TavData block{};
};

TEST_F(LegacySystemTest, FreshBlockCarriesOnlyTheOperationAndTheSlots) {
    EXPECT_EQ(Field(block.nOp), 24);
    for (int pos = 1; pos <= 3; ++pos) {
        // A fresh slot reports its full capacity as its length, not zero.
        EXPECT_EQ(Field(block.aSlot[pos - 1].nLen), kCap) << pos;
        EXPECT_EQ(Field(block.aSlot[pos - 1].nCap), kCap) << pos;
        EXPECT_EQ(Field(block.aSlot[pos - 1].pBuf), slots.Buffer(pos)) << pos;
    }
    // Every other byte of the block is zero.
    TavData rest;
    // Copying the whole block lets the operation and the slots be blanked in the copy, so that one
    // memcmp covers the remaining bytes, padding included.
    std::memcpy(&rest, &block, sizeof rest);
    rest.nOp = 0;
    std::memset(static_cast<void*>(rest.aSlot), 0, sizeof rest.aSlot);
    const TavData zero{};
    EXPECT_EQ(std::memcmp(&rest, &zero, sizeof rest), 0);
}

TEST_F(LegacySystemTest, LongTextGrowsTheSlotAndAnEarlierBlockFollows) {
    TavData earlier;
    slots.InitParams(&earlier, 71);
    char* const original = slots.Buffer(2);
    const std::string text(20000, 'x');

    HeapDelta heap;
    slots.SetStr(&earlier, 2, text);

    // Growing replaces the buffer: one new allocation, and the old buffer is freed once.
    EXPECT_EQ(heap.Allocations(), 1u);
    EXPECT_EQ(heap.Frees(), 1u);
    EXPECT_NE(slots.Buffer(2), original);
    EXPECT_EQ(slots.Capacity(2), 20000);
    EXPECT_EQ(Field(earlier.aSlot[1].pBuf), slots.Buffer(2));
    EXPECT_EQ(Field(earlier.aSlot[1].nLen), 20000);
    EXPECT_EQ(Field(earlier.aSlot[1].nCap), 20000);
    EXPECT_EQ(std::string(earlier.aSlot[1].pBuf, 20000), text);
    // Index 20000 lies one past the reported capacity. A buffer has room for nCap + 1 bytes, and
    // the terminator counts in neither nLen nor nCap.
    EXPECT_EQ(Field(earlier.aSlot[1].pBuf[20000]), '\0');
    // The other slots are untouched.
    EXPECT_EQ(Field(earlier.aSlot[0].pBuf), slots.Buffer(1));
    EXPECT_EQ(Field(earlier.aSlot[0].nCap), kCap);

    // The capacity belongs to the LegacySystem object, so a block initialised after the growth
    // starts with 20000 rather than kCap.
    TavData later;
    slots.InitParams(&later, 72);
    EXPECT_EQ(Field(later.aSlot[1].nCap), 20000);
    EXPECT_EQ(Field(later.aSlot[1].nLen), 20000);

    // A text that fits reuses the grown buffer.
    HeapDelta reuse;
    slots.SetStr(&later, 2, "short");
    EXPECT_EQ(reuse.Allocations(), 0u);
    EXPECT_EQ(Field(later.aSlot[1].nCap), 20000);
    EXPECT_EQ(Field(later.aSlot[1].nLen), 5);
}

TEST_F(LegacySystemTest, TextsAreNarrowedToOneBytePerCharacter) {
    // a, e-acute (two UTF-8 bytes), euro sign (three): three characters.
    slots.SetStr(&block, 1, "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(Field(block.aSlot[0].nLen), 3);
    // Each character keeps the low byte of its code point: U+00E9 becomes E9 and U+20AC becomes
    // AC. The comparison spans four bytes and so includes the terminator, which nLen leaves out.
    const char expected[] = {'a', '\xE9', '\xAC', '\0'};
    EXPECT_EQ(std::memcmp(block.aSlot[0].pBuf, expected, sizeof expected), 0);

    // An empty text still writes its terminator, unlike an empty TavString, which leaves the
    // buffer as it was.
    slots.SetStr(&block, 3, "");
    EXPECT_EQ(Field(block.aSlot[2].nLen), 0);
    EXPECT_EQ(Field(block.aSlot[2].pBuf[0]), '\0');
}

TEST_F(LegacySystemTest, NumbersAreDecimalTexts) {
    struct Case {
        std::int32_t value;
        const char* text;
    };
    // The minimum is listed because its magnitude does not fit in an int32, so a conversion that
    // simply negates the value would fail on it.
    const Case cases[] = {
        {-123, "-123"},
        {0, "0"},
        {29462, "29462"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
    };
    for (const Case& c : cases) {
        slots.SetStr(&block, 2, c.value);
        const std::size_t n = std::strlen(c.text);
        EXPECT_EQ(Field(block.aSlot[1].nLen), static_cast<std::int32_t>(n)) << c.text;
        // Comparing n + 1 bytes checks the terminator too: for "-123" n is 4 and five bytes are
        // compared.
        EXPECT_EQ(std::string(block.aSlot[1].pBuf, n + 1), std::string(c.text, n + 1)) << c.text;
    }
}

TEST_F(LegacySystemTest, StringValuesGoInAsTheirRawBytesAndAtMostTheirLength) {
    // The z bytes reveal any write past the value's length.
    std::memset(slots.Buffer(1), 'z', 16);

    TavString raw;
    // The zero in the middle shows that the copy goes by length and does not stop at a null byte.
    const std::uint8_t bytes[] = {0x41, 0x00, 0x42};
    raw.AssignString(std::span<const std::uint8_t>(bytes));
    slots.SetStr(&block, 1, raw);
    EXPECT_EQ(Field(block.aSlot[0].nLen), 3);
    EXPECT_EQ(std::memcmp(block.aSlot[0].pBuf, "A\0Bz", 4), 0) << "no terminator is written";

    // The stored buffer of a CSTRING is longer than its content.
    TavString cstring = TavString::CString(10);
    cstring.AssignString("abc");
    std::memset(slots.Buffer(1), 'z', 16);
    slots.SetStr(&block, 1, cstring);
    EXPECT_EQ(Field(block.aSlot[0].nLen), cstring.Length());
    EXPECT_EQ(std::string(block.aSlot[0].pBuf, 4), std::string("abc") + 'z');

    TavString fixed = TavString::String(5);
    fixed.AssignString("ab");
    slots.SetStr(&block, 1, fixed);
    // The fixed string of 5 is padded with blanks, so "ab" goes in as five bytes.
    EXPECT_EQ(Field(block.aSlot[0].nLen), 5);
    EXPECT_EQ(std::string(block.aSlot[0].pBuf, 5), "ab   ");
}

TEST_F(LegacySystemTest, EmptyStringValueSetsLengthZeroAndCopiesNothing) {
    slots.Buffer(3)[0] = 'q';
    slots.SetStr(&block, 3, TavString());
    EXPECT_EQ(Field(block.aSlot[2].nLen), 0);
    EXPECT_EQ(Field(block.aSlot[2].nCap), kCap);
    EXPECT_EQ(slots.Buffer(3)[0], 'q');
}

TEST_F(LegacySystemTest, SlotNumbersOutsideOneToThreeChangeNothing) {
    // The text is longer than kCap, so a call that wrongly picked a real buffer would have to grow
    // it and would show up as an allocation.
    const std::string longText(30000, 'y');
    for (std::int32_t pos : {0, 4, -1}) {
        TavData before;
        std::memcpy(&before, &block, sizeof before);
        HeapDelta heap;

        slots.SetStr(&block, pos, longText);
        slots.SetStr(&block, pos, TavString(longText));
        slots.SetStr(&block, pos, -123);
        slots.SetLen(&block, pos, 7);
        slots.EnsureSize(pos, 40000);

        EXPECT_EQ(std::memcmp(&before, &block, sizeof block), 0) << pos;
        EXPECT_EQ(heap.Allocations(), 0u) << pos;
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(slots.Capacity(k), kCap) << pos;
    }
}

TEST_F(LegacySystemTest, EnsureSizeGrowsOnlyWhenNeeded) {
    HeapDelta heap;
    slots.EnsureSize(1, kCap);
    slots.EnsureSize(1, 10);
    EXPECT_EQ(heap.Allocations(), 0u);
    EXPECT_EQ(slots.Capacity(1), kCap);

    // One byte more than the capacity is the smallest request that grows the buffer, and the new
    // capacity is exactly the size asked for.
    slots.EnsureSize(1, kCap + 1);
    EXPECT_EQ(heap.Allocations(), 1u);
    EXPECT_EQ(heap.Frees(), 1u);
    EXPECT_EQ(slots.Capacity(1), kCap + 1);
    // The block keeps its old pointer until SetLen re-points it.
    EXPECT_NE(Field(block.aSlot[0].pBuf), slots.Buffer(1));
    // Until this call the block still points at the freed buffer, so SetLen must follow EnsureSize
    // before the block is used again.
    slots.SetLen(&block, 1, 2);
    EXPECT_EQ(Field(block.aSlot[0].pBuf), slots.Buffer(1));
    EXPECT_EQ(Field(block.aSlot[0].nCap), kCap + 1);
    EXPECT_EQ(Field(block.aSlot[0].nLen), 2);
}

TEST(LegacySystemLifetime, OwnsExactlyItsThreeBuffers) {
    HeapDelta heap;
    {
        Slots slots;
        EXPECT_EQ(heap.Allocations(), 3u);
        slots.EnsureSize(2, 50000);
    }
    // Three buffers from the constructor plus one from the growth make four allocations. The
    // growth frees one buffer and the destructor the other three.
    EXPECT_EQ(heap.Allocations(), 4u);
    EXPECT_EQ(heap.Frees(), 4u);
}

TEST(LegacySystemStrCopy, WritesOneBytePerCharacterAndATerminator) {
    std::uint8_t bytes[8];
    std::memset(bytes, 0xFF, sizeof bytes);
    // StrCopy is given no size, so the target must hold one byte per character plus the
    // terminator. Here three characters take four bytes, and the fifth must stay 0xFF.
    LegacySystem::StrCopy(bytes, "ab\xC3\xBC");
    const std::uint8_t expected[] = {'a', 'b', 0xFC, 0, 0xFF};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);

    char chars[4];
    LegacySystem::StrCopy(chars, "xyz");
    EXPECT_STREQ(chars, "xyz");
}

}  // namespace
