// The reader's copy path and CopyStr.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "DescriptorTestSupport.h"
#include "descriptors/FileDeclaration.h"

namespace {

using namespace DescriptorTest;
using Tavoren::DescriptorReader;
using TavorenCompilerFile::FileDeclaration;

// Copies a finished TavFile into a second, independent tree and compares the two. ReadFile
// supplies the source, and CopiedFile runs NewTavFile on it and keeps the results: the owned tree,
// the driver name, and the keys and memos the registrar was told about. The tests require equal
// contents at different addresses, and use HeapBalance to show that releasing the tree, or failing
// halfway, leaves no block behind.
struct CopiedFile {
    RecordingRegistrar registrar;
    Tavoren::TavFileTreePtr file;
    std::string driver;

    CopiedFile(const TavFile& source, const char* driverName) {
        // The reader lives only for this constructor. What it registered and allocated stays
        // reachable through the members, and the tree is destroyed before the registrar because
        // members go in reverse order.
        DescriptorReader reader(registrar);
        file.reset(reader.NewTavFile(source, driverName, 0, driver));
    }
};

TEST(CopyStr, BlanksTrailingSpacesButKeepsTheFirstByte) {
    struct Case {
        std::string text;
        Bytes copy;
    };
    // Trailing blanks become zero bytes instead of shortening the block: 12 characters always give
    // 13 bytes. Leading and inner blanks stay, and a text of blanks alone keeps its first one.
    const Case cases[] = {
        {"   ", {' ', 0, 0, 0}},
        {"AB ", {'A', 'B', 0, 0}},
        {" A ", {' ', 'A', 0, 0}},
        {"A", {'A', 0}},
        {"A B", {'A', ' ', 'B', 0}},
        {"DATA.DAT    ", {'D', 'A', 'T', 'A', '.', 'D', 'A', 'T', 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        HeapBalance heap;
        char* copy = DescriptorReader::CopyStr(c.text.data(), static_cast<int32_t>(c.text.size()));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Bytes(copy, copy + c.copy.size()), c.copy) << '"' << c.text << '"';
        // The caller owns the copy and must return it to NativeHeap.
        Tavoren::NativeHeap::Free(copy);
        EXPECT_EQ(heap.Outstanding(), 0);
    }
    // Length 0 yields no block at all, not an empty string, even though the pointer is valid.
    EXPECT_EQ(DescriptorReader::CopyStr("abc", 0), nullptr);
}

TEST(DescriptorCopy, CopiesTextsStreamKeysAndMemosIntoFreshBlocks) {
    const ReadFile source(FileDeclaration("F")
                              .Name("DATA.DAT    ")
                              .DriverString("opts")
                              .Owner("")
                              .Create()
                              .Long("A")
                              .String("B", 10)
                              .Key("KA", {"+A"})
                              .Dup()
                              .Key("KB", {"-B", "+A"})
                              .Memo("Notes", 200)
                              .Blob("Raw")
                              .Binary()
                              .Blob());
    // These are set to nonzero values so that the zeros expected below prove the copy resets them.
    source.file->hDrvFile = 7;
    source.file->nDrvReserved1 = 8;
    const CopiedFile copy(*source.file, "SQLITE");
    const TavFile& file = *copy.file;

    EXPECT_EQ(copy.driver, "SQLITE");
    EXPECT_EQ(Val(file.nSize), static_cast<int32_t>(sizeof(TavFile)));
    EXPECT_EQ(Val(file.hDrvFile), 0);
    EXPECT_EQ(Val(file.nDrvReserved1), 0);
    ASSERT_NE(Val(file.szName), nullptr);
    // Comparing all 13 bytes shows the blanked tail, which a string comparison would miss after
    // the first zero. nNameLen still says 12, although the text now ends after 8 characters.
    EXPECT_EQ(Bytes(file.szName, file.szName + 13),
              (Bytes{'D', 'A', 'T', 'A', '.', 'D', 'A', 'T', 0, 0, 0, 0, 0}));
    EXPECT_EQ(Val(file.nNameLen), 12);
    EXPECT_STREQ(file.szDriverString, "opts");
    // A copied empty text is no text.
    EXPECT_EQ(Val(file.szOwner), nullptr);
    EXPECT_EQ(Val(file.nOwnerLen), 0);
    EXPECT_EQ(Val(file.nAttr), 4);

    // 4 bytes for A plus 10 for B.
    EXPECT_EQ(Val(file.nRecLen), 14);
    EXPECT_NE(Val(file.pRecord), nullptr);
    // The record buffer and the stream must be blocks of their own, or the two trees would both
    // release the same memory.
    EXPECT_NE(Val(file.pRecord), Val(source.file->pRecord));
    EXPECT_NE(Val(file.pTypeDesc), Val(source.file->pTypeDesc));
    const Bytes stream = source.Stream();
    EXPECT_EQ(Bytes(file.pTypeDesc, file.pTypeDesc + stream.size()), stream);

    ASSERT_EQ(Val(file.nKeys), 2);
    ASSERT_EQ(copy.registrar.keys.size(), 2u);
    // Each key must be a new block that is registered under its 1-based number and points to the
    // copied file, not to the source.
    for (int i = 0; i < 2; ++i) {
        const TavKey& key = *file.ppKeys[i];
        const TavKey& original = *source.file->ppKeys[i];
        EXPECT_NE(&key, &original);
        EXPECT_EQ(copy.registrar.keys[i].first, &key);
        EXPECT_EQ(copy.registrar.keys[i].second, i + 1);
        EXPECT_EQ(Val(key.pFile), copy.file.get());
        EXPECT_STREQ(key.szLabel, original.szLabel);
        EXPECT_EQ(Val(key.nLabelLen), Val(original.nLabelLen));
        // The original's empty name has length 0, so the copy has none.
        EXPECT_EQ(Val(key.szName), nullptr);
        EXPECT_EQ(Val(key.nFlags), Val(original.nFlags));
        ASSERT_EQ(Val(key.nComps), Val(original.nComps));
        EXPECT_NE(Val(key.pComps), Val(original.pComps));
        EXPECT_EQ(0, std::memcmp(key.pComps, original.pComps, key.nComps * sizeof(int32_t)));
    }

    ASSERT_EQ(Val(file.nMemos), 2);
    ASSERT_EQ(copy.registrar.memos.size(), 2u);
    const TavMemo& notes = *file.ppMemos[0];
    EXPECT_EQ(copy.registrar.memos[0].first, &notes);
    EXPECT_EQ(copy.registrar.memos[1].second, 2);
    EXPECT_EQ(Val(notes.nLength), 200);
    // A memo with a length gets its own buffer. Raw was declared without a size, so its data
    // pointer stays null.
    EXPECT_NE(Val(notes.pData), nullptr);
    EXPECT_NE(Val(notes.pData), Val(source.file->ppMemos[0]->pData));
    EXPECT_EQ(Val(notes.nFlags), 1);
    const TavMemo& raw = *file.ppMemos[1];
    EXPECT_EQ(Val(raw.pData), nullptr);
    EXPECT_EQ(Val(raw.nFlags), 7);
}

TEST(DescriptorCopy, EveryBlockIsReleasedWithTheTree) {
    // Declared outside the inner block, so the balance is read after both trees are gone. The
    // check for a positive count inside shows that allocations really are being counted.
    HeapBalance heap;
    {
        const ReadFile source(FileDeclaration("F").Long("A").Key("K", {1}).Memo("M", 20).Blob());
        const CopiedFile copy(*source.file, nullptr);
        EXPECT_EQ(copy.driver, "");
        EXPECT_GT(heap.Outstanding(), 0);
    }
    EXPECT_EQ(heap.Outstanding(), 0);
}

TEST(DescriptorCopy, AnUncopyableSourceThrowsAndLeavesNothing) {
    const ReadFile source(FileDeclaration("F").Name("N").Long("A").Key("K", {1}).Blob());
    struct Case {
        const char* what;
        void (*spoil)(TavFile&);
    };
    const Case cases[] = {
        {"negative name length", [](TavFile& f) { f.nNameLen = -1; }},
        {"length without text", [](TavFile& f) { f.nOwnerLen = 3; }},
        {"negative record length", [](TavFile& f) { f.nRecLen = -4; }},
        {"no stream", [](TavFile& f) { f.pTypeDesc = nullptr; }},
        {"keys without array", [](TavFile& f) { f.ppKeys = nullptr; }},
    };
    for (const Case& c : cases) {
        TavFile spoiled;
        // A flat copy: spoiled borrows the source's blocks and is never released, so each case can
        // damage one field without touching the source.
        std::memcpy(&spoiled, source.file.get(), sizeof spoiled);
        c.spoil(spoiled);
        // Starts after the source exists, so it counts only what the failed copy allocated.
        HeapBalance heap;
        RecordingRegistrar registrar;
        DescriptorReader reader(registrar);
        std::string driver = "unchanged";
        EXPECT_THROW(reader.NewTavFile(spoiled, "D", 0, driver), std::invalid_argument) << c.what;
        EXPECT_EQ(heap.Outstanding(), 0) << c.what;
        // A failed call must have no visible effect: no key is registered and the driver text
        // keeps its old value.
        EXPECT_TRUE(registrar.keys.empty()) << c.what;
        EXPECT_EQ(driver, "unchanged") << c.what;
    }
}

}  // namespace
