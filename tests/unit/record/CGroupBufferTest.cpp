// Typed access to record buffers: the published byte forms, field isolation
// and the read failures that must leave the caller's variable alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "record/CGroupBuffer.h"

namespace {

using namespace Tavoren;
using ByteVector = std::vector<std::uint8_t>;

// Not zero, so a write in front of the field can be noticed, and odd, so that wider fields are
// read and written unaligned.
constexpr std::int32_t kOffset = 3;
// The widest fields here have 8 bytes and end at 11, which leaves 13 filled bytes behind them to
// show an overrun.
constexpr std::size_t kBufferSize = 24;
// Nonzero, because zeros written beside a field would not show against a zeroed buffer.
constexpr std::uint8_t kFill = 0xA5;

// A buffer with one field at kOffset, surrounded by fill bytes. The accessor points into the
// record's own array, so copying is deleted: a copied accessor would still point at the bytes of
// the first record.
struct Record {
    std::array<std::uint8_t, kBufferSize> bytes{};
    CGroupBuffer buf{bytes.data()};
    Record() { bytes.fill(kFill); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    // Fills the buffer first, through the other constructor, and then lays the field over it.
    // Nothing checks the size, so a field may have at most 21 bytes.
    explicit Record(const ByteVector& field) : Record() {
        std::copy(field.begin(), field.end(), bytes.begin() + kOffset);
    }
    // Copies the field out so that it can be compared as a whole; the width must stay within the
    // 21 bytes behind kOffset.
    ByteVector Field(std::size_t width) const {
        return ByteVector(bytes.begin() + kOffset,
                          bytes.begin() + kOffset + static_cast<std::ptrdiff_t>(width));
    }
    // Everything outside [kOffset, kOffset + width) still holds the fill.
    bool UntouchedOutside(std::size_t width) const {
        for (std::size_t i = 0; i < kBufferSize; ++i) {
            // With a width of 2, for example, only indexes 3 and 4 are left out of the check.
            if ((i < kOffset || i >= kOffset + width) && bytes[i] != kFill) {
                return false;
            }
        }
        return true;
    }
};

TEST(CGroupBuffer, TypeSizes) {
    // Names are matched exactly, and the sizes are those of the stored form: a Boolean takes four
    // bytes and a DateTime eight.
    const std::pair<const char*, std::int32_t> known[] = {
        {"System.Boolean", 4},  {"System.Byte", 1},     {"System.Int16", 2},
        {"System.Int32", 4},    {"System.Int64", 8},    {"System.UInt16", 2},
        {"System.UInt32", 4},   {"System.UInt64", 8},   {"System.Single", 4},
        {"System.Double", 8},   {"System.DateTime", 8}, {"Tavoren.TavDate", 4},
        {"Tavoren.TavTime", 4}, {"BFLOAT4", 4},         {"BFLOAT8", 8},
    };
    for (const auto& [name, size] : known) {
        EXPECT_EQ(CGroupBuffer::GetTypeSize(name), size) << name;
    }
    // Names in another case or with a trailing blank are unknown and give -1. So do the decimals,
    // whose width depends on their declared digits: seven digits take four bytes and three take
    // two.
    for (const char* unknown :
         {"system.int32", "bfloat8", "DECIMAL", "Tavoren.TavDecimal", "", "System.Int32 "}) {
        EXPECT_EQ(CGroupBuffer::GetTypeSize(unknown), -1) << unknown;
    }
}

TEST(CGroupBuffer, TypeSizeTableIsSafeOnConcurrentFirstUse) {
    std::vector<std::thread> threads;
    std::array<std::int32_t, 8> seen{};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. Each thread writes
        // only its own element, so the array needs no lock.
        threads.emplace_back([&seen, i] { seen[i] = CGroupBuffer::GetTypeSize("System.Double"); });
    }
    for (auto& t : threads) {
        // Must come before the results are read, and before the vector goes away, since destroying
        // a thread that is still joinable ends the program.
        t.join();
    }
    for (std::int32_t size : seen) {
        EXPECT_EQ(size, 8);
    }
}

// One published value per kind: its exact bytes, that the write touches
// nothing else, and that reading gives the value back.
struct WriteCase {
    const char* what;
    std::function<void(CGroupBuffer&)> write;
    ByteVector bytes;
    // Starts its variable at something other than the expected value, so a reader that does
    // nothing fails.
    std::function<bool(const CGroupBuffer&)> readsBack;
};

// For each kind the table holds a writer, the exact field bytes and a reader. The bytes are
// compared as well as the round trip, because a writer and a reader that share the same mistake
// would still agree with each other.
TEST(CGroupBuffer, WritesThePublishedBytesAndNothingElse) {
    const WriteCase cases[] = {
        {"Boolean true",
         [](CGroupBuffer& b) { b.SetSystem_Boolean(true, kOffset); },
         {1, 0, 0, 0},
         [](const CGroupBuffer& b) {
             // Starts as the opposite of the expected answer, since the reader fills a variable
             // passed by reference.
             bool v = false;
             b.GetSystem_Boolean(v, kOffset);
             return v;
         }},
        {"Boolean false",
         [](CGroupBuffer& b) { b.SetSystem_Boolean(false, kOffset); },
         {0, 0, 0, 0},
         [](const CGroupBuffer& b) {
             bool v = true;
             b.GetSystem_Boolean(v, kOffset);
             return !v;
         }},
        {"Byte",
         [](CGroupBuffer& b) { b.SetSystem_Byte(0xC3, kOffset); },
         {0xC3},
         [](const CGroupBuffer& b) {
             std::uint8_t v = 0;
             b.GetSystem_Byte(v, kOffset);
             return v == 0xC3;
         }},
        {"Int16",
         [](CGroupBuffer& b) { b.SetSystem_Int16(-2, kOffset); },
         {0xFE, 0xFF},
         [](const CGroupBuffer& b) {
             // -2 is 0xFFFE in two's complement, and the low byte comes first: FE FF.
             std::int16_t v = 0;
             b.GetSystem_Int16(v, kOffset);
             return v == -2;
         }},
        {"UInt16",
         [](CGroupBuffer& b) { b.SetSystem_UInt16(0xBEEF, kOffset); },
         {0xEF, 0xBE},
         [](const CGroupBuffer& b) {
             std::uint16_t v = 0;
             b.GetSystem_UInt16(v, kOffset);
             return v == 0xBEEF;
         }},
        {"Int32",
         [](CGroupBuffer& b) { b.SetSystem_Int32(-123456789, kOffset); },
         {0xEB, 0x32, 0xA4, 0xF8},
         [](const CGroupBuffer& b) {
             // -123456789 is 0xF8A432EB, stored from its low byte up.
             std::int32_t v = 0;
             b.GetSystem_Int32(v, kOffset);
             return v == -123456789;
         }},
        {"UInt32",
         [](CGroupBuffer& b) { b.SetSystem_UInt32(0xDEADBEEF, kOffset); },
         {0xEF, 0xBE, 0xAD, 0xDE},
         [](const CGroupBuffer& b) {
             std::uint32_t v = 0;
             b.GetSystem_UInt32(v, kOffset);
             return v == 0xDEADBEEF;
         }},
        {"Int64", [](CGroupBuffer& b) { b.SetSystem_Int64(-1, kOffset); }, ByteVector(8, 0xFF),
         [](const CGroupBuffer& b) {
             std::int64_t v = 0;
             b.GetSystem_Int64(v, kOffset);
             return v == -1;
         }},
        {"UInt64",
         [](CGroupBuffer& b) { b.SetSystem_UInt64(0x0102030405060708ull, kOffset); },
         {8, 7, 6, 5, 4, 3, 2, 1},
         [](const CGroupBuffer& b) {
             // Eight different bytes make any swap visible; a value such as -1 would look the same
             // in either order.
             std::uint64_t v = 0;
             b.GetSystem_UInt64(v, kOffset);
             return v == 0x0102030405060708ull;
         }},
        {"Single",
         [](CGroupBuffer& b) { b.SetSystem_Single(-2.0f, kOffset); },
         {0, 0, 0, 0xC0},
         [](const CGroupBuffer& b) {
             // The IEEE pattern of -2.0f is 0xC0000000, so only the last byte is nonzero.
             float v = 0;
             b.GetSystem_Single(v, kOffset);
             return v == -2.0f;
         }},
        {"Double",
         [](CGroupBuffer& b) { b.SetSystem_Double(1.0, kOffset); },
         {0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
         [](const CGroupBuffer& b) {
             // The IEEE pattern of 1.0 is 0x3FF0000000000000, low byte first.
             double v = 0;
             b.GetSystem_Double(v, kOffset);
             return v == 1.0;
         }},
        {"TavDate 15 March 2024",
         [](CGroupBuffer& b) {
             b.SetTavoren_TavDate(TavDate(TavDate::Date(3, 15, 2024)), kOffset);
         },
         {0x0F, 0x03, 0xE8, 0x07},
         [](const CGroupBuffer& b) {
             // The field holds the day, the month and then the year in two bytes, low byte first:
             // 15, 3 and 0x07E8 for 2024. The serial number itself is not stored, so writing and
             // reading convert between the two.
             TavDate v;
             b.GetTavoren_TavDate(v, kOffset);
             return v.Serial() == TavDate::Date(3, 15, 2024);
         }},
        {"TavDate no date",
         [](CGroupBuffer& b) { b.SetTavoren_TavDate(TavDate(0), kOffset); },
         {0, 0, 0, 0},
         [](const CGroupBuffer& b) {
             // Starts at 77 because a reader that left the variable alone would otherwise pass for
             // one that found no date.
             TavDate v(77);
             b.GetTavoren_TavDate(v, kOffset);
             return v.Serial() == 0;
         }},
        {"TavTime 13:45:30.25",
         [](CGroupBuffer& b) { b.SetTavoren_TavTime(TavTime(4953025), kOffset); },
         {0x19, 0x1E, 0x2D, 0x0D},
         [](const CGroupBuffer& b) {
             // The value counts hundredths of a second: 13 * 360000 + 45 * 6000 + 30 * 100 + 25 =
             // 4953025. The field splits it into one byte each, smallest unit first: 25, 30, 45,
             // 13.
             TavTime v;
             b.GetTavoren_TavTime(v, kOffset);
             return v.Hundredths() == 4953025;
         }},
        {"TavTime 23:59:59.99",
         [](CGroupBuffer& b) { b.SetTavoren_TavTime(TavTime(8639999), kOffset); },
         {0x63, 0x3B, 0x3B, 0x17},
         [](const CGroupBuffer& b) {
             // The last hundredth of a day, 24 * 360000 - 1, stored as 99, 59, 59 and 23.
             TavTime v;
             b.GetTavoren_TavTime(v, kOffset);
             return v.Hundredths() == 8639999;
         }},
        {"DateTime",
         [](CGroupBuffer& b) {
             b.SetSystem_DateTime(DateTime{2024, 3, 15, 13, 45, 30, 250}, kOffset);
         },
         {0x0F, 0x03, 0xE8, 0x07, 0x19, 0x1E, 0x2D, 0x0D},
         [](const CGroupBuffer& b) {
             // The date layout is followed by the time layout. The time part has only hundredths,
             // so 250 milliseconds are stored as 25, and anything finer than ten milliseconds has
             // no room in the field.
             DateTime v;
             b.GetSystem_DateTime(v, kOffset);
             return v == DateTime{2024, 3, 15, 13, 45, 30, 250};
         }},
        {"DECIMAL 12345.67",
         [](CGroupBuffer& b) { b.SetTavoren_TavDecimal(TavDecimal(7, 2, "12345.67"), kOffset); },
         {0x01, 0x23, 0x45, 0x67},
         [](const CGroupBuffer& b) {
             // One sign nibble and seven digits fill four bytes: 0 for plus, then 1234567. The
             // decimal point is not stored, so the target has to be declared with the field's
             // digits and places before the read.
             TavDecimal v(7, 2, std::int64_t{0});
             b.GetTavoren_TavDecimal(v, kOffset);
             return v.ToString() == "12345.67";
         }},
        {"DECIMAL -12345.67",
         [](CGroupBuffer& b) { b.SetTavoren_TavDecimal(TavDecimal(7, 2, "-12345.67"), kOffset); },
         {0xF1, 0x23, 0x45, 0x67},
         [](const CGroupBuffer& b) {
             // Only the first nibble differs from the positive value: F marks the minus.
             TavDecimal v(7, 2, std::int64_t{0});
             b.GetTavoren_TavDecimal(v, kOffset);
             return v.ToString() == "-12345.67";
         }},
        {"DECIMAL zero",
         [](CGroupBuffer& b) { b.SetTavoren_TavDecimal(TavDecimal(7, 2, "0"), kOffset); },
         {0, 0, 0, 0},
         [](const CGroupBuffer& b) {
             // Starts nonzero so that the zero must come from the field.
             TavDecimal v(7, 2, std::int64_t{5});
             b.GetTavoren_TavDecimal(v, kOffset);
             return v.IsZero();
         }},
        {"DECIMAL 0.123",
         [](CGroupBuffer& b) { b.SetTavoren_TavDecimal(TavDecimal(3, 3, "0.123"), kOffset); },
         {0x01, 0x23},
         [](const CGroupBuffer& b) {
             // The digits are the same as for a whole 123; the three places come from the target's
             // declaration.
             TavDecimal v(3, 3, std::int64_t{0});
             b.GetTavoren_TavDecimal(v, kOffset);
             return v.ToString() == "0.123";
         }},
        {"DECIMAL -0.123",
         [](CGroupBuffer& b) { b.SetTavoren_TavDecimal(TavDecimal(3, 3, "-0.123"), kOffset); },
         {0xF1, 0x23},
         [](const CGroupBuffer& b) {
             TavDecimal v(3, 3, std::int64_t{0});
             b.GetTavoren_TavDecimal(v, kOffset);
             return v.ToString() == "-0.123";
         }},
        {"PDECIMAL 12345.67",
         [](CGroupBuffer& b) { b.SetTavoren_PDecimal(TavDecimal(7, 2, "12345.67"), kOffset); },
         {0x12, 0x34, 0x56, 0x7F},
         [](const CGroupBuffer& b) {
             // In the packed form the sign nibble stands last, behind the digits: 1234567 and then
             // F for plus.
             TavDecimal v(7, 2, std::int64_t{0});
             b.GetTavoren_PDecimal(v, kOffset);
             return v.ToString() == "12345.67";
         }},
        {"PDECIMAL -12345.67",
         [](CGroupBuffer& b) { b.SetTavoren_PDecimal(TavDecimal(7, 2, "-12345.67"), kOffset); },
         {0x12, 0x34, 0x56, 0x7D},
         [](const CGroupBuffer& b) {
             // D in the last nibble marks the minus; the digits are stored as for the positive
             // value.
             TavDecimal v(7, 2, std::int64_t{0});
             b.GetTavoren_PDecimal(v, kOffset);
             return v.ToString() == "-12345.67";
         }},
        {"PDECIMAL 0.123",
         [](CGroupBuffer& b) { b.SetTavoren_PDecimal(TavDecimal(3, 3, "0.123"), kOffset); },
         {0x12, 0x3F},
         [](const CGroupBuffer& b) {
             TavDecimal v(3, 3, std::int64_t{0});
             b.GetTavoren_PDecimal(v, kOffset);
             return v.ToString() == "0.123";
         }},
        {"PDECIMAL -7",
         [](CGroupBuffer& b) { b.SetTavoren_PDecimal(TavDecimal(1, 0, "-7"), kOffset); },
         {0x7D},
         [](const CGroupBuffer& b) {
             // One digit and the sign share a single byte, the narrowest packed field.
             TavDecimal v(1, 0, std::int64_t{0});
             b.GetTavoren_PDecimal(v, kOffset);
             return v.ToString() == "-7";
         }},
        {"PDECIMAL 0.5",
         [](CGroupBuffer& b) { b.SetTavoren_PDecimal(TavDecimal(1, 1, "0.5"), kOffset); },
         {0x5F},
         [](const CGroupBuffer& b) {
             TavDecimal v(1, 1, std::int64_t{0});
             b.GetTavoren_PDecimal(v, kOffset);
             return v.ToString() == "0.5";
         }},
        {"BFLOAT4 0.1",
         [](CGroupBuffer& b) { b.SetTavoren_BFloat4(0.1, kOffset); },
         {0xCD, 0xCC, 0x4C, 0x7D},
         [](const CGroupBuffer& b) {
             // The value goes in as a double but the field keeps single precision, so what comes
             // back is 0.1f widened and not 0.1. The exponent is the last byte, and the byte
             // before it carries the sign in its top bit: 0.1 is 1.6 * 2^-4, and its exponent byte
             // is 129 - 4 = 125, or 7D.
             double v = 0;
             b.GetTavoren_BFloat4(v, kOffset);
             return v == static_cast<double>(0.1f) && b.BFloat4_float(kOffset) == 0.1f;
         }},
        {"BFLOAT4 -1",
         [](CGroupBuffer& b) { b.SetTavoren_BFloat4(-1.0, kOffset); },
         {0x00, 0x00, 0x80, 0x81},
         [](const CGroupBuffer& b) {
             // An exponent of 0 is stored as 129, or 81. The 80 before it is the sign bit over an
             // empty fraction.
             double v = 0;
             b.GetTavoren_BFloat4(v, kOffset);
             return v == -1.0;
         }},
        {"BFLOAT8 123.456",
         [](CGroupBuffer& b) { b.SetTavoren_BFloat8(123.456, kOffset); },
         {0xB8, 0xF3, 0xFD, 0xD4, 0x78, 0xE9, 0x76, 0x87},
         [](const CGroupBuffer& b) {
             // 123.456 lies between 2^6 and 2^7, so its exponent byte is 129 + 6 = 135, or 87. The
             // wider fraction gives the double back exactly.
             double v = 0;
             b.GetTavoren_BFloat8(v, kOffset);
             return v == 123.456 && b.BFloat8_double(kOffset) == 123.456;
         }},
        {"BFLOAT8 0.0",
         [](CGroupBuffer& b) { b.SetTavoren_BFloat8(0.0, kOffset); },
         {0, 0, 0, 0, 0, 0, 0, 2},
         [](const CGroupBuffer& b) {
             // Zero is not written as eight zero bytes: the last byte is 2, and the reader must
             // still give 0.0. The variable starts at 1 to show that it was set.
             double v = 1;
             b.GetTavoren_BFloat8(v, kOffset);
             return v == 0.0;
         }},
    };
    for (const WriteCase& c : cases) {
        // A fresh record per case, so that bytes written by an earlier, wider field cannot show up
        // as stray writes.
        Record r;
        c.write(r.buf);
        EXPECT_EQ(r.Field(c.bytes.size()), c.bytes) << c.what;
        EXPECT_TRUE(r.UntouchedOutside(c.bytes.size())) << c.what;
        EXPECT_TRUE(c.readsBack(r.buf)) << c.what;
    }
}

TEST(CGroupBuffer, ReadsThatTheWritersNeverProduce) {
    bool flag = false;
    // The temporary record lives until the end of the full expression, so its bytes are still
    // there while the accessor reads them.
    Record(ByteVector{2, 0, 0, 0}).buf.GetSystem_Boolean(flag, kOffset);
    EXPECT_TRUE(flag) << "any nonzero integer is true";

    TavDecimal d(3, 0, std::int64_t{0});
    // The first nibble, 8, is the sign and the digits are 1, 2 and 3.
    Record(ByteVector{0x81, 0x23}).buf.GetTavoren_TavDecimal(d, kOffset);
    EXPECT_EQ(d.ToString(), "-123") << "any nonzero sign nibble is negative";
    // The sign nibble says minus but the digits are zero; the result is a plain "0" without a
    // sign.
    Record(ByteVector{0xF0, 0x00}).buf.GetTavoren_TavDecimal(d, kOffset);
    EXPECT_TRUE(d.IsZero());
    EXPECT_EQ(d.ToString(), "0");

    // For the packed form only D means minus, as the read after the loop shows. C, B, F and even 0
    // read as plus: 0x30 | 0x0C gives the byte 3C, the digit 3 followed by the sign C.
    for (std::uint8_t sign : {0x0C, 0x0B, 0x0F, 0x00}) {
        Record(ByteVector{0x12, static_cast<std::uint8_t>(0x30 | sign)})
            .buf.GetTavoren_PDecimal(d, kOffset);
        EXPECT_EQ(d.ToString(), "123") << int(sign);
    }
    Record(ByteVector{0x12, 0x3D}).buf.GetTavoren_PDecimal(d, kOffset);
    EXPECT_EQ(d.ToString(), "-123");
}

TEST(CGroupBuffer, DecimalReadsAtTheTargetsScaleAndRounds) {
    // The field's digits are read with the target's scale; the target keeps
    // its declared form when assigned.
    TavDecimal d(5, 2, std::int64_t{0});
    // After the sign nibble the digits are 12345, and the target's two places turn them into
    // 123.45.
    Record(ByteVector{0x01, 0x23, 0x45}).buf.GetTavoren_TavDecimal(d, kOffset);
    EXPECT_EQ(d.ToString(), "123.45");
    EXPECT_EQ(d.Scale(), 2);
    EXPECT_EQ(d.Length(), 5);
}

TEST(CGroupBuffer, DecimalWithABadNibbleThrowsAndKeepsTheTarget) {
    // Nibbles above 9 in a digit position: the first digit, the last digit, and a bad digit behind
    // a nonzero sign nibble.
    const ByteVector fields[] = {{0x0A, 0x00}, {0x00, 0x0F}, {0x1A, 0x00}};
    for (const ByteVector& field : fields) {
        TavDecimal d(3, 1, "12.5");
        EXPECT_THROW(Record(field).buf.GetTavoren_TavDecimal(d, kOffset), FormatException);
        // The old value must survive, so the digits have to be checked before the target is
        // assigned.
        EXPECT_EQ(d.ToString(), "12.5");
    }
    TavDecimal p(3, 1, "12.5");
    // In the packed form the first nibble is a digit and not a sign, so the C there is invalid
    // while the F at the end is a proper plus.
    EXPECT_THROW(Record(ByteVector{0xC2, 0x3F}).buf.GetTavoren_PDecimal(p, kOffset),
                 FormatException);
    EXPECT_EQ(p.ToString(), "12.5");
}

TEST(CGroupBuffer, DateTimeReading) {
    DateTime v{1999, 12, 31, 23, 59, 59, 990};
    // Eight zero bytes stand for no date and read as the first moment of year 1, not as an error.
    // The variable starts at another date so that the change shows.
    Record(ByteVector(8, 0)).buf.GetSystem_DateTime(v, kOffset);
    EXPECT_EQ(v, (DateTime{1, 1, 1, 0, 0, 0, 0}));

    // The byte order is day, month, year in two bytes, then hundredths, seconds, minutes and
    // hours. Only the fully empty date is accepted with zeros; a zero day beside a nonzero month
    // or year is out of range.
    const ByteVector invalid[] = {
        {0, 5, 0, 0, 0, 0, 0, 0},          // year 0, month 5: the day stays 0
        {1, 13, 0xE8, 0x07, 0, 0, 0, 0},   // month 13
        {0, 1, 0xE8, 0x07, 0, 0, 0, 0},    // day 0 in a nonzero year
        {30, 2, 0xE8, 0x07, 0, 0, 0, 0},   // 30 February
        {1, 1, 0xE8, 0x07, 0, 0, 0, 24},   // hour 24
        {1, 1, 0xE8, 0x07, 100, 0, 0, 0},  // 100 hundredths
    };
    for (const ByteVector& field : invalid) {
        DateTime kept{2000, 2, 29, 12, 0, 0, 0};
        // Out-of-range parts raise std::out_of_range, while a bad decimal digit raises
        // FormatException, so a caller has to handle the two separately.
        EXPECT_THROW(Record(field).buf.GetSystem_DateTime(kept, kOffset), std::out_of_range);
        EXPECT_EQ(kept, (DateTime{2000, 2, 29, 12, 0, 0, 0}));
    }
}

TEST(CGroupBuffer, StringsCopyTheirDeclaredBytes) {
    {
        Record r;
        TavString s = TavString::String(5);
        // The eleven letters are cut to five here, at the assignment; the write then copies the
        // string's buffer as it stands.
        s.AssignString(std::string_view("HELLO WORLD"));
        r.buf.SetTavoren_TavString(s, kOffset);
        EXPECT_EQ(r.Field(5), (ByteVector{'H', 'E', 'L', 'L', 'O'}));
        EXPECT_TRUE(r.UntouchedOutside(5)) << "a STRING(5) writes exactly 5 bytes";

        // The field stores no length, so the target's declared size decides how many bytes are
        // read.
        TavString back = TavString::String(5);
        r.buf.GetTavoren_AString(back, kOffset);
        EXPECT_EQ(back.ToString(), "HELLO");
    }
    {
        Record r;
        TavString s = TavString::String(4);
        s.AssignString(std::string_view("AB"));
        r.buf.SetTavoren_AString(s, kOffset);
        // The padding blanks are part of the string's buffer and are written with it, overwriting
        // the fill bytes.
        EXPECT_EQ(r.Field(4), (ByteVector{'A', 'B', ' ', ' '}));
        EXPECT_TRUE(r.UntouchedOutside(4));
    }
    {
        // The whole buffer travels, the bytes after the terminator included.
        Record r(ByteVector{'X', 'Y', 0, 'Q', 'R'});
        TavString c = TavString::CString(5);
        r.buf.GetTavoren_CString(c, kOffset);
        // The text ends at the zero, yet Q and R stay in the buffer, so writing the string out
        // again reproduces the field unchanged.
        EXPECT_EQ(c.ToString(), "XY");
        EXPECT_EQ(c.GetBytes(), (ByteVector{'X', 'Y', 0, 'Q', 'R'}));

        Record out;
        out.buf.SetTavoren_CString(c, kOffset);
        EXPECT_EQ(out.Field(5), (ByteVector{'X', 'Y', 0, 'Q', 'R'}));
        EXPECT_TRUE(out.UntouchedOutside(5));
    }
    {
        // The count byte 3 limits the text to "abc". The two bytes behind it are not text but are
        // still carried along, and the total of six includes the count.
        Record r(ByteVector{3, 'a', 'b', 'c', 'z', 'z'});
        TavString p = TavString::PString(6);
        r.buf.GetTavoren_PString(p, kOffset);
        EXPECT_EQ(p.ToString(), "abc");
        Record out;
        out.buf.SetTavoren_PString(p, kOffset);
        EXPECT_EQ(out.Field(6), (ByteVector{3, 'a', 'b', 'c', 'z', 'z'}));
        EXPECT_TRUE(out.UntouchedOutside(6));
    }
}

}  // namespace
