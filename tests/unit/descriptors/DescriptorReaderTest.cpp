// The reader's blob path: the TavFile, its texts, keys, memos and the
// type-descriptor stream it builds.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DescriptorTestSupport.h"
#include "descriptors/FileDeclaration.h"

namespace {

using namespace DescriptorTest;
using TavorenCompilerFile::FileDeclaration;

// Turns declarations into blobs, lets the reader build a TavFile from each, and checks the tree
// and its stream. Short streams are compared byte for byte with a ByteList; longer ones are split
// by WalkStream or NumberedLabels. A stream opens with a root group whose numbers RootWord fetches
// and which MemberEntries cuts off, leaving the entries under test. Text maps a null pointer to
// "(null)", so that a missing text and an empty one compare as different.
std::string Text(const char* sz) { return sz == nullptr ? "(null)" : std::string(sz); }

// The entries after the root of a one-member record, for comparing bytes.
Bytes MemberEntries(const ReadFile& read) {
    const Bytes stream = read.Stream();
    // The root is 14 bytes long: type, flags and three 4-byte numbers.
    return Bytes(stream.begin() + 14, stream.end());
}

// Word 0 is the record size, word 1 the number of entries below the root and word 2 the stream's
// length. The 2 skips the type and flags bytes, so word 1 starts at byte 6.
int32_t RootWord(const ReadFile& read, std::size_t word) {
    return Tavoren::Codecs::ReadInt32(read.file->pTypeDesc + 2 + 4 * word);
}

TEST(DescriptorReader, CustExample) {
    const ReadFile read(FileDeclaration("Cust")
                            .Prefix("cus")
                            .Driver("drv")
                            .Long("Id")
                            .Key("IdKey", {"+Id"})
                            .Blob());
    const TavFile& file = *read.file;
    // The driver name comes back in upper case. The file has no Name call, so its name is the
    // declared label, also in upper case.
    EXPECT_EQ(read.driver, "DRV");
    // 76 on a 32-bit build; wider pointers widen the record.
    EXPECT_EQ(Val(file.nSize), static_cast<int32_t>(sizeof(TavFile)));
    EXPECT_EQ(Text(file.szName), "CUST");
    EXPECT_EQ(Val(file.nNameLen), 4);
    EXPECT_EQ(Val(file.szDriverString), nullptr);
    EXPECT_EQ(Val(file.nDriverStringLen), 0);
    EXPECT_EQ(Val(file.szOwner), nullptr);
    EXPECT_EQ(Val(file.nOwnerLen), 0);
    EXPECT_EQ(Val(file.nRecLen), 4);
    EXPECT_NE(Val(file.pRecord), nullptr);
    // The stream's length counts the root itself: 14 bytes, 2 for the entry's type and flags, and
    // 7 for the label with its closing byte make 23.
    EXPECT_EQ(read.Stream(),
              ByteList().U8({0x16, 0x00}).I32({4, 1, 23}).U8({0x06, 0x02}).Text("CUS:ID").bytes());

    ASSERT_EQ(Val(file.nKeys), 1);
    const TavKey& key = *file.ppKeys[0];
    // A key without an external name has an empty text of length 0, whereas the file's missing
    // driver string and owner above are null.
    EXPECT_EQ(Text(key.szName), "");
    EXPECT_EQ(Val(key.nNameLen), 0);
    EXPECT_EQ(Text(key.szLabel), "CUS:IDKEY");
    EXPECT_EQ(Val(key.nLabelLen), 9);
    EXPECT_EQ(Val(key.nFlags), 0);
    ASSERT_EQ(Val(key.nComps), 1);
    EXPECT_EQ(key.pComps[0], 1);
    // The key points back to the file record that holds it.
    EXPECT_EQ(Val(key.pFile), read.file.get());
    ASSERT_EQ(read.registrar.keys.size(), 1u);
    EXPECT_EQ(read.registrar.keys[0].first, &key);
    EXPECT_EQ(read.registrar.keys[0].second, 1);

    EXPECT_EQ(Val(file.nMemos), 0);
    EXPECT_EQ(Val(file.ppMemos), nullptr);
    EXPECT_TRUE(read.registrar.memos.empty());
    EXPECT_EQ(Val(file.nAttr), 0);
    EXPECT_EQ(Val(file.hDrvFile), 0);
}

TEST(DescriptorReader, RecordWithPictureAndDateTimePair) {
    const ReadFile read(FileDeclaration("F")
                            .Prefix("CUS")
                            .Long("ID")
                            .String("NAME", 20)
                            .Picture("PICT")
                            .DateTime("STAMP")
                            .Blob());
    // The pair is written as an 8-byte string entry followed by a group with a date and a time
    // entry over the same bytes. The root therefore counts 6 entries, but the record is only 4 +
    // 20 + 8 = 32 bytes long. The group's own length is 31 + 17 + 17 = 65. In the NAME entry the
    // picture text comes before the label.
    const Bytes expected = ByteList()
                               .U8({0x16, 0x00})
                               .I32({32, 6, 118})
                               .U8({0x06, 0x02})
                               .Text("CUS:ID")
                               .U8({0x12, 0x06, 0x14})
                               .Text("PICT")
                               .Text("CUS:NAME")
                               .U8({0x12, 0x02, 0x08})
                               .Text("CUS:STAMP")
                               .U8({0x16, 0x0A})
                               .I32({8, 2, 65})
                               .Text("CUS:STAMP_GROUP")
                               .U8({0x88})
                               .U8({0x04, 0x02})
                               .Text("CUS:STAMP_DATE")
                               .U8({0x05, 0x02})
                               .Text("CUS:STAMP_TIME")
                               .bytes();
    ASSERT_EQ(expected.size(), 118u);
    EXPECT_EQ(Val(read.file->nRecLen), 32);
    EXPECT_EQ(read.Stream(), expected);
}

TEST(DescriptorReader, DateTimePairWithADimension) {
    const ReadFile read(FileDeclaration("F").DateTime("T").Dim({2}).Blob());
    // The dimension is repeated on the string entry and on the group, but not on the date and time
    // inside. The group's size stays that of one element, 8, and its length is 25 for its own
    // entry plus 9 for each member, 43 in all.
    const Bytes expected = ByteList()
                               .U8({0x12, 0x12, 0x08})
                               .Text("T")
                               .U8({0x01, 0x02})
                               .U8({0x16, 0x1A})
                               .I32({8, 2, (14 + 8 + 3) + 9 + 9})
                               .Text("T_GROUP")
                               .U8({0x90, 0x01, 0x02})
                               .U8({0x04, 0x02})
                               .Text("T_DATE")
                               .U8({0x05, 0x02})
                               .Text("T_TIME")
                               .bytes();
    EXPECT_EQ(MemberEntries(read), expected);
    // The root holds the full size, 2 elements of 8 bytes.
    EXPECT_EQ(RootWord(read, 0), 16);
    EXPECT_EQ(RootWord(read, 1), 4);
}

TEST(DescriptorReader, DateTimePairWithoutLabelCarriesNoSuffix) {
    const ReadFile read(FileDeclaration("F").DateTime("").Blob());
    // Without a label there is nothing to attach _GROUP, _DATE or _TIME to, so the entries carry
    // no text at all and their flags lack the 0x02 seen on labelled ones. The group is 14 + 1 + 2
    // + 2 = 19 bytes long.
    const Bytes expected = ByteList()
                               .U8({0x12, 0x00, 0x08})
                               .U8({0x16, 0x08})
                               .I32({8, 2, 19})
                               .U8({0x88, 0x04, 0x00, 0x05, 0x00})
                               .bytes();
    EXPECT_EQ(MemberEntries(read), expected);
}

TEST(DescriptorReader, DimensionsMultiplyTheSize) {
    const ReadFile read(FileDeclaration("F").Long("L").Dim({3, 4}).Blob());
    // After the label comes the number of dimensions and then each of them. 0x12 is the label flag
    // 0x02 together with 0x10 for dimensions.
    EXPECT_EQ(MemberEntries(read),
              ByteList().U8({0x06, 0x12}).Text("L").U8({0x02, 0x03, 0x04}).bytes());
    EXPECT_EQ(Val(read.file->nRecLen), 48);
}

TEST(DescriptorReader, GroupWithDimensions) {
    const ReadFile read(
        FileDeclaration("F").Group("G").Dim({5}).Long("A").String("S", 10).End().Blob());
    const std::vector<StreamEntry> entries = WalkStream(read.Stream());
    // The root, G, A and S: the walk lists nested entries in one flat sequence, so G is at index
    // 1.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].type, 22);
    EXPECT_EQ(entries[1].flags, 0x12);
    // One element takes 4 + 10 = 14 bytes. The five elements appear only in the root's size, 70.
    EXPECT_EQ(entries[1].nSize, 14);
    EXPECT_EQ(entries[1].nCount, 2);
    // nNext is measured from the start of the group's own entry. G is the last item, so it reaches
    // the end of the stream.
    EXPECT_EQ(entries[1].nNext, static_cast<int32_t>(read.Stream().size() - entries[1].at));
    EXPECT_EQ(RootWord(read, 0), 70);
    // The root counts members at every depth, G with A and S, while G itself counts just its two.
    EXPECT_EQ(RootWord(read, 1), 3);
    EXPECT_EQ(Val(read.file->nRecLen), 70);
}

TEST(DescriptorReader, EntryShapesByType) {
    struct Case {
        const char* what;
        FileDeclaration declaration;
        Bytes entry;
        int32_t size;
    };
    // Each chain returns a reference to its temporary, so std::move takes the declaration over
    // before the temporary is gone. A length of 5 fits in one byte; 300, or 0x12C, is written as
    // 0x21 0x2C, and 10000, or 0x2710, as 0x40 0x27 0x10. Decimals carry their byte count and then
    // their places: 11 digits give 6 and 2. The last two rows describe fields that add nothing to
    // the record length.
    Case cases[] = {
        {"byte", std::move(FileDeclaration("F").Byte("X")), ByteList().U8({1, 2}).Text("X").bytes(),
         1},
        {"sbyte as byte", std::move(FileDeclaration("F").SByte("X")),
         ByteList().U8({1, 2}).Text("X").bytes(), 1},
        {"short", std::move(FileDeclaration("F").Short("X")),
         ByteList().U8({2, 2}).Text("X").bytes(), 2},
        {"real", std::move(FileDeclaration("F").Real("X")), ByteList().U8({9, 2}).Text("X").bytes(),
         8},
        {"bfloat4", std::move(FileDeclaration("F").BFloat4("X")),
         ByteList().U8({13, 2}).Text("X").bytes(), 4},
        {"decimal", std::move(FileDeclaration("F").Decimal("X", 11, 2)),
         ByteList().U8({10, 2, 6, 2}).Text("X").bytes(), 6},
        {"pdecimal", std::move(FileDeclaration("F").PDecimal("X", 5, 0)),
         ByteList().U8({11, 2, 3, 0}).Text("X").bytes(), 3},
        {"string of 300", std::move(FileDeclaration("F").String("X", 300)),
         ByteList().U8({18, 2, 0x21, 0x2C}).Text("X").bytes(), 300},
        {"cstring of 10000", std::move(FileDeclaration("F").CString("X", 10000)),
         ByteList().U8({19, 2, 0x40, 0x27, 0x10}).Text("X").bytes(), 10000},
        {"empty picture sets no flag", std::move(FileDeclaration("F").PString("X", 5).Picture("")),
         ByteList().U8({20, 2, 5}).Text("X").bytes(), 5},
        {"astring: no length, no picture, no bytes",
         std::move(FileDeclaration("F").AString("X", 10).Picture("@s10")),
         ByteList().U8({43, 2}).Text("X").bytes(), 0},
        {"undescribed keeps label, name, dims",
         std::move(FileDeclaration("F")
                       .Field(TavorenCompilerFile::FieldType::ANY, "X")
                       .ExternalName("n")
                       .Dim({2})),
         ByteList().U8({0, 0x13}).Text("X").Text("n").U8({1, 2}).bytes(), 0},
    };
    for (const Case& c : cases) {
        const ReadFile read(c.declaration.Blob());
        EXPECT_EQ(MemberEntries(read), c.entry) << c.what;
        EXPECT_EQ(Val(read.file->nRecLen), c.size) << c.what;
    }
}

TEST(DescriptorReader, FileTextsAndAttributes) {
    const ReadFile read(FileDeclaration("F")
                            .Name("Data.Dat")
                            .DriverString("/busy=5")
                            .Owner("")
                            .Create()
                            .Thread()
                            .Blob());
    // No Driver call gives an empty name, not an error.
    EXPECT_EQ(read.driver, "");
    // A name set explicitly keeps its case, unlike the default taken from the label.
    EXPECT_EQ(Text(read.file->szName), "Data.Dat");
    EXPECT_EQ(Val(read.file->nNameLen), 8);
    EXPECT_EQ(Text(read.file->szDriverString), "/busy=5");
    EXPECT_EQ(Val(read.file->nDriverStringLen), 7);
    // An empty OWNER is present but sets no attribute.
    ASSERT_NE(Val(read.file->szOwner), nullptr);
    EXPECT_EQ(Text(read.file->szOwner), "");
    EXPECT_EQ(Val(read.file->nOwnerLen), 0);
    // Create contributes 4 and Thread 16.
    EXPECT_EQ(Val(read.file->nAttr), 4 | 16);
}

TEST(DescriptorReader, NoKeysNoMemos) {
    // Asking for the collections without declaring any key or memo must look the same as not
    // asking: count 0 and a null array. Code that walks the arrays must go by the counts.
    const ReadFile read(
        FileDeclaration("F").Long("A").WithKeyCollection().WithMemoCollection().Blob());
    EXPECT_EQ(Val(read.file->nKeys), 0);
    EXPECT_EQ(Val(read.file->ppKeys), nullptr);
    EXPECT_EQ(Val(read.file->nMemos), 0);
    EXPECT_EQ(Val(read.file->ppMemos), nullptr);
    EXPECT_TRUE(read.registrar.keys.empty());
    EXPECT_TRUE(read.registrar.memos.empty());
}

TEST(DescriptorReader, KeysAndMemosAreRegisteredInDeclarationOrder) {
    const ReadFile read(FileDeclaration("F")
                            .Prefix("p")
                            .Long("A")
                            .String("B", 4)
                            .Key("KA", {"+A"})
                            .Primary()
                            .Index("KB", {"-B", "+A"})
                            .NoCase()
                            .ExternalName("kb_idx")
                            .Memo("Notes", 200)
                            .Blob("Picture")
                            .Binary()
                            .Memo("Free")
                            .Blob());
    ASSERT_EQ(Val(read.file->nKeys), 2);
    ASSERT_EQ(read.registrar.keys.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        // The registrar must receive the very pointer stored in the array, not a copy, together
        // with its 1-based number.
        EXPECT_EQ(read.registrar.keys[i].first, read.file->ppKeys[i]);
        EXPECT_EQ(read.registrar.keys[i].second, i + 1);
    }
    const TavKey& kb = *read.file->ppKeys[1];
    // The external name keeps its case and goes into szName, while the label gets the prefix and
    // upper case.
    EXPECT_EQ(Text(kb.szName), "kb_idx");
    EXPECT_EQ(Val(kb.nNameLen), 6);
    EXPECT_EQ(Text(kb.szLabel), "P:KB");
    EXPECT_EQ(Val(kb.nFlags), 0x4005);
    ASSERT_EQ(Val(kb.nComps), 2);
    // The sign gives the direction and the value the field: B is field 2, descending.
    EXPECT_EQ(kb.pComps[0], -2);
    EXPECT_EQ(kb.pComps[1], 1);

    ASSERT_EQ(Val(read.file->nMemos), 3);
    ASSERT_EQ(read.registrar.memos.size(), 3u);
    struct Expected {
        const char* label;
        int flags;
        int32_t length;
    };
    // Only Notes states a size. The binary blob and the memo without a size have length 0.
    const Expected memos[] = {{"P:NOTES", 1, 200}, {"P:PICTURE", 7, 0}, {"P:FREE", 1, 0}};
    for (int i = 0; i < 3; ++i) {
        const TavMemo& memo = *read.file->ppMemos[i];
        EXPECT_EQ(read.registrar.memos[i].first, &memo);
        EXPECT_EQ(read.registrar.memos[i].second, i + 1);
        EXPECT_EQ(Text(memo.szLabel), memos[i].label);
        EXPECT_EQ(Text(memo.szName), "");
        EXPECT_EQ(Val(memo.nFlags), memos[i].flags);
        EXPECT_EQ(Val(memo.nLength), memos[i].length);
        // A buffer exists exactly when the length is not 0.
        EXPECT_EQ(memo.pData == nullptr, memos[i].length == 0) << memos[i].label;
    }
}

TEST(DescriptorReader, KeyWithoutComponentsHasNone) {
    const ReadFile read(FileDeclaration("F").Long("A").Key("Dyn").Blob());
    EXPECT_EQ(Val(read.file->ppKeys[0]->nComps), 0);
    // No components means a null pointer, not an empty array.
    EXPECT_EQ(Val(read.file->ppKeys[0]->pComps), nullptr);
}

TEST(DescriptorReader, LargeRecordGetsAStreamOfExactlyItsLength) {
    // Far beyond the 64000 bytes a fixed stream buffer would hold.
    FileDeclaration file("Big");
    file.Prefix("BIG");
    // Each label has at least 45 characters with its prefix, so 3000 of them alone take more than
    // 135000 bytes.
    const std::string pad(40, 'X');
    for (int i = 0; i < 3000; ++i) {
        file.String(pad + std::to_string(i), 100);
    }
    const ReadFile read(file.Blob());
    const Bytes stream = read.Stream();
    EXPECT_GT(stream.size(), 64000u);
    // 3000 strings of 100 bytes each.
    EXPECT_EQ(Val(read.file->nRecLen), 300000);
    EXPECT_EQ(RootWord(read, 1), 3000);
    const std::vector<StreamEntry> entries = WalkStream(stream);
    ASSERT_EQ(entries.size(), 3001u);
    // The last entry must end exactly where the stream does, so nothing is cut off or left over.
    // Checking its label as well shows that the walk stayed in step through all 3001 entries, the
    // root included.
    EXPECT_EQ(entries.back().end, stream.size());
    EXPECT_EQ(entries.back().label, "BIG:" + pad + "2999");
}

TEST(DescriptorReader, StreamNumberingMatchesTheDeclarationNumbers) {
    FileDeclaration file("F");
    // The numbers are A 1, G 2, D 3, H 4, S 5, N 6, E 7 and Z 8. Each pair has several entries in
    // the stream but must use up one number, even with a dimension or inside a group; otherwise
    // every later field would shift.
    file.Long("A")
        .Group("G")
        .DateTime("D")
        .Dim({3})
        .Group("H")
        .String("S", 2)
        .End()
        .Decimal("N", 5, 1)
        .End()
        .DateTime("E")
        .Long("Z");
    const ReadFile read(file.Blob());
    const std::vector<std::string> labels = NumberedLabels(read.Stream());
    ASSERT_EQ(static_cast<int32_t>(labels.size()), file.FieldCount());
    for (const char* label : {"A", "G", "D", "H", "S", "N", "E", "Z"}) {
        const int32_t number = file.FieldNumber(label);
        // Stops the test before a number below 1 could wrap around in the unsigned index.
        ASSERT_GE(number, 1);
        EXPECT_EQ(labels[static_cast<std::size_t>(number - 1)], label) << label;
    }
}

}  // namespace
