#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EvalFixture.h"
#include "platform/TavString.h"

namespace {

using EvalTest::EvaluatorTest;
using EvalTest::InFreshContext;
using EvalTest::Variable;
using Tavoren::CLegacyEvaluate;
using Tavoren::ParsedSet;
using Tavoren::TavString;
using Tavoren::Value;

struct Rewrite {
    const char* text;
    const char* expected;
};

// X, Y and PRE:CODE variables, A an array, F and G functions, TOTAL and
// LOOP expressions (the second one mentioning itself).
class PreParserTest : public EvaluatorTest {
protected:
    void Check(const std::vector<Rewrite>& rows) {
        InFreshContext([&](CLegacyEvaluate& ev) {
            std::int32_t x = 1;
            std::int32_t y = 2;
            std::int32_t code = 3;
            const std::vector<Value> a{Value(std::int32_t{10})};
            ev.Bind("x", Variable(&x));
            ev.Bind("Y", Variable(&y));
            ev.Bind("pre:code", Variable(&code));
            ev.Bind("A", a);
            ev.Bind("F", [](const TavString&, const TavString&) { return true; });
            ev.Bind("g", [](const TavString&) { return std::int32_t{0}; });
            ev.BindExpression("TOTAL", "X+Y");
            ev.BindExpression("LOOP", "LOOP+1");
            for (const Rewrite& row : rows)
                EXPECT_EQ(ev.ParseExpr(row.text), row.expected) << "text: " << row.text;
        });
    }
};

TEST_F(PreParserTest, RewritesBoundNamesAndLeavesTheRest) {
    Check({
        {"x + 1", "X('X') + 1"},
        {"X='abc x'", "X('X')='abc x'"},
        {"F(x, 'y')", "F('F',X('X'), 'y')"},
        {"F()", "F('F',)"},
        {"G (y)", "G('G',Y('Y'))"},
        {"A[2] + 1", "A('A',2) + 1"},
        {"A [2]", "A('A',2)"},
        {"A[2]", "A('A',2)"},
        {"a", "A('A',)"},
        {"total*2", "X('X')+Y('Y')*2"},
        {"loop", "+1"},
        {"pre:code = 5", "PRE:CODE('PRE:CODE') = 5"},
        {"Fil.x", "Fil.X('X')"},
        {"2x+x2", "2x+x2"},
        {"unknown_1 > 3", "unknown_1 > 3"},
        {"'it''s' & x", "'it''s' & X('X')"},
        {"", ""},
    });
}

TEST_F(PreParserTest, RewritesMalformedTextByTheSameRules) {
    Check({
        // A function name at the end, or followed by something other than
        // its argument list.
        {"F", "F('F',"},
        {"1 + f", "1 + F('F',"},
        {"F x", "F('F',X('X')"},
        {"F 'a'", "F('F','a'"},
        // The index runs to the next bracket, or to the end, and is taken
        // as it stands: names are not rewritten and apostrophes open nothing.
        {"A 2", "A('A',2)"},
        {"A[2", "A('A',2)"},
        {"A[x]", "A('A',x)"},
        {"A['x]'] + 1", "A('A','x)'] + 1"},
        {"A", "A('A',)"},
        // An apostrophe that ends a name opens a literal; an open literal
        // runs to the end.
        {"x'y x'", "X('X')'y x'"},
        {"'open x", "'open x"},
        {"x '", "X('X') '"},
        // Nested calls and bound names in argument lists.
        {"F(G(x), total)", "F('F',G('G',X('X')), X('X')+Y('Y'))"},
        {"Y:Z", "Y:Z"},
    });
}

TEST_F(EvaluatorTest, ExpressionsExpandOnlyUnderUpperCaseNamesAndStopWhereTheyReachThemselves) {
    InFreshContext([](CLegacyEvaluate& ev) {
        std::int32_t x = 1;
        ev.Bind("X", Variable(&x));
        ev.BindExpression("sum", "X+1");
        ev.BindExpression("P", "Q*2");
        ev.BindExpression("Q", "P+1");
        ev.BindExpression("NESTED", "(P)");
        EXPECT_EQ(ev.ParseExpr("sum"), "sum");
        // P expands Q, whose P is already being expanded.
        EXPECT_EQ(ev.ParseExpr("p"), "+1*2");
        EXPECT_EQ(ev.ParseExpr("NESTED-NESTED"), "(+1*2)-(+1*2)");
        // The caller's own in-progress set is honoured and left as it was.
        ParsedSet parsed{"Q*2"};
        EXPECT_EQ(ev.ParseExpr("P + x", &parsed), " + X('X')");
        EXPECT_EQ(parsed, ParsedSet{"Q*2"});
    });
}

}  // namespace
