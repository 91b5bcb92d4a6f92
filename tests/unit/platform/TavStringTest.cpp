/*
 * Checks how a TavString lays text and raw bytes out in its buffer for its growing, fixed,
 * zero-terminated, count-prefixed and binary forms. The tests make a string of some form, put
 * content in through AssignString, SetValue, SetLength or ReplaceSlice, then read it back.
 * GetBytes shows the stored buffer with its padding, terminator or count byte, while Length and
 * ToString show the content. A string also remembers whether its content came in as bytes or as
 * text, which IsBytesDeposit reports.
 */
#include <gtest/gtest.h>

#include "platform/TavString.h"
#include "platform/Value.h"

namespace Tavoren {
namespace {

// Takes a string_view so that zero bytes survive, provided the caller passes an "..."s literal. A
// plain literal would be measured as a C string and end at its first zero.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// One form and what it must hold after an assignment. The length counts content only and stored is
// the whole buffer, so the two differ where a form pads or adds bytes: CString(6) holding "abc"
// has length 3 and six stored bytes.
struct FormCase {
    const char* name;
    // A plain function pointer, which lambdas without captures convert to. It gives the test a
    // fresh string of the form rather than one shared through the parameter.
    TavString (*make)();
    std::string assigned;
    std::int32_t length;
    Bytes stored;
    std::string text;
};

// gtest shows the case by its name, not as a dump of its bytes and addresses.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class TavStringFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(TavStringFormTest, AssignedTextTakesTheFormsLayout) {
    const FormCase& c = GetParam();
    TavString s = c.make();
    s.AssignString(c.assigned);
    EXPECT_EQ(s.Length(), c.length);
    // The buffer size counts the terminator or count byte as well: a growing zero-terminated "abc"
    // has length 3 and size 4.
    EXPECT_EQ(s.GetBufferSize(), static_cast<std::int32_t>(c.stored.size()));
    EXPECT_EQ(s.GetBytes(), c.stored);
    EXPECT_EQ(s.ToString(), c.text);
    // Text was assigned: only binary strings count as raw bytes.
    EXPECT_EQ(s.IsBytesDeposit(), s.IsBinary());
}

using namespace std::string_literals;

// Eight letters put into six bytes show where the forms cut: String(6) keeps six, while CString(6)
// and PString(6) keep five because one byte goes to the terminator or the count. The count bytes
// are written as separate literals, since a hex escape would swallow the following "abc" as more
// hex digits.
INSTANTIATE_TEST_SUITE_P(
    Forms, TavStringFormTest,
    ::testing::Values(
        FormCase{"Growing", [] { return TavString(); }, "abc", 3, B("abc"), "abc"},
        FormCase{"GrowingLong", [] { return TavString(0, false); }, "abcdefgh", 8, B("abcdefgh"),
                 "abcdefgh"},
        FormCase{"StringPads", [] { return TavString::String(6); }, "abc", 6, B("abc   "),
                 "abc   "},
        FormCase{"StringCuts", [] { return TavString::String(6); }, "abcdefgh", 6, B("abcdef"),
                 "abcdef"},
        FormCase{"BinaryStringPadsWithZeros", [] { return TavString::String(4, true); }, "ab", 4,
                 B("ab\0\0"s), "ab\0\0"s},
        FormCase{"CString", [] { return TavString::CString(6); }, "abc", 3, B("abc\0\0\0"s), "abc"},
        FormCase{"CStringKeepsRoomForTerminator", [] { return TavString::CString(6); }, "abcdefgh",
                 5, B("abcde\0"s), "abcde"},
        FormCase{"PString", [] { return TavString::PString(6); }, "abc", 3,
                 B("\x03"
                   "abc\0\0"s),
                 "abc"},
        FormCase{"PStringCuts", [] { return TavString::PString(6); }, "abcdefgh", 5,
                 B("\x05"
                   "abcde"s),
                 "abcde"},
        FormCase{"GrowingCString", [] { return TavString(EStringKind::ZeroTerminated); }, "abc", 3,
                 B("abc\0"s), "abc"},
        FormCase{"GrowingPString", [] { return TavString(EStringKind::Pascal); }, "abc", 3,
                 B("\x03"
                   "abc"s),
                 "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

// Text is stored in the record code page, Windows-1252.
TEST(TavStringTest, TextTakesTheRecordCodePage) {
    // The text that comes back is listed apart from the input because a character the page cannot
    // hold is lost on the way in.
    struct Case {
        const char* text;
        Bytes bytes;
        const char* back;
    };
    const Case cases[] = {
        // é € “ ” round-trip as their own bytes.
        {"\xC3\xA9\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D",
         {0xE9, 0x80, 0x93, 0x94},
         "\xC3\xA9\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D"},
        // A letter the page lacks (U+0101) and U+0080 (byte 80 is the euro)
        // become '?', never another letter.
        {"a\xC4\x81\xC2\x80", {0x61, '?', '?'}, "a??"},
        // An undefined byte's control character keeps its byte.
        {"\xC2\x81", {0x81}, "\xC2\x81"},
    };
    for (const Case& c : cases) {
        const TavString s(c.text);
        EXPECT_EQ(s.GetBytes(), c.bytes) << c.text;
        EXPECT_EQ(s.ToString(), c.back) << c.text;
    }
}

// A fixed string is written over in place: a shorter second value leaves
// none of the first behind, and bytes taken from the string itself (as a
// field copied onto its own slice does) arrive unchanged.
TEST(TavStringTest, FixedStringAssignedAgainInPlace) {
    TavString s = TavString::String(6);
    s.AssignString("abcdef");
    s.AssignString("xy");
    EXPECT_EQ(s.GetBytes(), B("xy    "));

    s.AssignString("abcdef");
    // The source lies inside the string's own buffer: bytes 2 to 5 move to 0 to 3, so the two
    // ranges overlap. Blanking the buffer before the copy would destroy the source; the two
    // padding blanks may only be written afterwards.
    s.AssignString(std::span<const std::uint8_t>(s.Data() + 2, 4));
    EXPECT_EQ(s.GetBytes(), B("cdef  "));

    TavString binary = TavString::String(4, true);
    binary.AssignString("abcd");
    // Source and destination start at the same byte, and only the three bytes behind it are
    // filled, with zeros because the string is binary.
    binary.AssignString(std::span<const std::uint8_t>(binary.Data(), 1));
    EXPECT_EQ(binary.GetBytes(), B("a\0\0\0"s));
}

TEST(TavStringTest, BytesDepositFollowsTheLastAssignment) {
    TavString s;
    // The overload taking bytes marks the string as raw. The zero in the middle is ordinary
    // content here and counts towards the length.
    s.AssignString(Bytes{0x41, 0x00, 0x42});
    EXPECT_TRUE(s.IsBytesDeposit());
    EXPECT_EQ(s.Length(), 3);
    EXPECT_EQ(s.GetBytes(), (Bytes{0x41, 0x00, 0x42}));
    s.AssignString("text");
    EXPECT_FALSE(s.IsBytesDeposit());
    // A string constructed as binary reports bytes before anything is assigned to it.
    EXPECT_TRUE(TavString(0, true).IsBytesDeposit());
}

TEST(TavStringTest, CStringAssignedBytesEndAtTheTerminator) {
    TavString s(EStringKind::ZeroTerminated);
    // The input brings its own terminator. It ends the content and is not doubled, so the buffer
    // holds four bytes and not five.
    s.AssignString(B("abc\0"s));
    EXPECT_EQ(s.Length(), 3);
    EXPECT_EQ(s.ToString(), "abc");
    EXPECT_EQ(s.GetBytes(), B("abc\0"s));
}

// SetLength means something different per form. A growing string really changes size and fills
// with blanks, while a fixed string keeps its four bytes whatever length is asked for.
TEST(TavStringTest, SetLength) {
    TavString growing("abc");
    growing.SetLength(5);
    EXPECT_EQ(growing.GetBytes(), B("abc  "));
    growing.SetLength(2);
    EXPECT_EQ(growing.GetBytes(), B("ab"));
    growing.SetLength(0);
    EXPECT_EQ(growing.Length(), 0);

    TavString fixed = TavString::String(4);
    fixed.AssignString("abcd");
    // A shorter nonzero length does not cut a fixed string; only length zero, below, blanks it.
    fixed.SetLength(2);
    EXPECT_EQ(fixed.GetBytes(), B("abcd"));
    fixed.SetLength(0);
    EXPECT_EQ(fixed.GetBytes(), B("    "));
    EXPECT_EQ(fixed.Length(), 4);

    TavString c = TavString::CString(6);
    c.AssignString("abcd");
    // The cut bytes are cleared and not merely hidden behind a new terminator, so "cd" is gone
    // from the buffer.
    c.SetLength(2);
    EXPECT_EQ(c.GetBytes(), B("ab\0\0\0\0"s));
}

TEST(TavStringTest, ReplaceSliceAfterLengthZeroLeavesExactlyTheNewBytes) {
    TavString s("a much longer earlier content");
    s.SetLength(0);
    // The content is empty, so the range 0 to 3 is clamped to nothing and the three bytes are
    // inserted. None of the earlier text may reappear behind them, and the byte replacement turns
    // the string into a raw one.
    s.ReplaceSlice(0, 3, Bytes{1, 2, 3});
    EXPECT_EQ(s.GetBytes(), (Bytes{1, 2, 3}));
    EXPECT_EQ(s.Length(), 3);
    EXPECT_TRUE(s.IsBytesDeposit());
}

// A half-open range on "abcdef": begin is included and end is not. The slice is what GetSlice
// gives before the replacement, and afterReplace is the whole string after it.
struct SliceCase {
    std::int32_t begin;
    std::int32_t end;
    std::string replacement;
    std::string afterReplace;
    std::string slice;
};

TEST(TavStringTest, GrowingSlicesAreClampedToTheContent) {
    // Bounds outside the text move to its nearest edge: 4..100 acts as 4..6, -2..2 as 0..2, and
    // 10..12 as the empty range at the end, where the replacement is appended. A range whose end
    // lies before its begin, as 3..1, is empty and inserts at its begin.
    const SliceCase cases[] = {
        {1, 3, "XYZ", "aXYZdef", "bc"}, {0, 6, "z", "z", "abcdef"}, {4, 100, "!", "abcd!", "ef"},
        {-2, 2, "", "cdef", "ab"},      {6, 6, "!", "abcdef!", ""}, {10, 12, "!", "abcdef!", ""},
        {3, 1, "-", "abc-def", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.begin) + ".." + std::to_string(c.end));
        const TavString original("abcdef");
        EXPECT_EQ(original.GetSlice(c.begin, c.end).ToString(), c.slice);
        TavString s = original;
        s.ReplaceSlice(c.begin, c.end, c.replacement);
        EXPECT_EQ(s.ToString(), c.afterReplace);
    }
}

TEST(TavStringTest, FixedStringSlicesKeepTheSize) {
    TavString s = TavString::String(6);
    s.AssignString("abcdef");
    // Replacing one byte with three would give "aXYZcdef"; the size stays six, so the tail is cut.
    s.ReplaceSlice(1, 2, "XYZ");
    EXPECT_EQ(s.ToString(), "aXYZcd");
    s.ReplaceSlice(0, 6, "x");
    EXPECT_EQ(s.ToString(), "x     ");
    // The slice is as long as the range asked for and does not take on the size of the string it
    // came from.
    EXPECT_EQ(s.GetSlice(0, 2).ToString(), "x ");
}

// For the sized zero-terminated and count-prefixed forms a slice addresses the raw buffer, count
// byte and terminator included. Replacing the full range therefore restores a field byte for byte,
// with whatever stands behind its text.
TEST(TavStringTest, SizedBufferFormsRestoreTheirFieldBytesExactly) {
    // CStringFull has no terminator at all: its length is then the whole buffer, four, although
    // assigning text to such a string would keep one byte free.
    const struct {
        const char* name;
        TavString (*make)();
        Bytes field;
        std::int32_t length;
        std::string text;
    } cases[] = {
        {"CString", [] { return TavString::CString(6); }, B("ab\0xy\0"s), 2, "ab"},
        {"CStringFull", [] { return TavString::CString(4); }, B("wxyz"), 4, "wxyz"},
        {"PString", [] { return TavString::PString(6); }, B("\x02hi\x09\x09\x09"s), 2, "hi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TavString s = c.make();
        // Puts other content in first, so that a byte left over from it would show in the
        // comparison.
        s.AssignString("old content");
        s.ReplaceSlice(0, s.GetBufferSize(), c.field);
        EXPECT_EQ(s.GetBytes(), c.field);
        EXPECT_EQ(s.Length(), c.length);
        EXPECT_EQ(s.ToString(), c.text);
        EXPECT_EQ(s.GetSlice(0, s.GetBufferSize()).GetBytes(), c.field);
    }
}

TEST(TavStringTest, Cp1252BytesOfTheText) {
    TavString s;
    s.AssignString(Bytes{0x41, 0xE9, 0x80});
    // The record bytes are Windows-1252 already: byte 80 is the euro sign.
    EXPECT_EQ(s.GetBytes(TextEncoding::Cp1252), (Bytes{0x41, 0xE9, 0x80}));
}

TEST(TavStringTest, SetValueTakesTextFormsAndKeepsTheForm) {
    TavString s = TavString::String(4);
    s.SetValue(Value(std::int32_t{42}));
    EXPECT_EQ(s.ToString(), "42  ");
    s.SetValue(Value(TavDecimal("-1.5")));
    EXPECT_EQ(s.ToString(), "-1.5");
    // A value holding nothing leaves the earlier content in place; it does not blank the string.
    s.SetValue(Value());
    EXPECT_EQ(s.ToString(), "-1.5");

    TavString raw;
    raw.AssignString(Bytes{0x01, 0x02});
    TavString target;
    // The raw mark travels with the value, so the target holds the same bytes and also reports
    // them as bytes.
    target.SetValue(raw.GetValue());
    EXPECT_TRUE(target.IsBytesDeposit());
    EXPECT_EQ(target.GetBytes(), (Bytes{0x01, 0x02}));
}

TEST(TavStringTest, EqualityComparesContent) {
    // Declared with exactly three bytes so that no padding blank enters the comparison; the last
    // check shows that a trailing blank makes two strings differ.
    TavString fixed = TavString::String(3);
    fixed.AssignString("abc");
    EXPECT_EQ(fixed, TavString("abc"));
    // The five zero bytes behind the text do not count, since content is compared and not the
    // buffer.
    TavString c = TavString::CString(8);
    c.AssignString("abc");
    EXPECT_EQ(c, TavString("abc"));
    EXPECT_NE(TavString("abc"), TavString("abd"));
    EXPECT_NE(TavString("abc"), TavString("abc "));
}

}  // namespace
}  // namespace Tavoren
