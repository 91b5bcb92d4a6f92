/*
 * Checks that each thread gets one engine context, made on first use, and that its requests carry
 * the callback it registered. Evaluator creates the context and sends the registration as the
 * thread's first request; later commands go through the same context. FakeEngine logs requests
 * from several threads together, so the tests pick out their own by thread id. The error state
 * belongs to the thread as well, which decides where an error must be set and read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "EvalFixture.h"
#include "bridge/LegacySystem.h"
#include "bridge/TavorenDrv.h"
#include "platform/ErrData.h"

namespace {

using EvalTest::EvaluatorTest;
using EvalTest::InFreshContext;
using Tavoren::CLegacyEvaluate;
using Tavoren::ErrData;
using Tavoren::LegacySystem;
using TavorenTest::FakeAnswer;
using TavorenTest::FakeEngine;
using TavorenTest::FakeRequest;

// Filters a copy of the log and keeps its order, so the callers can rely on entry 0 being the
// thread's registration.
std::vector<FakeRequest> RequestsOf(std::thread::id thread) {
    std::vector<FakeRequest> mine = FakeEngine::Requests();
    std::erase_if(mine, [thread](const FakeRequest& r) { return r.thread != thread; });
    return mine;
}

// A context's first act is its callback registration: a cleared block whose
// slots offer the context's buffers.
void ExpectRegistration(const FakeRequest& r, TavCB cb) {
    EXPECT_EQ(r.nOp, TAV_OP_REGISTER_CALLBACK);
    EXPECT_EQ(r.cb, cb);
    EXPECT_NE(cb, nullptr);
    for (const TavorenTest::FakeSlot& slot : r.slots) {
        EXPECT_EQ(slot.nLen, LegacySystem::kInitialCapacity);
        EXPECT_EQ(slot.nCap, LegacySystem::kInitialCapacity);
        EXPECT_NE(slot.pBuf, nullptr);
    }
    EXPECT_EQ(r.nParam1, 0);
    EXPECT_EQ(r.pFile, nullptr);
    EXPECT_EQ(r.pExprList, nullptr);
}

TEST_F(EvaluatorTest, TheFirstUseOnAThreadMakesItsContextAndRegistersTheCallbackOnce) {
    InFreshContext([](CLegacyEvaluate& ev) {
        EXPECT_EQ(&CLegacyEvaluate::Evaluator(), &ev);
        const auto mine = RequestsOf(std::this_thread::get_id());
        // Evaluator has been called twice on this thread by now, once by InFreshContext and once
        // above; the second call must find the context and send nothing.
        ASSERT_EQ(mine.size(), 1u);
        ExpectRegistration(mine[0], ev.GetCB());
        EXPECT_EQ(FakeEngine::RegisteredCallback(), ev.GetCB());
        // The module of the base directory is the one this program runs with.
        EXPECT_EQ(ev.Entry(), &TavorenDrv);
    });
}

TEST_F(EvaluatorTest, RegistrationDoesNotTouchTheErrorState) {
    FakeEngine::AnswerOp(TAV_OP_REGISTER_CALLBACK, FakeAnswer::Failure(5, 66, "no", "", ""));
    // A plain thread is used because the error has to be set before the context exists, and
    // InFreshContext would create the context first.
    std::thread worker([] {
        ErrData::SetError(3, "before");
        CLegacyEvaluate::Evaluator();
        // The registration was scripted to fail with 66. The earlier 3 must be neither replaced by
        // that code nor cleared to 0.
        EXPECT_EQ(ErrData::CurrentErrorCode(), 3);
    });
    worker.join();
}

TEST_F(EvaluatorTest, EveryThreadHasAContextOfItsOwn) {
    CLegacyEvaluate* contexts[2] = {nullptr, nullptr};
    std::thread::id ids[2];
    // Both threads live at once, so the two contexts do too.
    std::thread first([&] {
        contexts[0] = &CLegacyEvaluate::Evaluator();
        ids[0] = std::this_thread::get_id();
        std::thread second([&] {
            contexts[1] = &CLegacyEvaluate::Evaluator();
            ids[1] = std::this_thread::get_id();
            contexts[1]->Commit();
        });
        second.join();
        contexts[0]->Commit();
    });
    first.join();
    // Both threads have ended, so these pointers may be compared but no longer followed.
    EXPECT_NE(contexts[0], contexts[1]);
    for (const std::thread::id& id : ids) {
        const auto mine = RequestsOf(id);
        // One registration and one Commit per thread, in that order; a second registration would
        // make it three.
        ASSERT_EQ(mine.size(), 2u);
        ExpectRegistration(mine[0], &CLegacyEvaluate::GetValue);
        EXPECT_EQ(mine[1].nOp, TAV_OP_COMMIT);
        EXPECT_EQ(mine[1].cb, &CLegacyEvaluate::GetValue);
    }
    // Each context offered its own slot buffers.
    EXPECT_NE(RequestsOf(ids[0])[0].slots[0].pBuf, RequestsOf(ids[1])[0].slots[0].pBuf);
}

TEST_F(EvaluatorTest, EvaluatorRequestsGoWithTheThreadsCallbackWhateverBuiltTheBlock) {
    class Buffers : public LegacySystem {};
    InFreshContext([](CLegacyEvaluate& ev) {
        // This object supplies the slot buffers and fills the block, so the callback seen by the
        // engine can only have been put in by the TavCall of ev.
        Buffers other;
        TavData block;
        other.InitParams(&block, TAV_OP_COMMIT);
        other.SetStr(&block, 1, "t");
        // The result 7 just marks the failure; the code that reaches the error state is 21.
        FakeEngine::AnswerNext(FakeAnswer::Failure(7, 21, "first", "second", "third"));
        ev.TavCall(&block);
        const FakeRequest r = FakeEngine::LastRequest();
        EXPECT_EQ(r.cb, ev.GetCB());
        EXPECT_EQ(r.slots[0].contents, "t");
        EXPECT_EQ(ErrData::CurrentErrorCode(), 21);
        EXPECT_EQ(ErrData::FileErrorText(1), "first");
        EXPECT_EQ(ErrData::FileErrorText(2), "second");
        EXPECT_EQ(ErrData::FileErrorText(3), "third");
    });
}

}  // namespace
