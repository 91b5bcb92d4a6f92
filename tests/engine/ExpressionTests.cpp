// Evaluate (1012): the expression language, bound files (1011) and bound
// names answered through the callback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "CustomerFile.h"

using namespace EngineTest;

namespace {

// Answers like the library's callback: a text with its zero byte counted.
std::map<std::string, std::string> g_values;
int g_calls = 0;

void Answer(TavData* p, const std::string& text) {
    char* buf = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(buf, text.c_str(), text.size() + 1);
    auto* node = static_cast<ExprDesc*>(std::malloc(sizeof(ExprDesc)));
    node->pValue = buf;
    node->pNext = p->pExprList;
    p->pExprList = node;
    p->pValue = buf;
    p->nResult = static_cast<int32_t>(text.size()) + 1;
}

void Callback(TavData* p) {
    ++g_calls;
    const std::string name = p->pName;
    if (name == "TWICE" && p->nOp == 1001) {
        Answer(p, std::to_string(2 * std::atoi(p->pArg[0])));
    } else if (name == "JOIN" && p->nOp == 1002) {
        Answer(p, std::string(p->pArg[0]) + "+" + p->pArg[1]);
    } else if (name == "ISVIP" && p->nOp == 1001) {
        // A BOOL function, answered the library's way.
        std::string who = p->pArg[0];
        who.erase(who.find_last_not_of(' ') + 1);
        Answer(p, who == "Ann" ? "True" : "False");
    } else if (auto it = g_values.find(name); it != g_values.end() && p->nOp == 1000) {
        Answer(p, it->second);
    }
}

class Evaluate : public ::testing::Test {
protected:
    void SetUp() override {
        g_values = {{"RATE", "0.5"}, {"WHO", "Ann"}};
        b.Init(TAV_OP_REGISTER_CALLBACK).Call(Callback);
        Bind("RATE", 0);
        Bind("WHO", 0);
        Bind("TWICE", 1);
        Bind("JOIN", 2);
        Bind("ISVIP", 1);
        Bind("FLAG", 0);
    }
    void TearDown() override { b.Init(TAV_OP_UNBIND_ALL).Call(); }

    void Bind(const std::string& name, int arity) {
        ASSERT_EQ(b.Init(TAV_OP_BIND_NAME + arity).Slot(1, name).Call(), 0);
    }

    // The answer text, or "error N: text3" for a failure.
    std::string Eval(const std::string& text) {
        int32_t rc = b.Init(TAV_OP_EVALUATE).Slot(1, text).Call(Callback);
        if (rc != 0) {
            return "error " + std::to_string(rc) + ": " + b.Text(3);
        }
        EXPECT_EQ(b.d.nResultKind, TAV_KIND_TEXT_SLOT2);
        return b.Result(2);
    }

    Block b;
};

TEST_F(Evaluate, OperatorsLiteralsAndPrecedence) {
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"0.1 + 0.2", "0.3"},  // exact decimals
        {"19.99 * 3", "59.97"},
        {"1234567890123456789.25 + 1", "1234567890123456790.25"},
        {"10 / 4", "2.5"},
        {"7 % 3", "1"},
        {"2 ^ 10", "1024"},
        {"-2 ^ 2", "4"},  // unary minus binds tighter
        {"5 / 0", "0"},
        {"'it''s' & ' ' & 3", "it's 3"},
        {"'abc  ' = 'abc'", "1"},  // trailing blanks do not count
        {"'10' = 10.0", "1"},      // a numeric text compares as a number
        {"'abc' < 'abd'", "1"},
        {"'b' > 10", "1"},  // not a number: compared as texts
        {"3 <> 3", "0"},
        {"3 ~= 4", "1"},
        {"2 =< 2 AND 3 => 2", "1"},
        {"1 = 1 OR 1 / 0", "1"},
        {"NOT 1 = 2", "1"},
        {"~0", "1"},
        {"1 XOR 1", "0"},
        {"1 + 2 = 3 AND 'x' & 'y' = 'xy'", "1"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Eval(k.text), k.value) << k.text;
    }
}

TEST_F(Evaluate, BuiltInFunctions) {
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {
        {"UPPER('abc')", "ABC"},
        {"lower('AbC')", "abc"},
        {"CLIP('ab  ') & '|'", "ab|"},
        {"LEFT('  ab', 4) & '|'", "ab  |"},
        {"SUB('abcdef', 2, 3)", "bcd"},
        {"SUB('abcdef', -2, 2)", "ef"},
        {"LEN('abc')", "3"},
        {"INSTRING('cd', 'abcdef')", "3"},
        {"INSTRING('x', 'abcdef')", "0"},
        {"ABS(-3.5)", "3.5"},
        {"INT(-3.7)", "-3"},
        {"ROUND(2.345, 0.01)", "2.35"},
        {"ROUND(1250, 100)", "1300"},
        {"NUMERIC('12.5')", "1"},
        {"NUMERIC('12a')", "0"},
        {"DATE(2, 29, 2024) - DATE(1, 1, 2024)", "59"},
        {"DAY(DATE(3, 1, 2023))", "1"},
        {"MONTH(DATE(13, 1, 2023))", "1"},  // month 13 rolls into the next year
        {"YEAR(DATE(13, 1, 2023))", "2024"},
        {"DATE(1, 1, 1)", "1"},
        {"CHOOSE(2, 'a', 'b', 'c')", "b"},
        {"CHOOSE(1 > 2, 'yes', 'no')", "no"},
        {"TODAY() > DATE(1, 1, 2020)", "1"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Eval(k.text), k.value) << k.text;
    }
}

TEST_F(Evaluate, ErrorsNameTheExpressionAndThePosition) {
    struct Case {
        const char* text;
        int32_t code;
        const char* detail;
    } cases[] = {
        {"1 +", 501, "position 4: the expression ends too early"},
        {"(1 + 2", 501, "position 7: ')' expected"},
        {"'open", 501, "position 1: the string is not closed"},
        {"1 $ 2", 501, "position 3: unexpected character '$'"},
        {"", 501, "position 1: the expression is empty"},
        {"NOSUCH(1)", 502, "position 1: NOSUCH"},
        {"CUS:NOPE + 1", 502, "position 1: CUS:NOPE"},
        {"UPPER('a', 'b')", 501, "position 1: wrong number of arguments to UPPER"},
        {"1 + 2 3", 501, "position 7: unexpected '3'"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(b.Init(TAV_OP_EVALUATE).Slot(1, k.text).Call(Callback), k.code);
        EXPECT_EQ(b.Text(2), k.text) << "text 2 is the expression";
        EXPECT_EQ(b.Text(3), k.detail);
    }
    std::string deep(5000, '(');
    EXPECT_EQ(b.Init(TAV_OP_EVALUATE).Slot(1, deep + "1").Call(), 501);
    std::string chain = "1";
    for (int i = 0; i < 5000; ++i) {
        chain += "+1";
    }
    EXPECT_EQ(b.Init(TAV_OP_EVALUATE).Slot(1, chain).Call(), 501) << "too deep to walk safely";
}

TEST_F(Evaluate, BoundNamesAskTheCallback) {
    g_calls = 0;
    EXPECT_EQ(Eval("RATE('RATE') * 10"), "5");
    EXPECT_EQ(Eval("WHO('WHO') & '!'"), "Ann!");
    EXPECT_EQ(Eval("TWICE('TWICE', 21)"), "42");
    EXPECT_EQ(Eval("JOIN('JOIN', 'a', 1 + 1)"), "a+2");
    EXPECT_EQ(g_calls, 4);
    g_values["RATE"] = "2";
    EXPECT_EQ(Eval("RATE('RATE') * 10"), "20") << "the value is asked for at each evaluation";

    ASSERT_EQ(b.Init(TAV_OP_UNBIND).Slot(1, "rate").Call(), 0);
    EXPECT_EQ(Eval("RATE('RATE')"), "error 502: position 1: RATE");

    // Scopes: a pushed copy keeps the names; a fresh scope has none; pop returns.
    ASSERT_EQ(b.Init(TAV_OP_PUSH_SCOPE).P1(1).Call(), 0);
    EXPECT_EQ(Eval("WHO('WHO')"), "Ann");
    ASSERT_EQ(b.Init(TAV_OP_PUSH_SCOPE).P1(0).Call(), 0);
    EXPECT_EQ(Eval("WHO('WHO')"), "error 502: position 1: WHO");
    b.Init(TAV_OP_POP_SCOPE).Call();
    b.Init(TAV_OP_POP_SCOPE).Call();
    b.Init(TAV_OP_POP_SCOPE).Call();  // the outermost scope stays
    EXPECT_EQ(Eval("WHO('WHO')"), "Ann");
}

TEST_F(Evaluate, TrueAndFalseAnswersAreBooleansInConditions) {
    for (const char* no : {"False", "FALSE", "false   ", "fAlSe"}) {
        SCOPED_TRACE(no);
        g_values["FLAG"] = no;
        EXPECT_EQ(Eval("FLAG('FLAG')"), no) << "the value itself stays the text";
        EXPECT_EQ(Eval("NOT FLAG('FLAG')"), "1");
        EXPECT_EQ(Eval("~FLAG('FLAG')"), "1");
        EXPECT_EQ(Eval("FLAG('FLAG') AND 1"), "0");
        EXPECT_EQ(Eval("1 AND FLAG('FLAG')"), "0");
        EXPECT_EQ(Eval("FLAG('FLAG') OR 0"), "0");
        EXPECT_EQ(Eval("FLAG('FLAG') XOR 1"), "1");
        EXPECT_EQ(Eval("CHOOSE(FLAG('FLAG'), 'yes', 'no')"), "no");
    }
    for (const char* yes : {"True", "TRUE", "true  "}) {
        SCOPED_TRACE(yes);
        g_values["FLAG"] = yes;
        EXPECT_EQ(Eval("NOT FLAG('FLAG')"), "0");
        EXPECT_EQ(Eval("FLAG('FLAG') AND 1"), "1");
        EXPECT_EQ(Eval("FLAG('FLAG') XOR 1"), "0");
        EXPECT_EQ(Eval("CHOOSE(FLAG('FLAG'), 'yes', 'no')"), "yes");
    }
    // Only the two words: other texts keep the rule that non-blank is true.
    for (const char* other : {"Falsehood", "False x", " False", "no", "0.0x"}) {
        SCOPED_TRACE(other);
        g_values["FLAG"] = other;
        EXPECT_EQ(Eval("NOT FLAG('FLAG')"), "0");
    }
    g_values["FLAG"] = "   ";
    EXPECT_EQ(Eval("NOT FLAG('FLAG')"), "1") << "a blank text is false";
    EXPECT_EQ(Eval("NOT 'False'"), "1") << "a literal text reads the same way";
    EXPECT_EQ(Eval("ISVIP('ISVIP', 'Ann') AND NOT ISVIP('ISVIP', 'Ben')"), "1");
}

TEST_F(Evaluate, FieldsOfBoundFiles) {
    Customers c{UniqueName("EVAL")};
    ASSERT_EQ(c.Create(), 0);
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.Add(7, "Ann", "Aarau", "12.50"), 0);
    ASSERT_EQ(c.b.Init(TAV_OP_SETNULL).File(c).P1(kCity).Call(), 0);
    ASSERT_EQ(c.Run(TAV_OP_BIND_FILE), 0);
    EXPECT_EQ(Eval("cus:id * 2"), "14");
    EXPECT_EQ(Eval("CUS:AMOUNT + 0.5"), "13");
    EXPECT_EQ(Eval("CLIP(CUS:NAME) & '@' & CLIP(CUS:CITY)"), "Ann@Aarau");
    EXPECT_EQ(Eval("NULL(CUS:CITY) & NULL(CUS:NAME)"), "10");
    EXPECT_EQ(Eval("NULL(1)"), "error 501: position 6: NULL needs a field");
    c.Close();
}

}  // namespace
