/*
 * Sends requests through RequestPath to a fake engine and checks what comes back. A test queues a
 * FakeAnswer, prepares a block with the fixture's buffers and sends it; RequestPath then asks the
 * hooks to store the record, to name the engine and, for a record answer, to retrieve it. Failures
 * end up in ErrData, and list nodes left by callbacks are freed before the send returns or throws.
 * FakeEngine and ErrData keep their state outside the fixture, so SetUp puts both into a known
 * state before each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FakeEngine.h"
#include "bridge/LegacySystem.h"
#include "bridge/LibraryErrors.h"
#include "bridge/RequestPath.h"
#include "bridge/TavorenDrv.h"
#include "bridge/Termination.h"
#include "platform/ErrData.h"
#include "platform/NativeHeap.h"

namespace {

using Tavoren::EngineLink;
using Tavoren::ErrData;
using Tavoren::LegacySystem;
using Tavoren::RequestHooks;
using Tavoren::RequestPath;
using TavorenTest::FakeAnswer;
using TavorenTest::FakeCallback;
using TavorenTest::FakeEngine;
using TavorenTest::Field;
namespace NativeHeap = Tavoren::NativeHeap;
namespace LibraryErrors = Tavoren::LibraryErrors;

// Answers a name the way the library's callback does: the name's own text as
// the value, in a native buffer, on a node pushed in front of the list.
void AnswerWithName(TavData* p) {
    // The length includes the terminator, so the name "NAME" is answered with nResult 5.
    const std::size_t n = std::strlen(p->pName) + 1;
    void* value = NativeHeap::Alloc(n);
    std::memcpy(value, p->pName, n);
    auto* node = NativeHeap::AllocRecord<ExprDesc>();
    node->pValue = value;
    // Each answer makes two allocations, the value and its node. The block's pValue refers to the
    // same buffer as the node, so the buffer must be freed through the list alone.
    node->pNext = p->pExprList;
    p->pExprList = node;
    p->pValue = value;
    p->nResult = static_cast<std::int32_t>(n);
}

// Counts what the request path asked of its variant.
class CountingHooks final : public RequestHooks {
public:
    explicit CountingHooks(TavRtlCall entry = &TavorenDrv) : m_entry(entry) {}
    EngineLink Engine() const override {
        ++engine;
        return {m_entry, &AnswerWithName};
    }
    void StoreRecord() const override { ++stores; }
    void RetrieveRecord() const override {
        // The call is counted before it may throw, so a failed retrieval is still visible in the
        // counter.
        ++retrieves;
        if (throwOnRetrieve) throw std::runtime_error("retrieve failed");
    }
    mutable int engine = 0;
    mutable int stores = 0;
    mutable int retrieves = 0;
    bool throwOnRetrieve = false;

private:
    TavRtlCall m_entry;
};

class Buffers : public LegacySystem {};

// Counts allocations and frees from the moment of construction, so it must be declared after any
// set-up that should stay out of the count.
struct HeapDelta {
    NativeHeap::Counters before = NativeHeap::Read();
    std::uint64_t Allocations() const {
        return NativeHeap::Read().allocations - before.allocations;
    }
    std::uint64_t Frees() const { return NativeHeap::Read().frees - before.frees; }
};

class RequestPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeEngine::Reset();
        // A stale error that every mapped request must replace.
        ErrData::SetFileError(77, "stale", "stale", "stale");
        file.nSize = sizeof(TavFile);
        file.pRecord = record.data();
        file.nRecLen = static_cast<std::int32_t>(record.size());
    }
    void TearDown() override { FakeEngine::Reset(); }

    // Returns the fixture's single block, so a new call overwrites the previous request. pFile has
    // to be set after InitParams, which clears everything but the operation and the slots.
    TavData* FileBlock(std::int32_t nOp) {
        buffers.InitParams(&block, nOp);
        block.pFile = &file;
        return &block;
    }

    Buffers buffers;
    TavData block{};
    std::vector<std::uint8_t> record = std::vector<std::uint8_t>(16, 0);
    TavFile file{};
    CountingHooks hooks;
};

TEST_F(RequestPathTest, RecordLongerThan65536BytesNeverReachesTheEngine) {
    struct Case {
        std::int32_t nRecLen;
        bool reachesEngine;
    };
    char name[] = "CUSTOMERS";
    // Only the length matters here; the fake engine must not read a buffer
    // that small.
    file.pRecord = nullptr;
    file.szName = name;
    file.nNameLen = 9;
    // The limit is inclusive: 65536 bytes still go to the engine, while 65537 is refused.
    for (const Case c : {Case{65536, true}, Case{65537, false}, Case{1 << 20, false}}) {
        FakeEngine::Reset();
        ErrData::SetError(77, "stale");
        file.nRecLen = c.nRecLen;
        TavData* p = FileBlock(TAV_OP_NEXT);
        // What the block holds must not leak into the report.
        p->nParam1 = 33;
        // New hooks in each round make the counters start from zero.
        CountingHooks h;
        RequestPath::SendFile(p, true, h);

        EXPECT_EQ(FakeEngine::RequestCount(), c.reachesEngine ? 1u : 0u) << c.nRecLen;
        EXPECT_EQ(h.engine, c.reachesEngine ? 1 : 0) << c.nRecLen;
        // The record is stored even when the request is then refused; what the refusal skips is
        // asking for the engine.
        EXPECT_EQ(h.stores, 1) << c.nRecLen;
        if (c.reachesEngine) {
            EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
        } else {
            EXPECT_EQ(ErrData::CurrentErrorCode(), LibraryErrors::kRecordTooLong);
            EXPECT_EQ(ErrData::FileErrorText(1), LibraryErrors::kRecordTooLongText);
            EXPECT_EQ(ErrData::FileErrorText(2), "CUSTOMERS");
            // The third text must mention the offending length, for example 65537.
            EXPECT_NE(ErrData::FileErrorText(3).find(std::to_string(c.nRecLen)), std::string::npos);
        }
    }
}

TEST_F(RequestPathTest, ClearingTheRecordOfAFileTheEngineDoesNotKnowStaysInTheLibrary) {
    // The file's hDrvFile is still zero here, which is what keeps the request in the library. The
    // value 3 set further down sends the same operation to the engine.
    TavData* p = FileBlock(TAV_OP_CLEAR_RECORD);
    RequestPath::SendFile(p, true, hooks);
    EXPECT_EQ(FakeEngine::RequestCount(), 0u);
    EXPECT_EQ(hooks.engine, 0) << "no engine context is needed";
    EXPECT_EQ(hooks.stores, 1);
    EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
    // A request that is answered without the engine still counts as a success and clears the stale
    // error from SetUp.
    EXPECT_EQ(ErrData::FileErrorText(1), "");

    // Once the engine has an entry for the file, it is asked.
    file.hDrvFile = 3;
    RequestPath::SendFile(FileBlock(TAV_OP_CLEAR_RECORD), false, hooks);
    ASSERT_EQ(FakeEngine::RequestCount(), 1u);
    EXPECT_EQ(FakeEngine::LastRequest().nOp, TAV_OP_CLEAR_RECORD);
    EXPECT_EQ(FakeEngine::LastRequest().pFile, &file);
}

TEST_F(RequestPathTest, EngineFailureReportsItsCodeAndTheThreeSlotTextsInOrder) {
    // The engine returns 5 but gives 33 as its error code; the code is what gets reported, not the
    // return value.
    FakeEngine::AnswerNext(FakeAnswer::Failure(5, 33, "File not found", "CUSTOMERS", "caf\xE9"));
    RequestPath::SendFile(FileBlock(TAV_OP_OPEN), false, hooks);
    EXPECT_EQ(ErrData::CurrentErrorCode(), 33);
    EXPECT_EQ(ErrData::FileErrorText(1), "File not found");
    EXPECT_EQ(ErrData::FileErrorText(2), "CUSTOMERS");
    // Bytes from the engine are Latin-1.
    EXPECT_EQ(ErrData::FileErrorText(3), "caf\xC3\xA9");
}

// An engine that fills slot 1 to the last byte without a terminator.
std::int32_t UnterminatedTexts(TavData* p, TavCB) {
    // The fill covers nCap + 1 bytes, including the place where a terminator would normally stand.
    std::memset(p->aSlot[0].pBuf, 'x', static_cast<std::size_t>(p->aSlot[0].nCap) + 1);
    p->nParam1 = 12;
    return 12;
}

TEST_F(RequestPathTest, ErrorTextsAreNeverReadBeyondTheSlotsCapacityPlusOne) {
    // With a capacity of 4 the engine fills indexes 0 to 4. The two G bytes behind them are
    // guards: a reader that ran on to the next zero would report "xxxxxGG" instead of "xxxxx".
    char small[8] = {0, 0, 0, 0, 0, 'G', 'G', 0};
    char empty[1] = {0};
    buffers.InitParams(&block, TAV_OP_OPEN);
    block.aSlot[0] = TavSlot{4, 4, small};
    block.aSlot[1] = TavSlot{0, 0, empty};
    // A slot without a buffer must yield an empty text, so the pointer has to be checked before it
    // is read.
    block.aSlot[2] = TavSlot{0, 0, nullptr};
    RequestPath::Send(&block, CountingHooks(&UnterminatedTexts));
    EXPECT_EQ(ErrData::CurrentErrorCode(), 12);
    EXPECT_EQ(ErrData::FileErrorText(1), "xxxxx");
    EXPECT_EQ(ErrData::FileErrorText(2), "");
    EXPECT_EQ(ErrData::FileErrorText(3), "");
}

TEST_F(RequestPathTest, InternalFailureIsTheLibrarysOwnMessage) {
    // For the result -1 neither the code 99 nor the slot texts are used. The error becomes -1 with
    // a fixed message, and the stale file texts are cleared.
    FakeEngine::AnswerNext(FakeAnswer::Failure(-1, 99, "ignored", "ignored", "ignored"));
    RequestPath::SendFile(FileBlock(TAV_OP_NEXT), false, hooks);
    EXPECT_EQ(ErrData::CurrentErrorCode(), -1);
    EXPECT_EQ(ErrData::CurrentMessage(), "Internal Error");
    EXPECT_EQ(ErrData::FileErrorText(1), "");
}

// The engine reports nResult 7 in every case. A text kind copies that 7 into the length of its own
// slot, a record kind triggers one retrieval, and the kinds 0 and 3 change nothing. Slots that are
// not concerned keep the initial capacity as their length.
TEST_F(RequestPathTest, ResultKindDecidesWhatASuccessfulRequestTakesBack) {
    struct Case {
        std::int32_t result;
        std::int32_t kind;
        std::int32_t slot1Len;
        std::int32_t slot2Len;
        int retrieves;
    };
    constexpr std::int32_t cap = LegacySystem::kInitialCapacity;
    const Case cases[] = {
        {0, TAV_KIND_TEXT_SLOT1, 7, cap, 0},
        {0, TAV_KIND_TEXT_SLOT2, cap, 7, 0},
        {0, TAV_KIND_RECORD, cap, cap, 1},
        {0, 0, cap, cap, 0},
        {0, 3, cap, cap, 0},
        // A failed request takes nothing back, whatever the kind says.
        {5, TAV_KIND_RECORD, cap, cap, 0},
        {5, TAV_KIND_TEXT_SLOT2, cap, cap, 0},
    };
    for (const Case& c : cases) {
        FakeAnswer answer;
        answer.result = c.result;
        answer.errorCode = c.result != 0 ? 8 : 0;
        answer.kind = c.kind;
        answer.nResult = 7;
        FakeEngine::AnswerNext(answer);
        CountingHooks h;
        TavData* p = FileBlock(TAV_OP_GET_FILE_PROPERTY);
        RequestPath::SendFile(p, false, h);
        EXPECT_EQ(Field(p->aSlot[0].nLen), c.slot1Len) << c.result << "/" << c.kind;
        EXPECT_EQ(Field(p->aSlot[1].nLen), c.slot2Len) << c.result << "/" << c.kind;
        EXPECT_EQ(h.retrieves, c.retrieves) << c.result << "/" << c.kind;
        EXPECT_EQ(ErrData::CurrentErrorCode(), c.result != 0 ? 8 : 0);
    }
}

// The length taken back from the engine bounds the text, so the caller needs no terminator to read
// it.
TEST_F(RequestPathTest, ReturnedTextReadsAsTheSlotsFirstBytes) {
    FakeEngine::AnswerNext(FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "CUSTOMERS"));
    TavData* p = FileBlock(TAV_OP_NAME);
    RequestPath::SendFile(p, false, hooks);
    EXPECT_EQ(std::string(p->aSlot[1].pBuf, static_cast<std::size_t>(p->aSlot[1].nLen)),
              "CUSTOMERS");
}

TEST_F(RequestPathTest, CallbackAnswersAreFreedAfterSuccessAndFailure) {
    for (const bool onRequestBlock : {false, true}) {
        for (const std::int32_t result : {0, 5, -1}) {
            // Without the reset, callback answers from the previous round could add to the three
            // expected below.
            FakeEngine::Reset();
            FakeAnswer answer;
            answer.result = result;
            answer.errorCode = 2;
            for (const char* name : {"A", "BB", "CCC"}) {
                FakeCallback call;
                call.name = name;
                call.onRequestBlock = onRequestBlock;
                answer.callbacks.push_back(call);
            }
            FakeEngine::AnswerNext(answer);

            HeapDelta heap;
            TavData* p = FileBlock(TAV_OP_EVALUATE);
            RequestPath::Send(p, hooks);

            const auto answers = FakeEngine::CallbackAnswers();
            ASSERT_EQ(answers.size(), 3u);
            for (const auto& a : answers) EXPECT_TRUE(a.addedNode) << a.name;
            EXPECT_EQ(answers[2].value, (std::vector<std::uint8_t>{'C', 'C', 'C', 0}));
            // Three callbacks with a value and a node each give six allocations. All six must be
            // freed whether the request succeeds, fails with 5 or fails internally with -1.
            EXPECT_EQ(heap.Allocations(), 6u) << result;
            EXPECT_EQ(heap.Frees(), 6u) << result;
            EXPECT_EQ(Field(p->pExprList), nullptr);
            EXPECT_EQ(Field(p->nOp), TAV_OP_EVALUATE)
                << "the engine gives the request its block back";
        }
    }
}

TEST_F(RequestPathTest, EngineLeavesAnswersOnTheRequestsListLatestFirst) {
    FakeAnswer answer;
    for (const char* name : {"FIRST", "SECOND"})
        answer.callbacks.push_back(FakeCallback{name, {"1"}});
    FakeEngine::AnswerNext(answer);
    buffers.InitParams(&block, TAV_OP_EVALUATE);
    // The engine is called directly because RequestPath::Send would free the list before it could
    // be inspected.
    ASSERT_EQ(TavorenDrv(&block, &AnswerWithName), 0);

    const auto answers = FakeEngine::CallbackAnswers();
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_NE(Field(block.pExprList), nullptr);
    // Nodes are pushed in front, so the head belongs to the second callback and the node behind it
    // to the first.
    EXPECT_EQ(Field(block.pExprList->pValue), answers[1].pValue);
    ASSERT_NE(Field(block.pExprList->pNext), nullptr);
    EXPECT_EQ(Field(block.pExprList->pNext->pValue), answers[0].pValue);
    EXPECT_EQ(Field(block.pExprList->pNext->pNext), nullptr);

    HeapDelta heap;
    RequestPath::ReleaseExprList(&block);
    // Releasing twice must do no harm: the first call sets pExprList to null, and the second finds
    // nothing to free. The four frees are two nodes and two values.
    RequestPath::ReleaseExprList(&block);
    EXPECT_EQ(heap.Frees(), 4u);
    EXPECT_EQ(Field(block.pExprList), nullptr);
}

TEST_F(RequestPathTest, EngineCallsTheCallbackRegisteredOnTheRequestingThread) {
    buffers.InitParams(&block, TAV_OP_REGISTER_CALLBACK);
    ASSERT_EQ(TavorenDrv(&block, &AnswerWithName), 0);
    EXPECT_EQ(FakeEngine::RegisteredCallback(), &AnswerWithName);
    // Starting from a non-null value proves that the other thread really read a null registration.
    TavCB seenElsewhere = &AnswerWithName;
    std::thread([&] { seenElsewhere = FakeEngine::RegisteredCallback(); }).join();
    EXPECT_EQ(seenElsewhere, nullptr) << "registrations are per thread";

    FakeAnswer answer;
    FakeCallback call{"NAME", {"a", "b"}};
    call.useRegistered = true;
    answer.callbacks.push_back(call);
    FakeEngine::AnswerNext(answer);
    // The request itself carries no callback: the registered one answers.
    RequestPath::Send(FileBlock(TAV_OP_EVALUATE),
                      Tavoren::FixedEngineHooks({&TavorenDrv, nullptr}));
    const auto answers = FakeEngine::CallbackAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].value, (std::vector<std::uint8_t>{'N', 'A', 'M', 'E', 0}));
    EXPECT_EQ(answers[0].nResult, 5);
}

// The callback has already left a node and a value when RetrieveRecord throws. Both must be freed
// on the way out and the list pointer cleared, or the block would keep pointing at freed memory.
TEST_F(RequestPathTest, ListIsFreedWhenRetrievingTheRecordThrows) {
    FakeAnswer answer;
    answer.kind = TAV_KIND_RECORD;
    answer.callbacks.push_back(FakeCallback{"X", {}});
    FakeEngine::AnswerNext(answer);
    hooks.throwOnRetrieve = true;
    HeapDelta heap;
    TavData* p = FileBlock(TAV_OP_NEXT);
    EXPECT_THROW(RequestPath::SendFile(p, false, hooks), std::runtime_error);
    EXPECT_EQ(heap.Allocations(), 2u);
    EXPECT_EQ(heap.Frees(), 2u);
    EXPECT_EQ(Field(p->pExprList), nullptr);
}

TEST_F(RequestPathTest, RequestCarriesTheVariantsCallbackAndStoresFirst) {
    FakeAnswer answer;
    answer.kind = TAV_KIND_RECORD;
    FakeEngine::AnswerNext(answer);
    buffers.InitParams(&block, TAV_OP_VIEW_NEXT);
    // The second argument asks for the record to be stored, and the record kind in the answer
    // leads to one retrieval, as with a file request but without a pFile.
    RequestPath::SendView(&block, true, hooks);
    const auto request = FakeEngine::LastRequest();
    EXPECT_EQ(request.nOp, TAV_OP_VIEW_NEXT);
    EXPECT_EQ(request.cb, &AnswerWithName);
    EXPECT_EQ(hooks.stores, 1);
    EXPECT_EQ(hooks.retrieves, 1);
    EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
}

TEST_F(RequestPathTest, EngineStartAndStopSendBareBlocksAndReportNothing) {
    // Both operations are made to fail so that the test can show that neither result is reported.
    FakeEngine::AnswerOp(TAV_OP_START, FakeAnswer::Failure(-1, 4));
    FakeEngine::AnswerOp(TAV_OP_STOP, FakeAnswer::Failure(9, 4, "no"));
    RequestPath::SendEngineControl(TAV_OP_START, &TavorenDrv);
    Tavoren::Termination::TerminateRTL();

    const auto requests = FakeEngine::Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::int32_t ops[] = {TAV_OP_START, TAV_OP_STOP};
    for (std::size_t i = 0; i < 2; ++i) {
        std::array<std::uint8_t, sizeof(TavData)> expected{};
        // The expected block is all zero except for the operation in its first bytes. These
        // requests therefore carry no slot buffers, unlike blocks prepared with InitParams.
        std::memcpy(expected.data(), &ops[i], sizeof ops[i]);
        EXPECT_EQ(requests[i].raw, expected) << ops[i];
        EXPECT_EQ(requests[i].cb, nullptr) << ops[i];
    }
    // The 77 comes from SetUp. An ordinary request would have replaced it.
    EXPECT_EQ(ErrData::CurrentErrorCode(), 77) << "the error state is left alone";
}

}  // namespace
