/*
 * Tests what lies beneath a file's statements: finding keys and memos by number, storing and
 * emptying memos, sending the texts of a closed file, matching driver names and owning native
 * memory. Most tests build a ProbeFile, make a call and look at the requests the fake engine
 * recorded or at the native records behind the file. The memory tests compare native allocations
 * with frees around an inner scope, so the file under test has to be destroyed before the count is
 * read. Two small file classes without a record cover a descriptor that comes late and one built
 * from raw bytes.
 */
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FilesTestSupport.h"
#include "descriptors/DescriptorRelease.h"
#include "platform/NativeHeap.h"

namespace FilesTest {
namespace {

using Tavoren::CFile;
using Tavoren::CKey;
using Tavoren::TavString;
namespace NativeHeap = Tavoren::NativeHeap;

// The first reading is taken when the object is made, so declare it before whatever it measures.
// Five allocations and five frees since then give 0; a positive result is the number of blocks
// still held.
struct HeapDelta {
    NativeHeap::Counters before = NativeHeap::Read();
    std::int64_t Outstanding() const {
        const NativeHeap::Counters now = NativeHeap::Read();
        // Both differences are made signed before they are subtracted, so more frees than
        // allocations give a negative number.
        return static_cast<std::int64_t>(now.allocations - before.allocations) -
               static_cast<std::int64_t>(now.frees - before.frees);
    }
};

// Reads by length and not up to a NUL, so the padding blanks take part in the comparison.
std::string MemoData(const TavMemo* memo) {
    return {reinterpret_cast<const char*>(Field(memo->pData)),
            static_cast<std::size_t>(Field(memo->nLength))};
}

// File classes without a record: one made with the default constructor
// (its descriptor comes later), one from any blob.
class LateFile : public CFile {
public:
    // Without a record there is nothing to move to or from the group buffer.
    void __TAV_Store(Tavoren::CGroupBuffer&) override {}
    void __TAV_Retrieve(Tavoren::CGroupBuffer&) override {}
    Tavoren::CGroup* __TAV_GetRecord() override { return nullptr; }
};

class BlobFile : public CFile {
public:
    // When CFile's constructor throws on a bad blob, no BlobFile exists and its destructor does
    // not run, so whatever was allocated by then has to be released on the way out.
    explicit BlobFile(const std::vector<std::uint8_t>& blob)
        : CFile(blob, nullptr, nullptr, nullptr) {}
    void __TAV_Store(Tavoren::CGroupBuffer&) override {}
    void __TAV_Retrieve(Tavoren::CGroupBuffer&) override {}
    Tavoren::CGroup* __TAV_GetRecord() override { return nullptr; }
};

using CFileCoreTest = FileTest;

TEST_F(CFileCoreTest, ConstructionFilesKeysAndMemosUnderTheirNumbers) {
    ProbeFile file;
    EXPECT_EQ(std::string(file.DriverName()), "MEMORY");
    EXPECT_EQ(file.Status(), 0);
    // Numbers given to GetKey and GetMemo start at 1, while KeyRecord and MemoRecord count from 0,
    // so key 2 belongs to KeyRecord(1).
    EXPECT_EQ(file.GetKey(1), &file.IdKey);
    EXPECT_EQ(file.GetKey(2), &file.NameKey);
    EXPECT_EQ(file.GetTavKey(&file.IdKey), file.KeyRecord(0));
    EXPECT_EQ(file.GetTavKey(&file.NameKey), file.KeyRecord(1));
    EXPECT_EQ(file.GetMemo(1), &file.Notes);
    EXPECT_EQ(file.GetMemo(2), &file.Photo);
    EXPECT_EQ(file.GetTavMemo(2), file.MemoRecord(1));
    EXPECT_EQ(Field(file.GetTavFile()->nRecLen), TavorenTest::CustomerRecord::kSize);
}

TEST_F(CFileCoreTest, KeyObjectsAreFoundByNumberWhetherTheyRegisteredOrNot) {
    ProbeFile file;
    ProbeFile other;
    // The third key (the run-time index) has no key object.
    EXPECT_EQ(file.GetKey(3), nullptr);
    EXPECT_EQ(file.GetTavKey(nullptr), nullptr);
    // other's key registered with other, yet names this file's key 1.
    EXPECT_EQ(file.GetTavKey(&other.IdKey), file.KeyRecord(0));
    // Looking up the other file's key must not have displaced this file's own.
    EXPECT_EQ(file.GetKey(1), &file.IdKey);

    // The file has no key record numbered 9, so this object stays unregistered and has no native
    // key.
    CKey stranger(9, file);
    EXPECT_EQ(file.GetKey(9), nullptr);
    EXPECT_EQ(file.GetTavKey(&stranger), nullptr);
}

TEST_F(CFileCoreTest, MemoFlagsAndSizesComeFromTheirRecords) {
    ProbeFile file;
    struct Case {
        std::int32_t n;
        bool binary;
        bool blob;
        std::int32_t size;
    };
    // Memo 1 is Notes and memo 2 is Photo. Numbers 99 and 0 lie beyond either end of the file's
    // memos and must give false and size 0.
    const Case cases[] = {
        {1, false, false, 10}, {2, true, true, 0}, {99, false, false, 0}, {0, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(file.IsBinary(c.n), c.binary);
        EXPECT_EQ(file.IsBlob(c.n), c.blob);
        EXPECT_EQ(file.GetMemoSize(c.n), c.size);
    }
    EXPECT_FALSE(file.Notes.IsBinary());
    EXPECT_TRUE(file.Photo.IsBinary());
}

TEST_F(CFileCoreTest, AMemoIsStoredBlankPaddedAndCutToItsSize) {
    ProbeFile file;
    OpenFile(file);
    const TavMemo* notes = file.MemoRecord(0);
    struct Case {
        const char* content;
        const char* stored;
    };
    // The memo holds 10 bytes: "abc" gains seven blanks, the 15 characters lose their last five,
    // and an empty text becomes ten blanks.
    const Case cases[] = {
        {"abc", "abc       "}, {"0123456789ABCDE", "0123456789"}, {"", "          "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        file.Notes.AssignString(std::string_view(c.content));
        file.Add();
        EXPECT_EQ(MemoData(notes), c.stored);
    }
}

TEST_F(CFileCoreTest, ARecordReadGivesTheMemoItsWholeBufferAndLeavesTheBlobAlone) {
    ProbeFile file;
    OpenFile(file);
    file.Photo.AssignString(std::string_view("xyz"));
    const TavMemo* notes = file.MemoRecord(0);
    // The test fills the memo's native buffer itself, as an engine read would; the answer's record
    // kind then makes the file copy it into Notes. The trailing blanks stay, since a read trims
    // nothing.
    std::memcpy(Field(notes->pData), "ab        ", 10);
    FakeEngine::AnswerOp(TAV_OP_REGET, Success(TAV_KIND_RECORD));

    file.Reget(TavString("P"));

    EXPECT_EQ(file.Notes.ToString(), "ab        ");
    EXPECT_EQ(file.Photo.ToString(), "xyz");
}

TEST_F(CFileCoreTest, MemosAreEmptiedAroundOpenShareCloseAndClearWhateverTheOutcome) {
    struct Case {
        const char* call;
        std::int32_t nOp;
        std::function<void(ProbeFile&)> run;
    };
    const Case cases[] = {
        {"Open", TAV_OP_OPEN, [](ProbeFile& f) { f.Open(0x42); }},
        {"Share", TAV_OP_SHARE, [](ProbeFile& f) { f.Share(0x42); }},
        {"Close", TAV_OP_CLOSE, [](ProbeFile& f) { f.Close(); }},
        {"Clear", TAV_OP_CLEAR, [](ProbeFile& f) { f.Clear(); }},
    };
    for (const Case& c : cases) {
        // The failing round shows that the memos are emptied even when the engine refuses the
        // operation.
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(std::string(c.call) + (fails ? " failing" : " succeeding"));
            // Drops the answer scripted for the round before, which would otherwise decide this
            // one.
            FakeEngine::Reset();
            ProbeFile file;
            file.Notes.AssignString(std::string_view("note"));
            file.Photo.AssignString(std::string_view("slice"));
            if (fails) FakeEngine::AnswerOp(c.nOp, FakeAnswer::Failure(5, 33));
            c.run(file);
            EXPECT_EQ(file.Notes.Length(), 0);
            EXPECT_EQ(file.Photo.Length(), 0);
            EXPECT_EQ(FakeEngine::LastRequest().nOp, c.nOp);
        }
    }
}

// Any of the texts may be absent or empty; those are not sent.
TEST_F(CFileCoreTest, AClosedFileSendsItsPresentTextsBeforeEveryRequest) {
    struct Case {
        const char* what;
        std::optional<TavString> name, owner, driverString;
        // Property number and value of each text, in the order the requests must go out.
        std::vector<std::pair<std::int32_t, std::string>> sent;
    };
    const Case cases[] = {
        {"all three",
         TavString("cust.dat"),
         TavString("secret"),
         TavString("/TURBO"),
         {{TAV_PROP_NAME, "cust.dat"},
          {TAV_PROP_OWNER, "secret"},
          {TAV_PROP_DRIVER_STRING, "/TURBO"}}},
        {"name only, others empty",
         TavString("cust.dat"),
         TavString(""),
         TavString(),
         {{TAV_PROP_NAME, "cust.dat"}}},
        {"owner only",
         std::nullopt,
         TavString("secret"),
         std::nullopt,
         {{TAV_PROP_OWNER, "secret"}}},
        {"none", std::nullopt, std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEngine::Reset();
        // An absent text becomes a null pointer. The file reads the others through these pointers
        // at each request, so the strings must outlive it.
        ProbeFile file(c.name ? &*c.name : nullptr, c.owner ? &*c.owner : nullptr,
                       c.driverString ? &*c.driverString : nullptr);
        // The second round shows that the texts go out again as long as the file is closed, not
        // just once.
        for (int round = 0; round < 2; ++round) {
            Mark();
            file.Records();
            const std::vector<FakeRequest> requests = Since();
            // Must hold before the loop below indexes the requests.
            ASSERT_EQ(requests.size(), c.sent.size() + 1);
            for (std::size_t i = 0; i < c.sent.size(); ++i) {
                ExpectedBlock e;
                e.nOp = TAV_OP_SET_FILE_PROPERTY;
                // Slot 1 carries the property number as decimal text and slot 2 its value.
                e.slots[0] = std::to_string(c.sent[i].first);
                e.slots[1] = c.sent[i].second;
                ExpectBlock(requests[i], file, e);
            }
            EXPECT_EQ(requests.back().nOp, TAV_OP_RECORDS);
        }
    }
}

// Without its OWNER a request would work on a table of another database:
// a text the engine refuses stops the request, and the refusal is its outcome.
TEST_F(CFileCoreTest, ARefusedTextStopsTheRequestItBelongsTo) {
    TavString name("cust.dat"), owner("orders.db");
    ProbeFile file(&name, &owner, nullptr);
    // This refuses any property request, so a file that went on to OWNER after NAME would show two
    // requests instead of one.
    FakeEngine::AnswerOp(TAV_OP_SET_FILE_PROPERTY, FakeAnswer::Failure(5, 402));
    Mark();
    file.Create();
    std::vector<FakeRequest> requests = Since();
    ASSERT_EQ(requests.size(), 1u) << "nothing after the refused NAME";
    EXPECT_EQ(requests[0].nOp, TAV_OP_SET_FILE_PROPERTY);
    EXPECT_EQ(Tavoren::ErrData::CurrentErrorCode(), 402);

    // The next request sends its texts again.
    FakeEngine::Reset();
    Mark();
    file.Create();
    requests = Since();
    // NAME, OWNER and then the Create itself.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests.back().nOp, TAV_OP_CREATE);
    EXPECT_EQ(Tavoren::ErrData::CurrentErrorCode(), 0);
}

// The file keeps pointers to the caller's texts, not copies, so a change made after construction
// shows in the next request.
TEST_F(CFileCoreTest, TheTextsAreReadAsTheyStandAtEachRequest) {
    TavString name("first.dat");
    ProbeFile file(&name, nullptr, nullptr);
    file.Create();
    EXPECT_EQ(FakeEngine::Requests().front().slots[1].contents, "first.dat");
    name.AssignString(std::string_view("second.dat"));
    Mark();
    file.Create();
    EXPECT_EQ(Since().front().slots[1].contents, "second.dat");
}

TEST_F(CFileCoreTest, AnOpenFileSendsNoTexts) {
    ProbeFile file;
    OpenFile(file);
    Mark();
    file.Next();
    file.Records();
    const std::vector<FakeRequest> requests = Since();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].nOp, TAV_OP_NEXT);
    EXPECT_EQ(requests[1].nOp, TAV_OP_RECORDS);
}

// Case and the blanks and tabs around a name do not count, as in the engine.
TEST_F(CFileCoreTest, DriverNamesAreMatchedWithoutRegardToCase) {
    struct Case {
        const char* name;
        bool valid;
    };
    // Only blanks and tabs at the ends are dropped, so a trailing newline or a blank inside the
    // name makes it invalid. "MEMOR" shows that a prefix is not enough.
    const Case cases[] = {{"MEMORY", true},     {"sqlite", true},   {"PostgreSQL", true},
                          {"ascii", true},      {"Basic", true},    {"firebird", true},
                          {"", false},          {"ORACLE", false},  {"SQLITE ", true},
                          {" \tmemory ", true}, {"   ", false},     {"MEMOR", false},
                          {"SQL ITE", false},   {"SQLITE\n", false}};
    for (const Case& c : cases) EXPECT_EQ(CFile::IsValidDriverName(c.name), c.valid) << c.name;
}

TEST_F(CFileCoreTest, InitRTLStartsTheEngineWithABareBlock) {
    CFile::InitRTL();
    const FakeRequest r = FakeEngine::LastRequest();
    EXPECT_EQ(r.nOp, TAV_OP_START);
    EXPECT_EQ(r.cb, nullptr);
    TavData zero;
    // The comparison below covers the raw bytes of the whole block, padding included, so the
    // expected block is zeroed by memset and any field set besides nOp would show.
    std::memset(&zero, 0, sizeof zero);
    zero.nOp = TAV_OP_START;
    EXPECT_EQ(std::memcmp(r.raw.data(), &zero, sizeof zero), 0);
}

TEST_F(CFileCoreTest, DestructionReleasesEveryNativeBlockTheFileHeld) {
    const HeapDelta heap;
    {
        // The inner scope destroys the file before the count is read.
        ProbeFile file;
        file.Notes.AssignString(std::string_view("abc"));
    }
    EXPECT_EQ(heap.Outstanding(), 0);
}

TEST_F(CFileCoreTest, AMalformedBlobThrowsAndLeavesNothingBehind) {
    const std::vector<std::uint8_t>& blob = TavorenTest::CustomerFile::Descriptor();
    // Nothing at all, ten bytes, half, and one byte short: even the last cut has to be refused.
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{10}, blob.size() / 2, blob.size() - 1}) {
        SCOPED_TRACE(length);
        const std::vector<std::uint8_t> cut(blob.begin(),
                                            blob.begin() + static_cast<std::ptrdiff_t>(length));
        const HeapDelta heap;
        EXPECT_THROW(BlobFile file(cut), std::invalid_argument);
        EXPECT_EQ(heap.Outstanding(), 0);
    }
}

TEST_F(CFileCoreTest, SetupFileTakesACopyOfAnotherDescriptor) {
    ProbeFile source;
    // Made after source, so that source's own blocks do not count.
    const HeapDelta heap;
    {
        LateFile file;
        EXPECT_EQ(file.GetTavFile(), nullptr);
        file.SetupFile(source.GetTavFile(), "SQLITE", 4);
        const TavFile* copy = file.GetTavFile();
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, source.GetTavFile());
        EXPECT_EQ(Field(copy->nRecLen), Field(source.GetTavFile()->nRecLen));
        // The copy has a record buffer of its own, so the two files do not write into each other's
        // record.
        EXPECT_NE(Field(copy->pRecord), Field(source.GetTavFile()->pRecord));
        // Made after SetupFile, when there is a descriptor with a key 2 to register under.
        CKey key(2, file);
        EXPECT_EQ(file.GetKey(2), &key);
        EXPECT_EQ(file.GetMemoSize(1), 10);

        file.Open(0x42);
        const FakeRequest r = FakeEngine::LastRequest();
        EXPECT_EQ(r.driver, "SQLITE");
        EXPECT_EQ(r.pFile, copy);

        // A second descriptor replaces the first, which is released.
        file.SetupFile(source.GetTavFile(), "MEMORY", 4);
        // Registrations belong to the old descriptor: the key object still exists here, but the
        // file no longer finds it.
        EXPECT_EQ(file.GetKey(2), nullptr);
    }
    EXPECT_EQ(heap.Outstanding(), 0);
}

}  // namespace
}  // namespace FilesTest
