// Blobs the writer did not produce: the reader rejects them with
// std::invalid_argument before it builds or registers anything, and leaves
// no native block behind.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "DescriptorTestSupport.h"
#include "descriptors/FileDeclaration.h"
#include "descriptors/RtlRecords.h"

namespace {

using namespace DescriptorTest;
using Tavoren::DescriptorReader;
using TavorenCompilerFile::FileDeclaration;

// Comes to 146 bytes. The cases further down patch it at fixed offsets such as 80 for the field
// and 111 for the key table, so a change to a name, a label or the order of the calls here shifts
// what they hit.
Bytes CustBlob() {
    return FileDeclaration("Cust")
        .Prefix("cus")
        .Driver("drv")
        .Long("Id")
        .Key("IdKey", {"+Id"})
        .Blob();
}

// The word at `field` + 20 counts from the start of the field record, not from the start of the
// blob: a field at 80 with 24 in that word has its first dimension at 104. The field must have
// dimensions, because a zero there gives back `field` itself and a write would then hit the
// record's size.
std::size_t FirstDimensionAt(const Bytes& blob, std::size_t field) {
    return field + static_cast<std::size_t>(Int32At(blob, field + 20));
}

// Reads `blob`; returns the error message, or "" when it was accepted.
std::string ReadError(const Bytes& blob) {
    // Has to exist before the reader, so that blocks taken during the read enter the balance.
    HeapBalance heap;
    RecordingRegistrar registrar;
    std::string message;
    {
        // The inner block ends the life of the tree and then of the reader before the balance is
        // read. If the tree of an accepted blob were still alive at that point, its blocks would
        // look like a leak.
        DescriptorReader reader(registrar);
        std::string driver;
        try {
            // The tree is dropped as soon as it is built, because only acceptance matters here. An
            // exception of another type is not caught below and fails the calling test.
            Tavoren::TavFileTreePtr file(reader.NewTavFile(blob, driver));
        } catch (const std::invalid_argument& e) {
            message = e.what();
            // A fault found late, for example in the memo table, must still leave no key or memo
            // registered and the driver name unset. That holds only if checking is complete before
            // registering starts.
            EXPECT_TRUE(registrar.keys.empty() && registrar.memos.empty()) << message;
            EXPECT_EQ(driver, "") << message;
        }
    }
    EXPECT_EQ(heap.Outstanding(), 0) << message;
    return message;
}

TEST(MalformedBlob, EveryTruncationOfTheCustExampleIsRejected) {
    const Bytes blob = CustBlob();
    // Without this check a reader that refused everything would pass the loop below.
    ASSERT_EQ(ReadError(blob), "");
    for (std::size_t length = 0; length < blob.size(); ++length) {
        // Runs from the empty blob to one that lacks just its last byte. Which check fires depends
        // on where the cut falls, so the message only has to be non-empty.
        const std::string error =
            ReadError(Bytes(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(length)));
        EXPECT_NE(error, "") << "truncated to " << length << " bytes";
    }
}

TEST(MalformedBlob, FaultsAreNamedWithTheirOffset) {
    // Offsets in the Cust example: header 0, slot 44, record group 48, field
    // Id 80, key table 111, key 115.
    struct Case {
        const char* what;
        // Changes a copy of the good blob in place. PutInt32 replaces a four-byte word, while the
        // counts at 24, 29 and 127 are set as single bytes; 200 keys at four bytes each give the
        // 800 bytes of the expected message.
        std::function<void(Bytes&)> spoil;
        const char* message;
    };
    // A member size of 40 at offset 80 would end at 120, past the end of its group at 111. The
    // unterminated label needs two changes: 27 counted from the key at 115 leads to 142, and the
    // word written there fills the last four bytes with ones, so the search for a zero byte
    // reaches the end at 146.
    const Case cases[] = {
        {"driver offset past the end", [](Bytes& b) { PutInt32(b, 0, 146); },
         "driver name offset 146"},
        {"negative name offset", [](Bytes& b) { PutInt32(b, 4, -3); }, "file name offset -3"},
        {"no record slot", [](Bytes& b) { PutInt32(b, 16, 0); },
         "at offset 16: the header has no record slot"},
        {"record slot past the end", [](Bytes& b) { PutInt32(b, 44, 5000); },
         "record group offset 5000"},
        {"record is no group", [](Bytes& b) { PutInt32(b, 52, 6); },
         "at offset 48: the record is described by type code 6"},
        {"record larger than the blob", [](Bytes& b) { PutInt32(b, 48, 200); },
         "at offset 48: field record of 200 bytes"},
        {"member count absurd", [](Bytes& b) { PutInt32(b, 72, 1000000); },
         "declares 1000000 members"},
        {"negative member count", [](Bytes& b) { PutInt32(b, 72, -1); }, "member count -1"},
        {"members inside the group head", [](Bytes& b) { PutInt32(b, 76, 8); },
         "first member offset 8"},
        {"member smaller than its fixed part", [](Bytes& b) { PutInt32(b, 80, 10); },
         "at offset 80: field record size 10"},
        {"member past its group", [](Bytes& b) { PutInt32(b, 80, 40); },
         "at offset 80: field record of 40 bytes runs past byte 111"},
        {"type code out of range", [](Bytes& b) { PutInt32(b, 84, 278); }, "type code 278"},
        {"label offset past the end", [](Bytes& b) { PutInt32(b, 88, 100); },
         "field label offset 100"},
        {"dimension count absurd", [](Bytes& b) { PutInt32(b, 96, 1 << 30); },
         "dimension count 1073741824"},
        {"dimensions without array", [](Bytes& b) { PutInt32(b, 96, 2); },
         "2 dimensions without an array offset"},
        {"dimensions past the end", [](Bytes& b) { PutInt32(b, 96, 100), PutInt32(b, 100, 24); },
         "dimensions of 400 bytes"},
        {"key table past the end", [](Bytes& b) { b[24] = 200; }, "key table of 800 bytes"},
        {"key table entry zero", [](Bytes& b) { PutInt32(b, 111, 0); }, "key table entry is 0"},
        {"key record past the end", [](Bytes& b) { PutInt32(b, 111, 140); },
         "key record of 17 bytes"},
        {"key components past the end", [](Bytes& b) { b[127] = 200; },
         "key components of 800 bytes"},
        {"key label unterminated",
         [](Bytes& b) { PutInt32(b, 119, 27), PutInt32(b, 142, 0x01010101); },
         "no terminating zero byte"},
        {"memo table past the end", [](Bytes& b) { b[29] = 1, PutInt32(b, 30, 144); },
         "memo table of 4 bytes"},
    };
    const Bytes good = CustBlob();
    for (const Case& c : cases) {
        // Starts again from the good blob, since a fault left over from an earlier case could be
        // reported in place of this one.
        Bytes blob = good;
        c.spoil(blob);
        const std::string error = ReadError(blob);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("offset"), std::string::npos) << c.what << ": " << error;
    }
}

TEST(MalformedBlob, ValuesOutsideTheStreamNumbersAreRejected) {
    // The limit itself is already refused. The messages below spell it out as 536870912, which is
    // 2 to the power of 29, so they have to change together with the constant.
    constexpr int32_t kLimit = Tavoren::Codecs::kPackedNumberLimit;
    // Each spoils the blob's first field record, at `field`.
    struct Case {
        const char* what;
        FileDeclaration declaration;
        // A plain function pointer is enough because the lambdas capture nothing; kLimit is a
        // constant expression and needs no capture.
        void (*spoil)(Bytes& blob, std::size_t field);
        const char* message;
    };
    Case cases[] = {
        {"string length", std::move(FileDeclaration("F").String("S", 4)),
         [](Bytes& b, std::size_t f) { PutInt32(b, f + 24, kLimit); }, "field length 536870912"},
        {"negative string length", std::move(FileDeclaration("F").String("S", 4)),
         [](Bytes& b, std::size_t f) { PutInt32(b, f + 24, -1); }, "field length -1"},
        {"decimal precision", std::move(FileDeclaration("F").Decimal("D", 5)),
         [](Bytes& b, std::size_t f) { PutInt32(b, f + 28, -kLimit); },
         "decimal precision -536870912"},
        {"dimension", std::move(FileDeclaration("F").Long("L").Dim({2})),
         [](Bytes& b, std::size_t f) { PutInt32(b, FirstDimensionAt(b, f), kLimit); },
         "dimension 536870912"},
        {"negative dimension", std::move(FileDeclaration("F").Long("L").Dim({2})),
         [](Bytes& b, std::size_t f) { PutInt32(b, FirstDimensionAt(b, f), -2); }, "dimension -2"},
        {"date-time pair length", std::move(FileDeclaration("F").DateTime("T")),
         [](Bytes& b, std::size_t f) { PutInt32(b, f + 24, 7); }, "takes 8 bytes, not 7"},
        {"negative memo length", std::move(FileDeclaration("F").Memo("M", 5)),
         [](Bytes& b, std::size_t) {
             // Follows two offsets: the word at 30 leads to the memo table, and the table's first
             // entry leads to the memo record, whose length is the word 10 bytes in. Both count
             // from the start of the blob.
             PutInt32(
                 b,
                 static_cast<std::size_t>(Int32At(b, static_cast<std::size_t>(Int32At(b, 30)))) +
                     10,
                 -5);
         },
         "memo length -5"},
    };
    for (Case& c : cases) {
        Bytes blob = c.declaration.Blob();
        c.spoil(blob, FirstFieldAt(blob));
        const std::string error = ReadError(blob);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// Each dimension is below the limit for a single number, so only the product can fail: 268435456
// times 16 is 4294967296 elements, which is zero when cut to 32 bits. The size therefore has to be
// checked before it is narrowed.
TEST(MalformedBlob, RecordLargerThanThirtyTwoBitsIsRejected) {
    const std::string error =
        ReadError(FileDeclaration("F").Long("Huge").Dim({1 << 28, 16}).Blob());
    EXPECT_NE(error.find("larger than 2147483647 bytes"), std::string::npos) << error;
}

TEST(MalformedBlob, GroupsNestedTooDeeplyAreRejected) {
    // The groups are never closed with End(), so each one lies inside the one before and the leaf
    // ends up in the innermost.
    auto nested = [](int depth) {
        FileDeclaration file("Deep");
        for (int i = 0; i < depth; ++i) file.Group("G" + std::to_string(i));
        return file.Long("Leaf").Blob();
    };
    // The deepest allowed nesting must still be read, which pins the limit from both sides.
    EXPECT_EQ(ReadError(nested(Tavoren::kMaxGroupDepth)), "");
    const std::string error = ReadError(nested(Tavoren::kMaxGroupDepth + 1));
    EXPECT_NE(error.find("nested more than 255 deep"), std::string::npos) << error;
}

TEST(MalformedBlob, NoSingleByteChangeCrashesOrLeaks) {
    // Combines a dimensioned group, a picture, a date-time pair, a decimal, a two-part key, a memo
    // and a blob, so that the changes below reach the checks for each of them.
    const Bytes good = FileDeclaration("Mix")
                           .Prefix("M")
                           .Driver("D")
                           .Owner("o")
                           .Group("G")
                           .Dim({2})
                           .Long("A")
                           .String("S", 3)
                           .Picture("@s3")
                           .End()
                           .DateTime("T")
                           .Decimal("N", 7, 2)
                           .Key("K", {"+A", "-S"})
                           .Memo("Notes", 16)
                           .Blob("B")
                           .Blob();
    for (std::size_t at = 0; at < good.size(); ++at) {
        // In the highest byte of a little-endian word, 0x7F gives a huge positive number, while
        // 0x80 and 0xFF make it negative; the small values disturb counts and type codes.
        for (const uint8_t value : {0x00, 0x01, 0x20, 0x7F, 0x80, 0xFF}) {
            Bytes blob = good;
            blob[at] = value;
            ReadError(blob);  // accepted or rejected, but balanced and without a fault
        }
    }
}

}  // namespace
