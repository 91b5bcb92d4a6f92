/*
 * Checks how the callback answers the engine when it asks for a bound name: the bytes, their
 * length and the list nodes left in the block. Names are bound inside InFreshContext, on a worker
 * thread whose name table starts empty. Ask then builds a zeroed block, calls
 * CLegacyEvaluate::GetValue, copies the answer and releases the nodes, so asked.pValue can be
 * compared with null afterwards but must not be read. Where a test needs the callback in the
 * middle of a request, or two answers in one block, it scripts FakeEngine or fills the block
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CustomerFile.h"
#include "EvalFixture.h"
#include "platform/ErrData.h"
#include "platform/References.h"
#include "platform/TavDecimal.h"

namespace {

using EvalTest::Ask;
using EvalTest::Asked;
using EvalTest::EvaluatorTest;
using EvalTest::InFreshContext;
using EvalTest::kUntouchedResult;
using EvalTest::TextAnswer;
using EvalTest::Variable;
using Tavoren::CLegacyEvaluate;
using Tavoren::ErrData;
using Tavoren::TavDecimal;
using Tavoren::TavString;
using Tavoren::Value;
using TavorenTest::FakeAnswer;
using TavorenTest::FakeEngine;

using S = const TavString&;
using Bytes = std::vector<std::uint8_t>;

// A value built this way is answered byte for byte with no zero added: 41 00 42 comes back as
// three bytes, and the zero in the middle does not end it.
TavString RawBytes(const Bytes& bytes) {
    TavString s(0, true);
    s.AssignString(std::span<const std::uint8_t>(bytes));
    return s;
}

// Expects nResult to be 0, not kUntouchedResult: the name was found and the length reset, but
// nothing was attached. An unknown name leaves -77 instead and would fail here.
void ExpectNoAnswer(const Asked& asked, const std::string& what) {
    EXPECT_EQ(asked.nodes, 0) << what;
    EXPECT_EQ(asked.pValue, nullptr) << what;
    EXPECT_EQ(asked.nResult, 0) << what;
}

TEST_F(EvaluatorTest, VariablesAnswerTheirCurrentValueAsTextOrRawBytes) {
    InFreshContext([](CLegacyEvaluate& ev) {
        // The trailing blanks are cut before the zero is added, so six characters are answered as
        // abc plus a zero and nResult is 4.
        TavString padded("abc   ");
        TavString raw = RawBytes({0x41, 0x00, 0x42});
        // A raw string without bytes is still an answer: one node and a single zero byte, so
        // nResult is 1. That keeps it distinct from no answer, where nResult is 0.
        TavString emptyRaw(0, true);
        // Record text in the record code page: the engine gets its bytes.
        TavString euro(
            "\xE2\x82\xAC"
            "100 \xE2\x80\x9Cq\xE2\x80\x9D");
        // Two decimal places are declared, so the text is filled up to 12.50 although the value
        // was given as 12.5.
        TavDecimal decimal(5, 2, "12.5");
        std::int32_t number = 0;
        bool flag = true;
        double real = 0.5;
        ev.Bind("PADDED", padded);
        ev.Bind("RAW", raw);
        ev.Bind("EMPTYRAW", emptyRaw);
        ev.Bind("EURO", euro);
        ev.Bind("DEC", decimal);
        ev.Bind("NUM", Variable(&number));
        ev.Bind("FLAG", Variable(&flag));
        ev.Bind("REAL", Variable(&real));
        number = -7;  // read when asked, not when bound

        struct Case {
            const char* name;
            Bytes bytes;
        };
        // EURO shows the conversion: the three UTF-8 bytes of the euro sign become the one byte
        // 0x80 and the curly quotes become 0x93 and 0x94, giving eight bytes and a zero, so
        // nResult is 9.
        const std::vector<Case> cases = {
            {"PADDED", TextAnswer("abc")}, {"RAW", {0x41, 0x00, 0x42}},
            {"EMPTYRAW", TextAnswer("")},  {"DEC", TextAnswer("12.50")},
            {"NUM", TextAnswer("-7")},     {"FLAG", TextAnswer("True")},
            {"REAL", TextAnswer("0.5")},   {"EURO", {0x80, '1', '0', '0', ' ', 0x93, 'q', 0x94, 0}},
        };
        for (const Case& c : cases) {
            const Asked asked = Ask(c.name);
            EXPECT_EQ(asked.nodes, 1) << c.name;
            EXPECT_EQ(asked.nResult, static_cast<std::int32_t>(c.bytes.size())) << c.name;
            EXPECT_EQ(asked.value, c.bytes) << c.name;
        }
    });
}

TEST_F(EvaluatorTest, ArraysAnswerTheElementNamedByADecimalIndex) {
    InFreshContext([](CLegacyEvaluate& ev) {
        // Indexes count from one, so 2 gives 20. The fourth element holds no value: index 4 lies
        // inside the array yet has nothing to answer, while 5 is past its end.
        const std::vector<Value> values{Value(std::int32_t{10}), Value(std::int32_t{20}),
                                        Value(std::int32_t{30}), Value()};
        ev.Bind("ARR", values);
        // White space around the number and a leading plus sign are accepted; the refused list
        // below shows that a blank between digits is not.
        for (const char* index : {"2", " 2 ", "+2", "\t2\n"}) {
            const Asked asked = Ask("ARR", {index});
            EXPECT_EQ(asked.value, TextAnswer("20")) << index;
            EXPECT_EQ(asked.nResult, 3) << index;
        }
        EXPECT_EQ(Ask("ARR", {"3"}).value, TextAnswer("30"));
        // No such element, no value in it, or no number: no answer, never a
        // failure.
        for (const char* index :
             {"0", "5", "4", "-1", "-0", "x", "", "2.0", "2 2", "0x2", "99999999999999999999"}) {
            // The twenty-digit index is larger than a 64-bit integer can hold, so the conversion
            // has to refuse overflow instead of wrapping round to some element or throwing.
            ExpectNoAnswer(Ask("ARR", {index}), index);
        }
        // With no arguments nOp is plain TAV_OP_BIND_NAME and the pArg entries are null, so there
        // is no index text to parse.
        ExpectNoAnswer(Ask("ARR", {}), "no argument");
    });
}

TEST_F(EvaluatorTest, FunctionsAnswerTheirResultInTheTextOfTheirKind) {
    InFreshContext([](CLegacyEvaluate& ev) {
        ev.Bind("I1", [](S) { return std::int32_t{-5}; });
        // The largest unsigned value shows that the number is not passed through a signed 32-bit
        // type, which would print -1.
        ev.Bind("U0", [] { return std::uint32_t{4294967295u}; });
        ev.Bind("B2", [](S, S) { return true; });
        ev.Bind("F0", [] { return false; });
        ev.Bind("HALF", [] { return 0.5; });
        // Doubles are written with up to 15 significant digits, so a third ends after fifteen
        // threes. Very large and very small values switch to an exponent with a sign and at least
        // two digits: 1E+20 and 1E-05.
        ev.Bind("BIG", [] { return 1e20; });
        ev.Bind("SMALL", [] { return 0.00001; });
        ev.Bind("THIRD", [] { return 1.0 / 3.0; });
        ev.Bind("NAN", [] { return std::numeric_limits<double>::quiet_NaN(); });
        ev.Bind("INF", [] { return std::numeric_limits<double>::infinity(); });
        ev.Bind("NINF", [] { return -std::numeric_limits<double>::infinity(); });
        // Trailing blanks are cut from function results as they are from variables, so the two
        // blanks added here must not reach the engine.
        ev.Bind("S1", [](S a) { return TavString(a.ToString() + "  "); });

        struct Case {
            const char* name;
            std::vector<std::string> args;
            const char* text;
        };
        const std::vector<Case> cases = {
            {"I1", {"x"}, "-5"},        {"U0", {}, "4294967295"},
            {"B2", {"a", "b"}, "True"}, {"F0", {}, "False"},
            {"HALF", {}, "0.5"},        {"BIG", {}, "1E+20"},
            {"SMALL", {}, "1E-05"},     {"THIRD", {}, "0.333333333333333"},
            {"NAN", {}, "NaN"},         {"INF", {}, "Infinity"},
            {"NINF", {}, "-Infinity"},  {"S1", {"hi"}, "hi"},
        };
        for (const Case& c : cases) {
            const Asked asked = Ask(c.name, c.args);
            EXPECT_EQ(asked.value, TextAnswer(c.text)) << c.name;
            EXPECT_EQ(asked.nodes, 1) << c.name;
        }
        // Four letters of True and the terminating zero.
        EXPECT_EQ(Ask("B2", {"a", "b"}).nResult, 5);
    });
}

TEST_F(EvaluatorTest, FunctionsGetTheArgumentTextsInOrder) {
    InFreshContext([](CLegacyEvaluate& ev) {
        std::vector<std::string> seen;
        ev.Bind("F3", [&seen](S a, S b, S c) {
            seen = {a.ToString(), b.ToString(), c.ToString()};
            return TavString(a.ToString() + b.ToString() + c.ToString());
        });
        // The empty second argument must arrive as an empty text and keep its place. Byte 0xE9
        // reaches the function as U+00E9, two bytes in UTF-8, and goes back as one byte.
        EXPECT_EQ(Ask("F3", {"1", "", "\xE9"}).value, (Bytes{'1', 0xE9, 0}));
        EXPECT_EQ(seen, (std::vector<std::string>{"1", "", "\u00E9"}));
        // A record byte that the record code page reads as the euro sign
        // reaches the function as that sign and comes back as that byte.
        EXPECT_EQ(Ask("F3", {"\x80", "\x93", "\x81"}).value, (Bytes{0x80, 0x93, 0x81, 0}));
        // Byte 0x81 becomes the control character with the same number, so even a byte without a
        // printable character survives the round trip.
        EXPECT_EQ(seen, (std::vector<std::string>{"\u20AC", "\u201C", "\u0081"}));
    });
}

TEST_F(EvaluatorTest, CallsThatCannotBeAnsweredLeaveTheBlockAsTheEngineMadeIt) {
    InFreshContext([](CLegacyEvaluate& ev) {
        ev.Bind("F2", [](S, S) { return std::int32_t{1}; });
        // Binding this callable is accepted, and two arguments give the nOp that fits its two
        // parameters; the refusal comes from its int parameters and missing result.
        ev.Bind("OTHER", [](int, int) {});
        // The exception has to end inside the callback, because the engine that called it expects
        // a plain return.
        ev.Bind("THROWS", [](S) -> std::int32_t { throw std::runtime_error("no"); });
        ev.BindExpression("EXPR", "1+1");
        TavString value("v");
        ev.Bind("V", value);

        // F2 takes two arguments, so its matching nOp is 1002. This call is wrong in both number
        // and arguments; the next passes two arguments but still fails on nOp alone.
        ExpectNoAnswer(Ask("F2", {"a"}, 1001), "argument count differs from the registration");
        ExpectNoAnswer(Ask("F2", {"a", "b"}, 1003), "nOp differs from the registration");
        ExpectNoAnswer(Ask("OTHER", {"1", "2"}), "a callable the engine cannot use");
        ExpectNoAnswer(Ask("THROWS", {"x"}), "a function that throws");
        ExpectNoAnswer(Ask("EXPR"), "an expression");

        // Names compare exactly: an unknown name does not even reset nResult.
        const Asked unknown = Ask("v");
        EXPECT_EQ(unknown.nResult, kUntouchedResult);
        EXPECT_EQ(unknown.nodes, 0);
        // A null block must be tolerated: there is nowhere to put an answer, so the call just
        // returns.
        CLegacyEvaluate::GetValue(nullptr);
        // None of the refusals above, the thrown exception included, may leave an error on the
        // thread.
        EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
    });
}

TEST_F(EvaluatorTest, AFunctionMayUnbindItselfWhileTheEngineCallsIt) {
    InFreshContext([](CLegacyEvaluate& ev) {
        const std::string tail(64, 'x');  // captured state that must outlive the call
        // Unbind removes the table entry while this closure is still running, and tail is read
        // after that. It works only if the callback keeps its own hold on the function until it
        // returns. At 64 characters tail is too long for the inline storage of common string
        // implementations, so its text lives on the heap.
        ev.Bind("ONCE", [&ev, tail] {
            ev.Unbind("ONCE");
            return TavString("done" + tail.substr(0, 1));
        });
        EXPECT_EQ(Ask("ONCE").value, TextAnswer("donex"));
        EvalTest::Asked again = Ask("ONCE");
        EXPECT_EQ(again.nodes, 0);
    });
}

TEST_F(EvaluatorTest, EachAnswerIsPushedInFrontOfTheList) {
    InFreshContext([](CLegacyEvaluate& ev) {
        std::int32_t a = 1;
        std::int32_t b = 2;
        ev.Bind("A", Variable(&a));
        ev.Bind("B", Variable(&b));
        // The block is filled by hand because Ask releases its nodes after one call, and this test
        // needs two answers to pile up in the same block.
        TavData block;
        std::memset(&block, 0, sizeof block);
        block.nOp = TAV_OP_BIND_NAME;
        block.pName = "A";
        CLegacyEvaluate::GetValue(&block);
        // Saved now because the second call overwrites pValue with the answer for B.
        void* first = block.pValue;
        block.pName = "B";
        CLegacyEvaluate::GetValue(&block);
        ASSERT_NE(block.pExprList, nullptr);
        EXPECT_EQ(block.pExprList->pValue, block.pValue);
        EXPECT_EQ(std::string(static_cast<const char*>(block.pValue)), "2");
        ASSERT_NE(block.pExprList->pNext, nullptr);
        // The list now runs from B to A: the older node keeps its buffer and moves to second
        // place.
        EXPECT_EQ(block.pExprList->pNext->pValue, first);
        EXPECT_EQ(block.pExprList->pNext->pNext, nullptr);
        // No request owns this block, so the test must return both answers itself, after its last
        // read of them.
        Tavoren::RequestPath::ReleaseExprList(&block);
    });
}

TEST_F(EvaluatorTest, TheEngineAsksDuringARequestAndTheAnswersEndWithIt) {
    InFreshContext([](CLegacyEvaluate& ev) {
        std::int32_t x = 42;
        ev.Bind("X", Variable(&x));
        ev.Bind("F1", [](S a) { return TavString(a.ToString() + "!"); });
        FakeAnswer answer = FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "ok");
        answer.callbacks = {EvalTest::Call("X"), EvalTest::Call("F1", {"hey"}),
                            EvalTest::Call("UNKNOWN")};
        FakeEngine::AnswerNext(answer);
        // Read after the binding and scripting, so that the difference counts just what happens
        // during Evaluate.
        const Tavoren::NativeHeap::Counters before = Tavoren::NativeHeap::Read();
        EXPECT_EQ(ev.Evaluate("x"), "ok");
        const Tavoren::NativeHeap::Counters after = Tavoren::NativeHeap::Read();

        const auto answers = FakeEngine::CallbackAnswers();
        ASSERT_EQ(answers.size(), 3u);
        EXPECT_EQ(answers[0].value, TextAnswer("42"));
        EXPECT_EQ(answers[1].value, TextAnswer("hey!"));
        EXPECT_FALSE(answers[2].addedNode);
        // Two buffers and two nodes, all returned when the request ended.
        EXPECT_EQ(after.allocations - before.allocations, 4u);
        EXPECT_EQ(after.frees - before.frees, 4u);
    });
}

TEST_F(EvaluatorTest, AThreadWithoutAContextGetsNoAnswerAndNoContext) {
    // InFreshContext would not do here, since it calls Evaluator and so creates the very context
    // that must be absent.
    std::thread bare([] {
        const std::size_t before = FakeEngine::RequestCount();
        const Asked asked = Ask("X");
        EXPECT_EQ(asked.nResult, kUntouchedResult);
        EXPECT_EQ(asked.nodes, 0);
        // Creating a context sends a registration request, so an unchanged count shows that asking
        // did not create one.
        EXPECT_EQ(FakeEngine::RequestCount(), before);
    });
    bare.join();
}

TEST_F(EvaluatorTest, ARecordFieldIsReadFromTheRecordTheEngineIsWorkingOn) {
    InFreshContext([](CLegacyEvaluate& ev) {
        TavorenTest::CustomerFile file;
        file.Record.Id = 1;
        Tavoren::CFieldReference id(&file.Record.Id, &file.Record);
        ev.Bind("CUS:ID", id);
        // The engine has read another record into the native buffer.
        TavFile native;
        // The copy carries the same pRecord pointer, so the writes below land in the file's own
        // record buffer while file.Record still holds Id 1.
        std::memcpy(&native, file.GetTavFile(), sizeof native);
        // Little-endian bytes of 77, since 0x4D is 4 * 16 + 13.
        const std::uint8_t idBytes[4] = {0x4D, 0, 0, 0};
        std::memcpy(native.pRecord + TavorenTest::CustomerRecord::kIdOffset, idBytes,
                    sizeof idBytes);
        std::memcpy(native.pRecord + TavorenTest::CustomerRecord::kNameOffset, "Ann", 3);

        EXPECT_EQ(Ask("CUS:ID").value, TextAnswer("77"));
        // Asking for one field refreshes the record as a whole: Id changes from 1 to 77, and Name
        // is filled although it was not asked for.
        EXPECT_EQ(file.Record.Id, 77);
        EXPECT_EQ(file.Record.Name.ToString().substr(0, 3), "Ann");

        // A field of a group that belongs to no file is read as it stands.
        TavorenTest::CustomerRecord loose;
        loose.Id = 5;
        Tavoren::CFieldReference looseId(&loose.Id, &loose);
        ev.Bind("LOOSE", looseId);
        EXPECT_EQ(Ask("LOOSE").value, TextAnswer("5"));
    });
}

}  // namespace
