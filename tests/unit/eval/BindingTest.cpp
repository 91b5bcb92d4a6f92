/*
 * Checks how names are bound, replaced, scoped and removed in the evaluator. A binding lives in
 * two places: the library's own table, and the engine, which learns of it through a request. A
 * fake engine records those requests and can be given an answer in advance, so the tests read one
 * side from the recorded requests and the other from ParseExpr, which rewrites the names it knows.
 * Ask goes through both by evaluating an expression. The last two tests need no engine, as they
 * look only at how a binding is classified and numbered.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EvalFixture.h"
#include "bridge/LegacySystem.h"
#include "platform/DateTime.h"
#include "platform/ErrData.h"
#include "platform/TavDate.h"
#include "platform/TavDecimal.h"
#include "platform/TavTime.h"
#include "record/CGroup.h"

namespace {

using EvalTest::Ask;
using EvalTest::EvaluatorTest;
using EvalTest::InFreshContext;
using EvalTest::RequestsAfterRegistration;
using EvalTest::TextAnswer;
using EvalTest::Variable;
using Tavoren::Binding;
using Tavoren::BoundArray;
using Tavoren::BoundExpression;
using Tavoren::BoundFunction;
using Tavoren::BoundVariable;
using Tavoren::CFieldReference;
using Tavoren::CGroup;
using Tavoren::CLegacyEvaluate;
using Tavoren::ErrData;
using Tavoren::LegacySystem;
using Tavoren::TavDate;
using Tavoren::TavDecimal;
using Tavoren::TavString;
using Tavoren::TavTime;
using Tavoren::Value;
using TavorenTest::FakeAnswer;
using TavorenTest::FakeEngine;
using TavorenTest::FakeRequest;

using S = const TavString&;

// A bind request carries the operation and the name as the caller spelled
// it, and nothing else.
void ExpectBindRequest(const FakeRequest& r, std::int32_t nOp, const std::string& name) {
    // The name is added to the output because the callers run this in loops and on several
    // requests.
    EXPECT_EQ(r.nOp, nOp) << name;
    EXPECT_EQ(r.slots[0].contents, name);
    EXPECT_EQ(r.slots[0].nLen, static_cast<std::int32_t>(name.size()));
    // The two other slots must still show their initial capacity as both length and capacity; text
    // placed in one of them by mistake would change its length.
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(r.slots[k].nLen, LegacySystem::kInitialCapacity) << name;
        EXPECT_EQ(r.slots[k].nCap, LegacySystem::kInitialCapacity) << name;
    }
    EXPECT_EQ(r.nParam1, 0);
    EXPECT_EQ(r.nParam2, 0);
    EXPECT_EQ(r.pFile, nullptr);
    EXPECT_EQ(r.pView, nullptr);
    EXPECT_EQ(r.pDriver, nullptr);
}

struct BindCase {
    const char* name;
    // Gets the evaluator and the name from the loop, so the name that is bound and the name
    // expected in the request cannot differ.
    std::function<void(CLegacyEvaluate&, const char*)> bind;
    std::int32_t nOp;
};

TEST_F(EvaluatorTest, BindRegistersEachKindByItsArgumentCount) {
    // Static, so that the lambdas below can use both objects without capturing them.
    static std::int32_t variable = 0;
    static const std::vector<Value> array{Value(std::int32_t{1})};
    // The operation is 1000 plus the number of arguments, up to nine; twelve arguments fall back
    // to 1000, the number a plain variable gets. An array is sent as 1001, like a function of one
    // argument. For other2 only the count matters, not that its arguments are integers.
    const std::vector<BindCase> cases = {
        {"myVar", [](CLegacyEvaluate& ev, const char* n) { ev.Bind(n, Variable(&variable)); },
         1000},
        {"myArr", [](CLegacyEvaluate& ev, const char* n) { ev.Bind(n, array); }, 1001},
        {"b0", [](CLegacyEvaluate& ev, const char* n) { ev.Bind(n, [] { return true; }); }, 1000},
        {"i1",
         [](CLegacyEvaluate& ev, const char* n) { ev.Bind(n, [](S) { return std::int32_t{1}; }); },
         1001},
        {"s2", [](CLegacyEvaluate& ev, const char* n) { ev.Bind(n, [](S a, S) { return a; }); },
         1002},
        {"u9",
         [](CLegacyEvaluate& ev, const char* n) {
             ev.Bind(n, [](S, S, S, S, S, S, S, S, S) { return std::uint32_t{9}; });
         },
         1009},
        {"r12",
         [](CLegacyEvaluate& ev, const char* n) {
             ev.Bind(n, [](S, S, S, S, S, S, S, S, S, S, S, S) { return 1.0; });
         },
         1000},
        {"other2", [](CLegacyEvaluate& ev, const char* n) { ev.Bind(n, [](int, int) {}); }, 1002},
        {"typed3", [](CLegacyEvaluate& ev, const char* n) { ev.Bind(n, Tavoren::B3()); }, 1003},
    };
    InFreshContext([&](CLegacyEvaluate& ev) {
        for (const BindCase& c : cases) {
            c.bind(ev, c.name);
            ExpectBindRequest(FakeEngine::LastRequest(), c.nOp, c.name);
        }
        // One request for each bind, with nothing extra sent along the way.
        EXPECT_EQ(RequestsAfterRegistration().size(), cases.size());
    });
}

TEST_F(EvaluatorTest, BindTakesValueTypesFieldsAndPlainNumbersAndIgnoresOtherReferences) {
    InFreshContext([](CLegacyEvaluate& ev) {
        TavString text("t");
        TavDecimal decimal("1.5");
        TavDate date(10);
        TavTime time(100);
        std::int32_t fieldTarget = 0;
        CFieldReference field(&fieldTarget, nullptr);
        bool b = true;
        std::uint8_t u8 = 1;
        std::int16_t i16 = 1;
        std::uint16_t u16 = 1;
        std::int32_t i32 = 1;
        std::uint32_t u32 = 1;
        double d = 1;
        ev.Bind("T", text);
        ev.Bind("DEC", decimal);
        ev.Bind("DAT", date);
        ev.Bind("TIM", time);
        ev.Bind("FLD", field);
        ev.Bind("B", Variable(&b));
        ev.Bind("U8", Variable(&u8));
        ev.Bind("I16", Variable(&i16));
        ev.Bind("U16", Variable(&u16));
        ev.Bind("I32", Variable(&i32));
        ev.Bind("U32", Variable(&u32));
        ev.Bind("D", Variable(&d));
        EXPECT_EQ(RequestsAfterRegistration().size(), 12u);
        // ParseExpr finds names regardless of case and writes each as the bound spelling followed
        // by that spelling in quotes, so the lower-case dec becomes DEC('DEC'). A name missing
        // from the table would stay as typed.
        EXPECT_EQ(ev.ParseExpr("t dec dat tim fld b u8 i16 u16 i32 u32 d"),
                  "T('T') DEC('DEC') DAT('DAT') TIM('TIM') FLD('FLD') B('B') U8('U8') I16('I16') "
                  "U16('U16') I32('I32') U32('U32') D('D')");

        std::string s = "s";
        std::int64_t i64 = 1;
        float f = 1;
        Tavoren::DateTime dt;
        TavString inVariable("v");
        CGroup group;
        ev.Bind("S", Variable(&s));
        ev.Bind("I64", Variable(&i64));
        ev.Bind("F", Variable(&f));
        ev.Bind("DT", Variable(&dt));
        // A TavString is bound directly, as text was above; wrapped in a Variable it is ignored
        // like the other types here.
        ev.Bind("V", Variable(&inVariable));
        ev.Bind("G", group);
        ev.Bind("N", std::shared_ptr<Tavoren::ITavReference>());
        // The count has not moved from 12, so the ignored references, the null one included, were
        // neither sent to the engine nor put in the table.
        EXPECT_EQ(RequestsAfterRegistration().size(), 12u);
        EXPECT_EQ(ev.ParseExpr("s i64 f dt v g n"), "s i64 f dt v g n");
    });
}

TEST_F(EvaluatorTest, BindingANameAgainReplacesItAndRegistersItAgain) {
    InFreshContext([](CLegacyEvaluate& ev) {
        std::int32_t first = 1;
        std::int32_t second = 2;
        ev.Bind("X", Variable(&first));
        ev.Bind("x", Variable(&second));
        const auto requests = RequestsAfterRegistration();
        // Replacing still sends a second request, and that one carries the new spelling. The
        // assertion also guards the index below.
        ASSERT_EQ(requests.size(), 2u);
        ExpectBindRequest(requests[1], 1000, "x");
        EXPECT_EQ(Ask("X").value, TextAnswer("2"));
        // A different kind under the same name replaces the variable too.
        ev.Bind("X", [] { return std::int32_t{3}; });
        EXPECT_EQ(Ask("X").value, TextAnswer("3"));
    });
}

TEST_F(EvaluatorTest, UnbindRemovesTheNameAsSpelledAndAlwaysTellsTheEngine) {
    InFreshContext([](CLegacyEvaluate& ev) {
        std::int32_t x = 1;
        ev.Bind("X", Variable(&x));
        ev.Unbind("x");
        EXPECT_EQ(FakeEngine::LastRequest().nOp, TAV_OP_UNBIND);
        EXPECT_EQ(FakeEngine::LastRequest().slots[0].contents, "x");
        // Lookup ignores case but Unbind does not: removing x leaves X in place, even though the
        // engine was told to unbind x.
        EXPECT_EQ(ev.ParseExpr("x"), "X('X')");
        ev.Unbind("X");
        EXPECT_EQ(ev.ParseExpr("x"), "x");
        // The name is already gone, yet the request is sent all the same.
        ev.Unbind("X");
        EXPECT_EQ(FakeEngine::LastRequest().nOp, TAV_OP_UNBIND);

        ev.BindExpression("Sum", "1+1");
        // One bind and three unbinds make four; BindExpression adds none.
        EXPECT_EQ(RequestsAfterRegistration().size(), 4u);  // expressions stay with the library
        ev.Unbind("Sum");
        ev.BindExpression("SUM", "1+1");
        // A bound expression is replaced by its text, not by a quoted name.
        EXPECT_EQ(ev.ParseExpr("sum"), "1+1");
    });
}

TEST_F(EvaluatorTest, ScopesPushPopAndUnbindAllWorkOnTheActiveTableOnly) {
    InFreshContext([](CLegacyEvaluate& ev) {
        std::int32_t x = 1;
        std::int32_t y = 2;
        ev.Bind("X", Variable(&x));

        ev.PushBind(1);
        EXPECT_EQ(FakeEngine::LastRequest().nOp, TAV_OP_PUSH_SCOPE);
        EXPECT_EQ(FakeEngine::LastRequest().nParam1, 1);
        // With 1 the new table starts as a copy of the one below, so X is still known.
        EXPECT_EQ(ev.ParseExpr("x"), "X('X')");
        ev.Unbind();
        EXPECT_EQ(FakeEngine::LastRequest().nOp, TAV_OP_UNBIND_ALL);
        // Only the copy was cleared, which is why X is back after the pop.
        EXPECT_EQ(ev.ParseExpr("x"), "x");
        ev.PopBind();
        EXPECT_EQ(FakeEngine::LastRequest().nOp, TAV_OP_POP_SCOPE);
        EXPECT_EQ(ev.ParseExpr("x"), "X('X')");

        // With 0 the new table starts empty and hides X until it is popped. The flag is also
        // passed on to the engine as the first parameter.
        ev.PushBind(0);
        EXPECT_EQ(FakeEngine::LastRequest().nParam1, 0);
        EXPECT_EQ(ev.ParseExpr("x"), "x");
        ev.Bind("Y", Variable(&y));
        ev.PopBind();
        // Y was bound in the popped table and went with it, so it stays as typed while X is
        // rewritten.
        EXPECT_EQ(ev.ParseExpr("x+y"), "X('X')+y");

        // The bottom table stays; the engine is told to pop all the same.
        const std::size_t before = FakeEngine::RequestCount();
        ev.PopBind();
        ev.PopBind();
        EXPECT_EQ(FakeEngine::RequestCount(), before + 2);
        EXPECT_EQ(FakeEngine::LastRequest().nOp, TAV_OP_POP_SCOPE);
        EXPECT_EQ(ev.ParseExpr("x"), "X('X')");
    });
}

TEST_F(EvaluatorTest, ACopiedScopeSharesTheBoundObjects) {
    InFreshContext([](CLegacyEvaluate& ev) {
        int calls = 0;
        ev.Bind("N", [&calls]() mutable { return static_cast<std::int32_t>(++calls); });
        ev.PushBind(1);
        EXPECT_EQ(Ask("N").value, TextAnswer("1"));
        ev.PopBind();
        EXPECT_EQ(Ask("N").value, TextAnswer("2"));
    });
}

TEST_F(EvaluatorTest, ABindTheEngineRefusesIsReportedAndStaysBound) {
    InFreshContext([](CLegacyEvaluate& ev) {
        // Has to be queued before the bind, because it answers the next request.
        FakeEngine::AnswerNext(FakeAnswer::Failure(3, 45, "bad name", "", ""));
        std::int32_t x = 1;
        ev.Bind("X", Variable(&x));
        EXPECT_EQ(ErrData::CurrentErrorCode(), 45);
        EXPECT_EQ(ErrData::FileErrorText(1), "bad name");
        // A refusal by the engine does not undo the entry in the library's table, so the two sides
        // can differ until the name is unbound.
        EXPECT_EQ(ev.ParseExpr("x"), "X('X')");
        // This request succeeds and so clears the error code left by the refused bind.
        ev.Unbind();
        EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
    });
}

TEST(BindFuncTest, NumbersFunctionsByParameterCountAndEverythingElseAs1000) {
    std::int32_t x = 0;
    // Has to outlive the cases, since BoundArray keeps only its address.
    const std::vector<Value> values;
    struct Case {
        Binding binding;
        bool isFunction;
        std::int32_t nOp;
    };
    // Ten arguments are past the nine that have numbers of their own and give 1000 again. An array
    // gives 1000 here too, so the 1001 seen in its bind request does not come from BindFunc.
    const std::vector<Case> cases = {
        {BoundFunction([] { return 1.0; }), true, 1000},
        {BoundFunction([](S) { return 1.0; }), true, 1001},
        {BoundFunction([](S, S, S, S, S, S, S, S, S) { return false; }), true, 1009},
        {BoundFunction([](int, double, char, int, int, int, int, int, int, int) {}), true, 1000},
        {BoundFunction([](const std::string&) { return std::string(); }), true, 1001},
        {BoundVariable{EvalTest::Variable(&x)}, false, 1000},
        {BoundArray{&values}, false, 1000},
        {BoundExpression{"1"}, false, 1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CLegacyEvaluate::IsFunction(c.binding), c.isFunction);
        EXPECT_EQ(CLegacyEvaluate::BindFunc(c.binding), c.nOp);
    }
}

TEST(BoundFunctionTest, KnowsItsKindByResultAndArity) {
    struct Case {
        BoundFunction function;
        // A letter for the result type followed by the number of arguments, such as I2 for a
        // 32-bit integer from two strings. It is empty when the engine cannot call the function.
        std::string typeName;
        int arity;
    };
    // The match on types is strict: float does not count as the double of R1, nor a 64-bit integer
    // as the 32-bit one of I2. An argument of type std::string also rules a function out, though
    // its result would fit.
    const std::vector<Case> cases = {
        {Tavoren::B0([] { return true; }), "B0", 0},
        {[](S, S) { return std::int32_t{0}; }, "I2", 2},
        // Arguments taken by value are TavString arguments too.
        // NOLINTNEXTLINE(performance-unnecessary-value-param)
        {[](TavString, TavString, TavString) { return std::uint32_t{0}; }, "U3", 3},
        {[](S) { return 0.0; }, "R1", 1},
        {[](S, S, S, S, S, S, S, S, S) { return TavString(); }, "S9", 9},
        // Not among the kinds the engine can call: wrong result or argument types.
        {[](S) { return 0.0f; }, "", 1},
        {[](S) { return std::int64_t{0}; }, "", 1},
        {[](const std::string&) { return true; }, "", 1},
        {[] {}, "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.function.TypeName(), c.typeName);
        // The arity is known even for functions without a type name, which can still be numbered
        // by their argument count.
        EXPECT_EQ(c.function.Arity(), c.arity);
        // The result letter is zero exactly when the type name is empty, so either can serve to
        // tell whether the engine can call the function.
        EXPECT_EQ(c.function.ResultLetter() != 0, !c.typeName.empty());
    }
}

}  // namespace
