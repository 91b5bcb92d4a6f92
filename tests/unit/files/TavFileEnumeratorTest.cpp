/*
 * Drives a file enumerator against a scripted engine: a test queues the engine's answers, walks
 * the file by range-for or by MoveNext and Current, then compares the records seen and the
 * requests logged since the last Mark. Answers are consumed in the order queued, so a script has
 * to mirror the walk: one for positioning, one per read and a failure to end it. The last two
 * tests turn to the file exception, whose details include a file name asked from the engine.
 */
#include <memory>
#include <string>
#include <vector>

#include "FilesTestSupport.h"
#include "files/InvalidTavorenFileOperationException.h"
#include "files/TavFileEnumerator.h"

namespace FilesTest {
namespace {

using Tavoren::CGroup;
using Tavoren::ErrData;
using Tavoren::InvalidTavorenFileOperationException;
using Tavoren::InvalidTavorenOperationException;
using Tavoren::TavFileEnumerator;
using TavorenTest::CustomerRecord;

constexpr std::int32_t kEndOfFile = 33;

// The id fills the first of four bytes, the low one: id 2 travels as 2, 0, 0, 0 and reads back as
// Id 2.
FakeAnswer RecordWithId(std::uint8_t id) {
    FakeAnswer answer = Success(TAV_KIND_RECORD);
    answer.record = TavorenTest::Bytes{id, 0, 0, 0};
    return answer;
}

// Positioning succeeds; then one read per id, then the end of the file.
void ScriptRecords(const std::vector<std::uint8_t>& ids) {
    FakeEngine::AnswerNext(Success());
    for (const std::uint8_t id : ids) FakeEngine::AnswerNext(RecordWithId(id));
    FakeEngine::AnswerNext(FakeAnswer::Failure(kEndOfFile, kEndOfFile, "No Records"));
}

std::vector<std::int32_t> IdsOf(const std::vector<std::unique_ptr<CGroup>>& records) {
    std::vector<std::int32_t> ids;
    ids.reserve(records.size());
    // The cast is to a reference, so a record of another type throws std::bad_cast and fails the
    // test instead of yielding a wrong id.
    for (const auto& r : records) ids.push_back(dynamic_cast<const CustomerRecord&>(*r).Id);
    return ids;
}

class EnumeratorTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        OpenFile(file);
        // Marked after opening, so that the first request Since() returns is the positioning one
        // and not the open.
        Mark();
    }
    ProbeFile file;
};

TEST_F(EnumeratorTest, RangeForWalksRecordOrderUntilTheFirstFailedRead) {
    ScriptRecords({1, 2});
    // No scripted record has id 9, so a 9 in the positioning request can only come from the record
    // as it stood before the first read.
    file.Record.Id = 9;
    std::vector<std::unique_ptr<CGroup>> seen;
    for (std::unique_ptr<CGroup> record : file) seen.push_back(std::move(record));

    EXPECT_EQ(IdsOf(seen), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(ErrData::CurrentErrorCode(), kEndOfFile);
    const std::vector<FakeRequest> requests = Since();
    // One SET, two successful reads and the failing third read.
    ASSERT_EQ(requests.size(), 4u);
    ExpectedBlock set;
    set.nOp = TAV_OP_SET;
    ExpectBlock(requests[0], file, set);
    // Positioning stores the record first.
    EXPECT_EQ(requests[0].record[0], 9);
    for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].nOp, TAV_OP_NEXT);
}

TEST_F(EnumeratorTest, AKeyOrderPositionsWithTheKeyTwice) {
    ScriptRecords({4, 5, 6});
    file.SetKeyOrder(&file.NameKey);
    std::vector<std::unique_ptr<CGroup>> seen;
    for (std::unique_ptr<CGroup> record : file) seen.push_back(std::move(record));

    EXPECT_EQ(IdsOf(seen), (std::vector<std::int32_t>{4, 5, 6}));
    const std::vector<FakeRequest> requests = Since();
    ASSERT_EQ(requests.size(), 5u);
    ExpectedBlock set;
    set.nOp = TAV_OP_SET_KEY_KEY;
    set.pTavKey = file.KeyRecord(1);
    set.pTavKey2 = file.KeyRecord(1);
    ExpectBlock(requests[0], file, set);
    for (std::size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].nOp, TAV_OP_NEXT);
}

TEST_F(EnumeratorTest, AnEmptyFileYieldsNothingAndKeepsItsFailure) {
    // With no ids the failure follows the positioning at once, so the loop body never runs, yet
    // the error code remains readable after the loop.
    ScriptRecords({});
    std::vector<std::unique_ptr<CGroup>> seen;
    for (std::unique_ptr<CGroup> record : file) seen.push_back(std::move(record));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(ErrData::CurrentErrorCode(), kEndOfFile);
}

TEST_F(EnumeratorTest, EachCurrentIsASeparateCopy) {
    ScriptRecords({1, 2});
    TavFileEnumerator e = file.GetEnumerator();
    ASSERT_TRUE(e.MoveNext());
    const std::unique_ptr<CGroup> first = e.Current();
    const std::unique_ptr<CGroup> again = e.Current();
    ASSERT_TRUE(e.MoveNext());
    const std::unique_ptr<CGroup> second = e.Current();

    // Two calls at one position give two objects, and the copy is not the file's own record
    // either.
    EXPECT_NE(first.get(), again.get());
    EXPECT_NE(first.get(), &file.Record);
    // Read after the second MoveNext has brought in record 2; an Id still at 1 shows that the copy
    // does not follow the file's record.
    EXPECT_EQ(dynamic_cast<const CustomerRecord&>(*first).Id, 1);
    EXPECT_EQ(dynamic_cast<const CustomerRecord&>(*second).Id, 2);
    EXPECT_FALSE(e.MoveNext());
}

TEST_F(EnumeratorTest, AnExplicitResetBeforeTheFirstStepPositionsTwice) {
    TavFileEnumerator e(file);
    // Construction sends nothing; positioning waits for Reset or the first MoveNext.
    EXPECT_TRUE(Since().empty());
    e.Reset();
    e.MoveNext();
    const std::vector<FakeRequest> requests = Since();
    // Reset sends a SET, and the first MoveNext sends its own before it reads, even right after a
    // Reset: SET, SET, NEXT.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].nOp, TAV_OP_SET);
    EXPECT_EQ(requests[1].nOp, TAV_OP_SET);
    EXPECT_EQ(requests[2].nOp, TAV_OP_NEXT);
}

TEST_F(EnumeratorTest, MessageDetailsEndWithTheFileNameTheEngineReports) {
    FakeEngine::AnswerOp(TAV_OP_NAME, FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "customers.dat"));
    const InvalidTavorenFileOperationException withFile(&file, "Record not found");
    EXPECT_EQ(withFile.File(), &file);
    EXPECT_EQ(withFile.MessageDetails(),
              InvalidTavorenOperationException("Record not found").MessageDetails() +
                  " File:customers.dat");
    EXPECT_EQ(FakeEngine::LastRequest().nOp, TAV_OP_NAME);

    // Marked again so that the empty log below covers only the exception without a file: its
    // details end in a bare " File:" and the engine is not asked.
    Mark();
    const InvalidTavorenFileOperationException withoutFile(nullptr);
    EXPECT_EQ(withoutFile.MessageDetails(),
              InvalidTavorenOperationException().MessageDetails() + " File:");
    EXPECT_TRUE(Since().empty());
}

// Asking for the name goes through the engine and resets the error state, here from 33 to 0. Code
// that needs the error must read it before it asks for the details.
TEST_F(EnumeratorTest, AskingForTheNameClearsAnEarlierError) {
    ErrData::SetError(kEndOfFile, "No Records");
    const InvalidTavorenFileOperationException e(&file);
    e.MessageDetails();
    EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
}

}  // namespace
}  // namespace FilesTest
