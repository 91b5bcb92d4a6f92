/*
 * Checks the text evaluation round trip: Evaluate rewrites bound names, sends the text in slot 1
 * and reads the engine's answer from slot 2. Each test scripts the next answer with
 * FakeEngine::AnswerNext before calling Evaluate, then checks the returned text and the thread's
 * error state. The slot buffers outlast a request, so an old answer may still be there when a
 * later one fails. A separate test covers StrSet, which needs no context.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "EvalFixture.h"
#include "platform/ErrData.h"

namespace {

using EvalTest::EvaluatorTest;
using EvalTest::InFreshContext;
using EvalTest::Variable;
using Tavoren::CLegacyEvaluate;
using Tavoren::ErrData;
using TavorenTest::FakeAnswer;
using TavorenTest::FakeEngine;

TEST_F(EvaluatorTest, EvaluateSendsTheRewrittenTextAndAnswersTheEnginesText) {
    InFreshContext([](CLegacyEvaluate& ev) {
        std::int32_t x = 1;
        ev.Bind("X", Variable(&x));
        FakeEngine::AnswerNext(FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "2"));
        EXPECT_EQ(ev.Evaluate("x + 1"), "2");
        const TavorenTest::FakeRequest r = FakeEngine::LastRequest();
        EXPECT_EQ(r.nOp, TAV_OP_EVALUATE);
        // The lower-case x finds the name bound as X and becomes a call that passes its own name.
        // That is six characters, and the remaining four make the length 10.
        EXPECT_EQ(r.slots[0].contents, "X('X') + 1");
        EXPECT_EQ(r.slots[0].nLen, 10);
        EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
    });
}

TEST_F(EvaluatorTest, EvaluateReadsTheAnswerUpToItsLengthOrItsFirstZeroByte) {
    InFreshContext([](CLegacyEvaluate& ev) {
        struct Case {
            std::string slot2;
            std::int32_t nResult;
            std::string expected;
        };
        // The length wins in the first row and the zero byte in the second, whose string needs its
        // explicit size of 5 because a plain literal would end at that zero.
        const Case cases[] = {
            {"abcdef", 3, "abc"},
            {std::string("ab\0cd", 5), 5, "ab"},
            {"\xE9t\xE9", 3, "\u00E9t\u00E9"},
            {"", 0, ""},
        };
        for (const Case& c : cases) {
            FakeAnswer answer;
            answer.kind = TAV_KIND_TEXT_SLOT2;
            answer.slot2 = c.slot2;
            answer.nResult = c.nResult;
            FakeEngine::AnswerNext(answer);
            EXPECT_EQ(ev.Evaluate("e"), c.expected);
        }
    });
}

TEST_F(EvaluatorTest, EvaluateAnswersNothingButItsOwnRequestsText) {
    InFreshContext([](CLegacyEvaluate& ev) {
        FakeEngine::AnswerNext(FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "earlier"));
        EXPECT_EQ(ev.Evaluate("1"), "earlier");

        // A failure that says it brought a text still brings none; slot 2
        // holds the earlier answer.
        FakeAnswer failure;
        failure.result = 5;
        failure.errorCode = 12;
        failure.kind = TAV_KIND_TEXT_SLOT2;
        // Seven is the length of the word earlier, so trusting kind and length without checking
        // the result would return the previous answer.
        failure.nResult = 7;
        FakeEngine::AnswerNext(failure);
        EXPECT_EQ(ev.Evaluate("1/0"), "");
        EXPECT_EQ(ErrData::CurrentErrorCode(), 12);

        FakeEngine::AnswerNext(EvalTest::Result(-1));
        EXPECT_EQ(ev.Evaluate("1"), "");
        EXPECT_EQ(ErrData::CurrentErrorCode(), -1);
        EXPECT_EQ(ErrData::CurrentMessage(), "Internal Error");

        // Success without a text result.
        FakeEngine::AnswerNext(EvalTest::Result(0));
        EXPECT_EQ(ev.Evaluate("1"), "");
        // Success also clears the -1 left by the request before it.
        EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
    });
}

TEST_F(EvaluatorTest, AnswersOfAFailedEvaluationAreReleasedToo) {
    InFreshContext([](CLegacyEvaluate& ev) {
        std::int32_t x = 1;
        ev.Bind("X", Variable(&x));
        FakeAnswer failure = FakeAnswer::Failure(5, 9, "bad", "", "");
        failure.callbacks = {EvalTest::Call("X"), EvalTest::Call("X"), EvalTest::Call("X")};
        FakeEngine::AnswerNext(failure);
        const Tavoren::NativeHeap::Counters before = Tavoren::NativeHeap::Read();
        EXPECT_EQ(ev.Evaluate("x"), "");
        const Tavoren::NativeHeap::Counters after = Tavoren::NativeHeap::Read();
        // Three callbacks, each with one value buffer and one list node. X is answered anew each
        // time, so the same name does not share a buffer.
        EXPECT_EQ(after.allocations - before.allocations, 6u);
        EXPECT_EQ(after.frees - before.frees, 6u);
        EXPECT_EQ(ErrData::CurrentErrorCode(), 9);
    });
}

TEST(StrSetTest, StoresOneBytePerCharacterWithoutTrailingBlanks) {
    struct Case {
        std::string text;
        std::string bytes;  // without the terminator
    };
    // Only blanks at the end are cut: leading blanks and a trailing tab stay. U+0141 keeps its low
    // byte 0x41 and so turns into the letter A.
    const Case cases[] = {
        {"AB  ", "AB"},     {"   ", ""},
        {"", ""},           {" a b ", " a b"},
        {"tab\t", "tab\t"}, {"\u00E9\u0141", "\xE9\x41"},  // the low 8 bits of each code
    };
    for (const Case& c : cases) {
        const Tavoren::NativeText text = CLegacyEvaluate::StrSet(c.text);
        // Reads one character beyond the expected text so that the terminating zero is compared
        // too.
        EXPECT_EQ(std::string(text.get(), c.bytes.size() + 1), c.bytes + '\0') << c.text;
    }
}

}  // namespace
