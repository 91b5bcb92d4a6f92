/*
 * Exercises the memo and blob fields of a file against a fake engine that records requests and
 * plays back scripted answers. A test scripts an answer, calls the field and compares the requests
 * seen since the last Mark with the block it expects. The bytes of a blob read arrive through a
 * callback registered in SetUp, which copies a thread-local string into the request's own block,
 * so Deliver has to come before the read it serves. Notes is the memo sliced in the program; Photo
 * is the blob whose slices go to the engine.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FilesTestSupport.h"
#include "bridge/LibraryErrors.h"
#include "bridge/TavorenDrv.h"

namespace FilesTest {
namespace {

using Tavoren::ErrData;
using Tavoren::TavString;
using Tavoren::Value;
using TavorenTest::FakeCallback;

std::vector<std::uint8_t> BytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// What the engine sends back for a blob read: the bytes it delivers. The
// test plays that part of the engine through a callback the fake engine
// calls on the request's own block.
thread_local std::string t_delivered;

// On entry nLen is the room offered, on return the count delivered, so it must be read before it
// is overwritten. A negative room counts as none. With room 10 and "abcd" waiting, n is 4.
void DeliverBlobBytes(TavData* p) {
    const std::int32_t room = p->aSlot[0].nLen;
    const std::size_t n = std::min(t_delivered.size(), static_cast<std::size_t>(std::max(room, 0)));
    std::memcpy(p->aSlot[0].pBuf, t_delivered.data(), n);
    p->aSlot[0].nLen = static_cast<std::int32_t>(n);
}

class BlobTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        TavData registration;
        std::memset(&registration, 0, sizeof registration);
        registration.nOp = TAV_OP_REGISTER_CALLBACK;
        TavorenDrv(&registration, &DeliverBlobBytes);
        OpenFile(file);
        // Marked last, so that Since leaves out the registration and the open.
        Mark();
    }

    // The next blob read delivers these bytes.
    static void Deliver(std::string bytes) {
        t_delivered = std::move(bytes);
        FakeCallback call;
        call.useRegistered = true;
        call.onRequestBlock = true;
        FakeAnswer answer;
        answer.callbacks.push_back(call);
        FakeEngine::AnswerNext(answer);
    }

    // A blob request: the file's block with the blob words written over it.
    void ExpectBlobRequest(const FakeRequest& r, std::int32_t nOp, std::int32_t begin,
                           std::int32_t end, std::optional<std::string> bytes) {
        ExpectedBlock e;
        e.nOp = nOp;
        // Photo is memo number 2 of the file, so this helper fits requests of that field alone.
        e.nParam1 = 2;
        e.nParam2 = begin;
        TavData expected = BlockOf(file, e);
        // The end position travels in slot 2's length word: a slice from 5 to 15 has nParam2 5 and
        // nLen 15.
        expected.aSlot[1].nLen = end;
        if (bytes) {
            const auto count = static_cast<std::int32_t>(bytes->size());
            expected.aSlot[0].nLen = count;
            expected.aSlot[0].nCap = count;
            // The payload's address cannot be known beforehand, so it is taken from the request;
            // the check below then makes sure it is not the file's own slot buffer.
            expected.aSlot[0].pBuf = const_cast<char*>(r.slots[0].pBuf);
            EXPECT_NE(r.slots[0].pBuf, file.SlotBuffer(0));
            EXPECT_EQ(r.slots[0].contents, *bytes);
        }
        EXPECT_EQ(r.nOp, nOp);
        EXPECT_EQ(DifferingOffsets(r, expected), std::vector<std::size_t>{});
    }

    ProbeFile file;
};

// Ranges are zero-based and leave out the end, so 2 to 5 of "abcdefgh" is "cde". A replacement may
// be shorter than its range.
TEST_F(BlobTest, AMemosSlicesAreTheStringsOwn) {
    file.Notes.AssignString(std::string_view("abcdefgh"));
    EXPECT_EQ(file.Notes.GetSlice(2, 5).ToString(), "cde");
    EXPECT_EQ(file.Notes.GetReferenceToSlice(0, 2).ToString(), "ab");
    file.Notes.ReplaceSlice(0, 3, std::string_view("XY"));
    EXPECT_EQ(file.Notes.ToString(), "XYdefgh");
    file.Notes.ReplaceSlice(0, 2, BytesOf("Z"));
    EXPECT_EQ(file.Notes.ToString(), "Zdefgh");
    EXPECT_TRUE(Since().empty());
}

// The buffer is end minus begin long and goes out zero-filled, hence the ten NUL bytes expected as
// the request's contents.
TEST_F(BlobTest, ABlobSliceIsReadFromTheEngine) {
    Deliver("0123456789");
    const TavString slice = file.Photo.GetSlice(5, 15);
    EXPECT_EQ(slice.ToString(), "0123456789");
    EXPECT_TRUE(slice.IsBinary());
    ASSERT_EQ(Since().size(), 1u);
    ExpectBlobRequest(Since()[0], TAV_OP_BLOB_READ, 5, 15, std::string(10, '\0'));
}

TEST_F(BlobTest, AShortReadGivesExactlyTheDeliveredBytes) {
    Deliver("abcd");
    EXPECT_EQ(file.Photo.GetReferenceToSlice(0, 10).ToString(), "abcd");
    Deliver("");
    EXPECT_EQ(file.Photo.GetSlice(0, 10).Length(), 0);
}

// Equal bounds still make a request, with an empty buffer; a begin beyond the end is answered
// without one.
TEST_F(BlobTest, EmptyAndReversedSlices) {
    EXPECT_EQ(file.Photo.GetSlice(5, 5).Length(), 0);
    ASSERT_EQ(Since().size(), 1u);
    ExpectBlobRequest(Since()[0], TAV_OP_BLOB_READ, 5, 5, std::string());

    Mark();
    EXPECT_EQ(file.Photo.GetSlice(5, 3).Length(), 0);
    EXPECT_TRUE(Since().empty());
}

TEST_F(BlobTest, AFailedReadIsEmptyAndRecorded) {
    FakeAnswer failure = FakeAnswer::Failure(5, 33, "read failed");
    // Bytes that a failing answer leaves in slot 1 must not come back as the slice.
    failure.slot1 = "stale bytes";
    FakeEngine::AnswerNext(failure);
    EXPECT_EQ(file.Photo.GetSlice(0, 20).Length(), 0);
    EXPECT_EQ(ErrData::CurrentErrorCode(), 33);

    // A failure with error code 0 would look like success to the program, so the internal error
    // code is recorded in its place.
    FakeEngine::AnswerNext(FakeAnswer::Failure(-1, 0));
    file.Photo.GetSlice(0, 4);
    EXPECT_EQ(ErrData::CurrentErrorCode(), Tavoren::LibraryErrors::kInternalError);
}

TEST_F(BlobTest, ASuccessfulBlobRequestLeavesTheErrorStateAlone) {
    ErrData::SetError(77, "earlier");
    Deliver("x");
    file.Photo.GetSlice(0, 1);
    file.Photo.ReplaceSlice(0, 1, std::string_view("y"));
    file.Photo.GetProp(TAV_PROP_BLOB_CONTENTS, 0);
    EXPECT_EQ(ErrData::CurrentErrorCode(), 77);
}

// The field ends up holding the bytes just sent, not a merge with what it held before: after
// "WXYZ", writing "abc" leaves "abc".
TEST_F(BlobTest, ReplacingABlobSliceWritesItAndKeepsIt) {
    file.Photo.ReplaceSlice(2, 6, BytesOf("WXYZ"));
    EXPECT_EQ(file.Photo.ToString(), "WXYZ");
    ASSERT_EQ(Since().size(), 1u);
    ExpectBlobRequest(Since()[0], TAV_OP_BLOB_WRITE, 2, 6, "WXYZ");

    Mark();
    file.Photo.ReplaceSlice(1, 4, std::string_view("abc"));
    EXPECT_EQ(file.Photo.ToString(), "abc");
    ASSERT_EQ(Since().size(), 1u);
    ExpectBlobRequest(Since()[0], TAV_OP_BLOB_WRITE, 1, 4, "abc");
}

// The end word still says 10, but the slot's length and capacity are 3, the number of bytes that
// exist.
TEST_F(BlobTest, TheBytesFormNeverSendsMoreThanItWasGiven) {
    file.Photo.ReplaceSlice(0, 10, BytesOf("abc"));
    ASSERT_EQ(Since().size(), 1u);
    ExpectBlobRequest(Since()[0], TAV_OP_BLOB_WRITE, 0, 10, "abc");
}

// Unlike a read, a write with equal bounds is not sent either, and the text already held stays.
TEST_F(BlobTest, AnEmptyOrReversedReplacementSendsNothing) {
    file.Photo.AssignString(std::string_view("kept"));
    file.Photo.ReplaceSlice(5, 5, BytesOf("ab"));
    file.Photo.ReplaceSlice(6, 5, BytesOf("ab"));
    file.Photo.ReplaceSlice(6, 5, std::string_view("ab"));
    EXPECT_TRUE(Since().empty());
    EXPECT_EQ(file.Photo.ToString(), "kept");
}

TEST_F(BlobTest, TheWholeContentsAreTheSizeThenOneRead) {
    // Answers are used in the order queued: the size request takes the 6, which becomes the end of
    // the read that follows.
    FakeEngine::AnswerNext(Success(0, 6));
    Deliver("abcdef");
    const Value contents = file.Photo.GetProp(TAV_PROP_BLOB_CONTENTS, 0);
    ASSERT_TRUE(contents.Is<TavString>());
    EXPECT_EQ(contents.Get<TavString>()->ToString(), "abcdef");
    EXPECT_TRUE(contents.Get<TavString>()->IsBinary());
    const std::vector<FakeRequest> requests = Since();
    ASSERT_EQ(requests.size(), 2u);
    ExpectBlobRequest(requests[0], TAV_OP_BLOB_SIZE, 0, file.SlotCapacity(1), std::nullopt);
    ExpectBlobRequest(requests[1], TAV_OP_BLOB_READ, 0, 6, std::string(6, '\0'));
}

TEST_F(BlobTest, AnEmptyBlobsContentsAreTheSizeRequestAlone) {
    // With no answer scripted the size comes back as 0, so no read follows.
    const Value contents = file.Photo.Item(TAV_PROP_BLOB_CONTENTS);
    ASSERT_TRUE(contents.Is<TavString>());
    EXPECT_EQ(contents.Get<TavString>()->Length(), 0);
    ASSERT_EQ(Since().size(), 1u);
    EXPECT_EQ(Since()[0].nOp, TAV_OP_BLOB_SIZE);
}

TEST_F(BlobTest, SettingTheWholeContentsTakesOnlyAText) {
    file.Photo.SetProp(TAV_PROP_BLOB_CONTENTS, 0, Value(std::int32_t{7}));
    file.Photo.SetItem(TAV_PROP_BLOB_CONTENTS, Value(TavString("AB")));
    EXPECT_TRUE(Since().empty());

    file.Photo.SetItem(TAV_PROP_BLOB_CONTENTS, Value("AB"));
    ASSERT_EQ(Since().size(), 1u);
    // Begin stays 0 and the end word keeps slot 2's offered room.
    ExpectBlobRequest(Since()[0], TAV_OP_BLOB_WRITE, 0, file.SlotCapacity(1), "AB");
    // The field stays empty here, whereas ReplaceSlice keeps what it wrote.
    EXPECT_EQ(file.Photo.Length(), 0);
}

TEST_F(BlobTest, OtherBlobPropertiesAreTheFilesBlobProperties) {
    FakeEngine::AnswerOp(TAV_OP_GET_BLOB_PROPERTY, FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "12"));
    const Value v = file.Notes.GetProp(31000, 4);
    ASSERT_TRUE(v.IsText());
    EXPECT_EQ(v.Text(), "12");
    EXPECT_EQ(FakeEngine::LastRequest().nParam2, 1);
    EXPECT_EQ(FakeEngine::LastRequest().nParam1, 4);

    file.Photo.SetProp(31000, 0, Value("on"));
    EXPECT_EQ(FakeEngine::LastRequest().nOp, TAV_OP_SET_BLOB_PROPERTY);
    EXPECT_EQ(FakeEngine::LastRequest().nParam2, 2);
    EXPECT_EQ(FakeEngine::LastRequest().slots[1].contents, "on");
}

TEST_F(BlobTest, AMemoNumberTheFileLacksMakesAnUnregisteredMemo) {
    // No record means size 0, yet that size does not cut the assigned text, and slices still work.
    Tavoren::CMemo lost(7, file);
    EXPECT_EQ(file.GetMemo(7), nullptr);
    EXPECT_EQ(lost.Size(), 0);
    EXPECT_FALSE(lost.IsBlob());
    lost.AssignString(std::string_view("abc"));
    EXPECT_EQ(lost.GetSlice(0, 2).ToString(), "ab");
    EXPECT_TRUE(Since().empty());
}

}  // namespace
}  // namespace FilesTest
