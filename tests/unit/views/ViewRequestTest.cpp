// The view's requests: what each operation puts in the block, which ones
// store the records first, and what a read brings back.
#include <cstring>
#include <functional>

#include "ViewTestFixture.h"
#include "platform/TextCodec.h"

namespace TavorenViewTest {
namespace {

// Drives a two-file view against the fake engine and checks two records of what happened: the
// requests received, and the hook log of stores and retrieves. In the log, @0 goes with hooks run
// before the first request and @1 with those run after it.
class ViewRequestTest : public ViewTest {
protected:
    // Primary A with a key join on B: the file list is A then B.
    Blob ViewBlob() {
        ViewDeclaration d(m_declA);
        d.JoinKey(m_declB, "KB", std::vector<std::int32_t>{1}).End();
        return d.Blob();
    }

    // The block a request should arrive as: cleared by the view, with the
    // integer fields given.
    std::array<std::uint8_t, sizeof(TavData)> Expected(std::int32_t nOp, std::int32_t nParam1,
                                                       std::int32_t nParam2) {
        TavData p;
        // Starting from the view's own InitParams gives the cleared block and the view pointer, so
        // only the two integers remain to be filled in.
        m_view.InitParams(&p, nOp);
        p.nParam1 = nParam1;
        p.nParam2 = nParam2;
        // Raw bytes are compared instead of fields, so a stray write anywhere in the block shows
        // up.
        std::array<std::uint8_t, sizeof(TavData)> raw{};
        std::memcpy(raw.data(), &p, sizeof p);
        return raw;
    }

    CView m_view{ViewBlob(), {&m_a, &m_kb}};
};

// The view is shared by the whole table. Buffer(10, 5, 20, 30) passes 10 and 20 on in the block,
// and Set() and Set(0) produce identical blocks. The stores flag marks the operations that must
// save the records before their request.
TEST_F(ViewRequestTest, EachOperationSendsItsBlock) {
    struct Case {
        const char* name;
        std::function<void(CView&)> call;
        std::int32_t nOp;
        std::int32_t nParam1;
        std::int32_t nParam2;
        bool stores;
    };
    const std::vector<Case> cases = {
        {"Buffer", [](CView& v) { v.Buffer(10, 5, 20, 30); }, TAV_OP_VIEW_BUFFER, 10, 20, false},
        {"Close", [](CView& v) { v.Close(); }, TAV_OP_VIEW_CLOSE, 0, 0, false},
        {"Delete", [](CView& v) { v.Delete(); }, TAV_OP_VIEW_DELETE, 0, 0, false},
        {"Flush", [](CView& v) { v.Flush(); }, TAV_OP_VIEW_FLUSH, 0, 0, false},
        {"Hold()", [](CView& v) { v.Hold(); }, TAV_OP_VIEW_HOLD, 0, 0, false},
        {"Hold(7)", [](CView& v) { v.Hold(7); }, TAV_OP_VIEW_HOLD_SECONDS, 7, 0, false},
        {"Next", [](CView& v) { v.Next(); }, TAV_OP_VIEW_NEXT, 0, 0, true},
        {"Previous", [](CView& v) { v.Previous(); }, TAV_OP_VIEW_PREVIOUS, 0, 0, true},
        {"Put", [](CView& v) { v.Put(); }, TAV_OP_VIEW_PUT, 0, 0, true},
        {"Records", [](CView& v) { v.Records(); }, TAV_OP_VIEW_RECORDS, 0, 0, false},
        {"Release", [](CView& v) { v.Release(); }, TAV_OP_VIEW_RELEASE, 0, 0, false},
        {"Set()", [](CView& v) { v.Set(); }, TAV_OP_VIEW_SET, 0, 0, true},
        {"Set(0)", [](CView& v) { v.Set(0); }, TAV_OP_VIEW_SET, 0, 0, true},
        {"Set(9)", [](CView& v) { v.Set(9); }, TAV_OP_VIEW_SET, 9, 0, true},
        {"Skip(-3)", [](CView& v) { v.Skip(-3); }, TAV_OP_VIEW_SKIP, -3, 0, false},
        {"Watch", [](CView& v) { v.Watch(); }, TAV_OP_VIEW_WATCH, 0, 0, false},
        // The structure's 13 bytes (00 00, FF FF, the join 01 01 01 00 00 FF FF,
        // 00 00) and the two component entries.
        {"Open without evaluator", [](CView& v) { v.Open(nullptr); }, TAV_OP_VIEW_OPEN, 13, 2,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both records are cleared for each case, which is what makes a single request and the @0
        // marks valid expectations.
        FakeEngine::Reset();
        m_log.clear();
        c.call(m_view);
        const auto requests = Requests();
        // Must be an ASSERT, since the lines below index the first request.
        ASSERT_EQ(requests.size(), 1u);
        // Byte for byte: nothing but the view, the operation and the given
        // integers (Buffer's rows behind and timeout go nowhere).
        EXPECT_EQ(requests[0].raw, Expected(c.nOp, c.nParam1, c.nParam2));
        EXPECT_EQ(requests[0].pView, m_view.GetTavView());
        // A non-storing operation must leave the log empty, so an unexpected retrieve fails here
        // as well.
        EXPECT_EQ(m_log, (c.stores ? HookLog{"store A @0", "store B @0"} : HookLog{}));
    }
}

// A retrieve needs both a successful result and the record kind in the answer. The internal
// failure carries the record kind and still retrieves nothing, while the stores have already
// happened in each case.
TEST_F(ViewRequestTest, SuccessfulReadRetrievesEveryFileAndNothingElseDoes) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        HookLog log;
    };
    const std::vector<Case> cases = {
        {"record read",
         Answer(TAV_KIND_RECORD),
         {"store A @0", "store B @0", "retrieve A @1", "retrieve B @1"}},
        {"success without a record", FakeAnswer{}, {"store A @0", "store B @0"}},
        {"failure", FakeAnswer::Failure(35, 33, "Record Not Found"), {"store A @0", "store B @0"}},
        {"internal failure",
         Answer(TAV_KIND_RECORD, TAV_RESULT_INTERNAL),
         {"store A @0", "store B @0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine::Reset();
        m_log.clear();
        FakeEngine::AnswerNext(c.answer);
        m_view.Next();
        EXPECT_EQ(m_log, c.log);
    }
    // Depends on the internal failure being the last case in the table: its code and message are
    // the ones left current.
    EXPECT_EQ(Tavoren::ErrData::CurrentErrorCode(), -1);
    EXPECT_EQ(Tavoren::ErrData::CurrentMessage(), "Internal Error");
}

// An engine error does not leave the call as an exception. It is kept in ErrData, where the code
// and the error texts can be read afterwards.
TEST_F(ViewRequestTest, FailureIsRecordedNotThrown) {
    FakeEngine::AnswerNext(FakeAnswer::Failure(35, 33, "Record Not Found", "B", "detail"));
    EXPECT_NO_THROW(m_view.Set(3));
    EXPECT_EQ(Tavoren::ErrData::CurrentErrorCode(), 33);
    EXPECT_EQ(Tavoren::ErrData::FileErrorText(1), "Record Not Found");
    EXPECT_EQ(Tavoren::ErrData::FileErrorText(2), "B");
}

TEST_F(ViewRequestTest, PositionTextsTravelAsRawBytes) {
    // The length is given explicitly because the second byte is zero; without it the string would
    // end after one byte.
    const std::string bytes("\x01\x00\xffpos", 6);
    Tavoren::TavString position;
    // Assigned as a byte span, so the zero and the 0xFF are taken as data and not as text to
    // convert.
    position.AssignString(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));

    m_view.Reget(position);
    m_view.Reset(position);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].nOp, TAV_OP_VIEW_REGET);
    EXPECT_EQ(requests[1].nOp, TAV_OP_VIEW_RESET);
    for (const FakeRequest& r : requests) {
        // The slot length must cover all 6 bytes, including the zero, as the receiver cannot find
        // the end by a terminator.
        EXPECT_EQ(r.slots[0].nLen, 6);
        EXPECT_EQ(r.slots[0].contents, bytes);
        EXPECT_EQ(r.pView, m_view.GetTavView());
    }
    // Only Reset stores the records.
    EXPECT_EQ(m_log, (HookLog{"store A @1", "store B @1"}));
}

// Given a file instead of a position text, Reset uses an operation of its own and passes the
// file's descriptor in pFile.
TEST_F(ViewRequestTest, ResetToFileSendsItsDescriptorAndStores) {
    m_view.Reset(&m_b);
    const FakeRequest r = FakeEngine::LastRequest();
    EXPECT_EQ(r.nOp, TAV_OP_VIEW_RESET_FILE);
    EXPECT_EQ(r.pFile, m_b.GetTavFile());
    EXPECT_EQ(r.pView, m_view.GetTavView());
    EXPECT_EQ(m_log, (HookLog{"store A @0", "store B @0"}));
}

TEST_F(ViewRequestTest, PositionAnswersSlotOneBytesOrNothingAfterAFailure) {
    const std::string bytes("\x07\x00\x80z", 4);
    FakeEngine::AnswerNext(FakeAnswer::Text(TAV_KIND_TEXT_SLOT1, bytes));
    const Tavoren::TavString position = m_view.Position();
    EXPECT_EQ(FakeEngine::LastRequest().nOp, TAV_OP_VIEW_POSITION);
    ASSERT_EQ(position.Length(), 4);
    // Built with an explicit length so that the comparison goes past the zero in the second byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(position.Data()), 4), bytes);

    // The failed request leaves its error text in slot 1 and the slot's
    // length at its capacity: none of that is a position.
    FakeEngine::AnswerNext(FakeAnswer::Failure(35, 33, "Record Not Found"));
    EXPECT_EQ(m_view.Position().Length(), 0);
    // A success that brings no text also gives an empty position, so nothing is left over from the
    // earlier answers.
    FakeEngine::AnswerNext(FakeAnswer{});
    EXPECT_EQ(m_view.Position().Length(), 0);
}

TEST_F(ViewRequestTest, RecordsAnswersTheEngineCount) {
    // The count arrives in the answer itself, with no text slot involved.
    FakeEngine::AnswerNext(Answer(0, TAV_RESULT_OK, 42));
    EXPECT_EQ(m_view.Records(), 42);
}

}  // namespace
}  // namespace TavorenViewTest
