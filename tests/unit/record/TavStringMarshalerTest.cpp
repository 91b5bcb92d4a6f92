// The native text blocks handed to and taken from native functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "record/TavStringMarshaler.h"

namespace {

using namespace Tavoren;
using ByteVector = std::vector<std::uint8_t>;

// Copies a native block from its beginning, which lies 4 bytes before the text pointer handed out.
// The size counts the prefix, the text and the terminator: "ABC" takes 4 + 3 + 1 = 8 bytes.
ByteVector Block(const char* text, std::size_t blockSize) {
    const auto* start = reinterpret_cast<const std::uint8_t*>(text) - 4;
    return ByteVector(start, start + blockSize);
}

TEST(TavStringMarshaler, OneSharedInstance) {
    TavStringMarshaler& a = TavStringMarshaler::GetInstance("");
    TavStringMarshaler& b = TavStringMarshaler::GetInstance("any cookie");
    // The cookie makes no difference: both calls return the same object.
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.GetNativeDataSize(), 0);
}

TEST(TavStringMarshaler, NativeBlocks) {
    const TavStringMarshaler& m = TavStringMarshaler::GetInstance("");
    struct Case {
        TavString value;
        ByteVector block;
    };
    // Two characters in a STRING of 4 are padded with blanks, so its block is 4 + 4 + 1 = 9 bytes,
    // while the CString(6) holding "XY" gives only 4 + 2 + 1 = 7.
    TavString fixed = TavString::String(4);
    fixed.AssignString(std::string_view("AB"));
    TavString zeroTerminated = TavString::CString(6);
    zeroTerminated.AssignString(std::string_view("XY"));
    const Case cases[] = {
        {TavString(), {1, 0, 0, 0, 0}},
        {TavString("ABC"), {1, 0, 0, 0, 'A', 'B', 'C', 0}},
        {fixed, {1, 0, 0, 0, 'A', 'B', ' ', ' ', 0}},  // a STRING's blanks are its bytes
        {zeroTerminated, {1, 0, 0, 0, 'X', 'Y', 0}},   // content only, one terminator
    };
    for (const Case& c : cases) {
        char* text = m.MarshalValueToNative(c.value);
        EXPECT_EQ(Block(text, c.block.size()), c.block);
        // Cleanup takes the text pointer as it was returned, not the start of the block.
        m.CleanUpNativeData(text);
    }
    // A null pointer is accepted and does nothing that the test has to undo.
    m.CleanUpNativeData(nullptr);
}

TEST(TavStringMarshaler, NativeTextBack) {
    const TavStringMarshaler& m = TavStringMarshaler::GetInstance("");
    // The Z behind the zero shows that reading stops at the first terminator.
    const char native[] = {'A', 'B', 0, 'Z'};
    const TavString value = m.MarshalNativeToValue(native);
    EXPECT_EQ(value.Kind(), EStringKind::ZeroTerminated);
    EXPECT_EQ(value.ToString(), "AB");
    const Bytes bytes = value.GetBytes();
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{'A', 'B', 0}));

    TavString roundTrip("caf\u00E9");
    char* text = m.MarshalValueToNative(roundTrip);
    EXPECT_EQ(m.MarshalNativeToValue(text).ToString(), "caf\u00E9");
    m.CleanUpValueData(roundTrip);
    m.CleanUpNativeData(text);
}

}  // namespace
