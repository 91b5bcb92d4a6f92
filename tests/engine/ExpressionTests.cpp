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
// Counts the calls across evaluations; a test that checks it must set it to 0 first.
int g_calls = 0;

// Hands a text back through p: pValue points to the buffer, a new node in front of pExprList holds
// the same pointer, and nResult counts the zero byte, so "True" gives 5. Both pieces come from
// malloc and leave with p; nothing here keeps them.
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

// Picks the answer by name and by nOp, which is 1000 plus the number of arguments. The name that
// an expression repeats as its first argument is not counted: TWICE('TWICE', 21) arrives as 1001
// with "21" in pArg[0]. A name or count that fits no branch leaves p untouched.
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
        // Removes trailing blanks. For an all-blank text find_last_not_of gives npos, and npos + 1
        // wraps to 0, so the whole text is erased.
        who.erase(who.find_last_not_of(' ') + 1);
        Answer(p, who == "Ann" ? "True" : "False");
    } else if (auto it = g_values.find(name); it != g_values.end() && p->nOp == 1000) {
        Answer(p, it->second);
    }
}

// Bindings and the locale live in the engine, not in the Block: a file bound through another block
// is visible to Eval here. SetUp therefore binds the names for each test, and TearDown removes
// them and restores the separator.
class Evaluate : public ::testing::Test {
protected:
    void SetUp() override {
        // The map is global and tests change it, so it is filled anew each time.
        g_values = {{"RATE", "0.5"}, {"WHO", "Ann"}};
        b.Init(TAV_OP_REGISTER_CALLBACK).Call(Callback);
        Bind("RATE", 0);
        Bind("WHO", 0);
        Bind("TWICE", 1);
        Bind("JOIN", 2);
        Bind("ISVIP", 1);
        // FLAG is bound but has no value in g_values; a test must store one before it evaluates
        // the name.
        Bind("FLAG", 0);
    }
    void TearDown() override {
        b.Init(TAV_OP_UNBIND_ALL).Call();
        // Restored here and not only in the locale test, so that an assertion which ends that test
        // early does not leave the comma for the next one.
        b.Init(TAV_OP_LOCALE).Slot(1, "DECIMALSEPARATOR").Slot(2, ".").Call();
    }

    // The bind requests for 0, 1 and 2 arguments have consecutive codes, so the arity is added to
    // the first. A failed ASSERT leaves only this helper, and SetUp goes on with the next name.
    void Bind(const std::string& name, int arity) {
        ASSERT_EQ(b.Init(TAV_OP_BIND_NAME + arity).Slot(1, name).Call(), 0);
    }

    // The answer text, or "error N: text3" for a failure.
    std::string Eval(const std::string& text) {
        // The request runs on the fixture's block, so a test can still read b.Text after Eval
        // returns. Turning a failure into text lets one table hold values and errors side by side.
        int32_t rc = b.Init(TAV_OP_EVALUATE).Slot(1, text).Call(Callback);
        if (rc != 0) {
            return "error " + std::to_string(rc) + ": " + b.Text(3);
        }
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(b.d.nResultKind, TAV_KIND_TEXT_SLOT2);
        return b.Result(2);
    }

    Block b;
};

// The cases fix the binding order: arithmetic and & come before comparison, comparison before NOT,
// AND and OR. NOT 1 = 2 gives 1 because it means NOT (1 = 2); read as (NOT 1) = 2 it would give 0.
// Division by zero yields 0, not an error.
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

// The '|' joined to some results makes blanks at the end visible. ROUND takes a step, not a number
// of digits: 1250 by 100 gives 1300. INT cuts towards zero, a negative start in SUB counts from
// the end, and 59 is the 31 days of January plus 28. CHOOSE takes a number or a condition, where
// false picks the last of two values.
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

// Positions count from 1, and an error at the end points one past the last character: "1 +" has
// three characters and fails at 4. Bad syntax gives 501, an unknown name 502. The requests are
// made without Eval because the code and both texts are checked separately.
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
}

// Appends the second text the given number of times: Repeat("1", " + 1", 2) gives "1 + 1 + 1".
// With 0 times only the first text is left.
std::string Repeat(const std::string& first, const std::string& more, int times) {
    std::string s = first;
    for (int i = 0; i < times; ++i) {
        s += more;
    }
    return s;
}

// Only parentheses, argument lists and subscripts nest: a long run of
// operators of one level is flat, however long it is.
TEST_F(Evaluate, LongFlatExpressionsAreNotTooDeep) {
    // The values show that nothing in the run was dropped. With 300 subtractions and a final " *
    // 2" the result is 1 - 299 - 2 = -300, as only the last 1 is doubled. An odd number of NOT or
    // minus signs, 301, turns the value once. The last two rows nest just within the limit of 200.
    struct Case {
        std::string text;
        std::string value;
    } cases[] = {
        {Repeat("0", " OR 0", 200), "0"},
        {Repeat("7 = 0", " OR 7 = " + std::string("7"), 1) + Repeat("", " OR 7 = 9", 498), "1"},
        {Repeat("1", " + 1", 20000), "20001"},
        {Repeat("1", " - 1", 300) + " * 2", "-300"},
        {Repeat("'a'", " & 'a'", 200), std::string(201, 'a')},
        {Repeat("1", " AND 1", 300), "1"},
        {Repeat("1", " < 2", 300), "1"},
        {Repeat("", "NOT ", 301) + "0", "1"},
        {Repeat("", "- ", 301) + "1", "-1"},
        {Repeat("", "(", 200) + "1" + std::string(200, ')'), "1"},
        {Repeat("", "ABS(", 199) + "-1" + std::string(199, ')'), "1"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Eval(k.text), k.value) << k.text.substr(0, 60);
    }
    // The order of a flat run is still left to right.
    EXPECT_EQ(Eval("10 - 4 - 3"), "3");
    // (2 ^ 3) ^ 2 is 64; grouped from the right it would be 512.
    EXPECT_EQ(Eval("2 ^ 3 ^ 2"), "64");
    EXPECT_EQ(Eval("1 = 1 = 1"), "1");
    // OR and XOR share one level: (1 OR 1) XOR 1 is 0, whereas a tighter XOR would give 1.
    EXPECT_EQ(Eval("1 OR 1 XOR 1"), "0");

    // 201 levels are one more than allowed. The last text never closes its 5000 parentheses, so
    // the depth must be reported before the missing ')' is.
    const std::string tooDeep[] = {
        Repeat("", "(", 201) + "1" + std::string(201, ')'),
        Repeat("", "ABS(", 201) + "1" + std::string(201, ')'),
        std::string(5000, '(') + "1",
    };
    for (const std::string& text : tooDeep) {
        EXPECT_EQ(Eval(text).substr(0, 9), "error 501") << text.substr(0, 60);
        EXPECT_NE(b.Text(3).find("nests more than 200 levels deep"), std::string::npos)
            << b.Text(3);
    }
}

// Two limits apply: 1048576 bytes for one text and 50000000 units of work for one evaluation. LEN
// wraps the long texts so that the answer is short and the size of slot 2 plays no part.
TEST_F(Evaluate, TextsAndWorkAreBounded) {
    // The long INSTRING looks for 100001 bytes in 1000001, so the match starts at 1000001 - 100001
    // + 1 = 900001. With a step and a start the answer counts the steps, not the bytes: step 3
    // from 2 finds 'aa' at once and gives 1, while step 3 from 1 tries only positions 1 and 4 and
    // gives 0.
    struct Case {
        std::string text;
        std::string answer;
    } cases[] = {
        {"LEN(LEFT('a', 1048576))", "1048576"},
        {"LEN(LEFT('a', 2000000000))",
         "error 504: position 5: a text of 2000000000 bytes is longer than 1048576"},
        {"LEN(LEFT('a', 600000) & LEFT('b', 600000))",
         "error 504: position 23: a text of 1200000 bytes is longer than 1048576"},
        // Found in one pass, whatever the texts hold (LEFT pads with blanks).
        {"INSTRING(LEFT('', 100000) & 'b', LEFT('', 1000000) & 'b')", "900001"},
        {"INSTRING('aa', 'xaaxaa', 3)", "0"},
        {"INSTRING('aa', 'xaaxaa', 3, 2)", "1"},
        {"INSTRING('a', 'abab', -2, 3)", "1"},
        {"INSTRING('b', 'abab', -2, 4)", "1"},
        {"INSTRING('a', 'abab', 5000000000)", "1"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Eval(k.text), k.answer) << k.text.substr(0, 60);
    }
    // Sixty texts of a million bytes are more work than one evaluation may do.
    const std::string costly = Eval("LEN(CHOOSE(1" + Repeat("", ", LEFT('a', 1000000)", 60) + "))");
    // Each text alone is within its limit, but 60 of 1000000 bytes exceed the total, although
    // CHOOSE returns only the first. The check stops before the number, so the exact position is
    // left open.
    EXPECT_EQ(costly.substr(0, 20), "error 504: position ");
    EXPECT_NE(costly.find("the evaluation needs more than 50000000 units of work"),
              std::string::npos)
        << costly;
}

// The answer goes whole into slot 2 or not at all: a cut text would pass
// for the value.
TEST_F(Evaluate, AnAnswerLongerThanTheSlotFails) {
    // The limit concerns the answer alone: a text of 20000 bytes may exist inside the expression
    // as long as what comes out fits.
    EXPECT_EQ(Eval("LEN(LEFT('a', 20000))"), "20000");
    EXPECT_EQ(Eval("LEFT('a', 20000)"),
              "error 605: the answer has 20000 bytes, slot 2 holds 16385");
    EXPECT_EQ(b.Text(1), "Result too long");
    // An answer of exactly the slot's 16385 bytes still fits.
    EXPECT_EQ(Eval("LEFT('a', 16385)"), "a" + std::string(16384, ' '));

    b.Init(TAV_OP_EVALUATE).Slot(1, "'abcdef'");
    // aSlot counts from 0, so this is slot 2. The capacity is set after Init and again for the
    // next request. Six bytes fit into 6, so no room is needed for a zero byte; seven fail.
    b.d.aSlot[1].nCap = 6;
    EXPECT_EQ(b.Call(Callback), 0);
    EXPECT_EQ(b.Result(2), "abcdef");
    b.Init(TAV_OP_EVALUATE).Slot(1, "'abcdefg'");
    b.d.aSlot[1].nCap = 6;
    EXPECT_EQ(b.Call(Callback), 605);
}

// Locale's decimal separator is where numbers meet the program's texts:
// answers, bound names' arguments and answers, numeric texts. Literals keep
// '.', since ',' separates arguments.
TEST_F(Evaluate, TheDecimalSeparatorOfLocale) {
    auto locale = [&](const std::string& name, const std::string& value) {
        return b.Init(TAV_OP_LOCALE).Slot(1, name).Slot(2, value).Call();
    };
    // The setting's name is accepted in mixed case.
    ASSERT_EQ(locale("DecimalSeparator", ","), 0);
    // The callback must answer in the program's notation too: "0,5" times 10 gives 5.
    g_values["RATE"] = "0,5";
    // A numeric text is read with either the comma or the point, while results and arguments are
    // written with the comma only. SUB works on the characters, so '1,25' yields "1,".
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {
        {"10 / 4", "2,5"},
        {"RATE('RATE') * 10", "5"},
        {"RATE('RATE') + 0.25", "0,75"},
        {"'2,5' + 1", "3,5"},
        {"'2.5' + 1", "3,5"},
        {"'2,5' = 2.5", "1"},
        {"NUMERIC('2,5')", "1"},
        {"'x' & 1.5", "x1,5"},
        {"JOIN('JOIN', 'a', 0.5)", "a+0,5"},
        {"SUB('1,25', 1, 2)", "1,"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Eval(k.text), k.value) << k.text;
    }
    ASSERT_EQ(locale("DECIMALSEPARATOR", "."), 0);
    EXPECT_EQ(Eval("10 / 4"), "2.5");
    EXPECT_EQ(Eval("'2,5' + 1"), "1") << "not a number with '.'";

    // Nothing else is stored and ignored.
    EXPECT_EQ(locale("COLLATION", "x"), 604);
    EXPECT_EQ(b.Text(3), "unknown locale setting 'COLLATION' (known: DECIMALSEPARATOR)");
    // A refused separator leaves the one in force, as the next evaluation shows.
    EXPECT_EQ(locale("DECIMALSEPARATOR", ";"), 604);
    EXPECT_EQ(Eval("10 / 4"), "2.5");
}

// The largest number has 309 digits before the point: 10 ^ 308 passes, and big, a 1 with 309
// zeros, has 310. For an operator the position is that of its sign, so the quoted big number fails
// at the '+', at 310 + 4 = 314, where the text is turned into a number. The remainder takes the
// sign of the left side: -17 % 5 is -2.
TEST_F(Evaluate, NumbersOutOfRangeAreErrors) {
    const std::string big = "1" + std::string(309, '0');
    struct Case {
        std::string text;
        std::string answer;
    } cases[] = {
        {"10 ^ 309", "error 503: position 4: the result is too large"},
        {"(-8) ^ 0.5", "error 503: position 6: the result is not a real number"},
        {"10 ^ 300 * 10 ^ 300",
         "error 503: position 10: the number has more than 309 digits before the point"},
        {big + " + 1",
         "error 503: position 1: the number has more than 309 digits before the point"},
        {"'" + big + "' + 1", "error 503: position " + std::to_string(big.size() + 4) +
                                  ": the number has more than 309 digits before the point"},
        {"10 ^ 308 > 9 * 10 ^ 307", "1"},
        {"100000000000000000000 % 7", "2"},
        {"-17 % 5", "-2"},
        {"LEN(10 ^ 308)", "309"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Eval(k.text), k.answer) << k.text.substr(0, 60);
    }
    EXPECT_EQ(Eval("10 ^ 309").substr(0, 9), "error 503");
    EXPECT_EQ(b.Text(2), "10 ^ 309") << "text 2 is the expression";
}

// Shows when the callback is asked and which names are visible as bindings are removed and scopes
// come and go.
TEST_F(Evaluate, BoundNamesAskTheCallback) {
    // The four evaluations below each use one bound name, so the count must be exactly 4.
    g_calls = 0;
    EXPECT_EQ(Eval("RATE('RATE') * 10"), "5");
    EXPECT_EQ(Eval("WHO('WHO') & '!'"), "Ann!");
    EXPECT_EQ(Eval("TWICE('TWICE', 21)"), "42");
    EXPECT_EQ(Eval("JOIN('JOIN', 'a', 1 + 1)"), "a+2");
    EXPECT_EQ(g_calls, 4);
    g_values["RATE"] = "2";
    EXPECT_EQ(Eval("RATE('RATE') * 10"), "20") << "the value is asked for at each evaluation";

    // Unbinding ignores case: "rate" removes RATE.
    ASSERT_EQ(b.Init(TAV_OP_UNBIND).Slot(1, "rate").Call(), 0);
    EXPECT_EQ(Eval("RATE('RATE')"), "error 502: position 1: RATE");

    // Scopes: a pushed copy keeps the names; a fresh scope has none; pop returns.
    ASSERT_EQ(b.Init(TAV_OP_PUSH_SCOPE).P1(1).Call(), 0);
    EXPECT_EQ(Eval("WHO('WHO')"), "Ann");
    ASSERT_EQ(b.Init(TAV_OP_PUSH_SCOPE).P1(0).Call(), 0);
    EXPECT_EQ(Eval("WHO('WHO')"), "error 502: position 1: WHO");
    // Two scopes were pushed and three are popped; the names bound in the outermost scope must
    // still be there afterwards.
    b.Init(TAV_OP_POP_SCOPE).Call();
    b.Init(TAV_OP_POP_SCOPE).Call();
    b.Init(TAV_OP_POP_SCOPE).Call();  // the outermost scope stays
    EXPECT_EQ(Eval("WHO('WHO')"), "Ann");
}

// A bound BOOL function answers with the text True or False. By the rule for texts "False" would
// count as true, because it is not blank, so conditions must treat the two words specially.
TEST_F(Evaluate, TrueAndFalseAnswersAreBooleansInConditions) {
    for (const char* no : {"False", "FALSE", "false   ", "fAlSe"}) {
        SCOPED_TRACE(no);
        g_values["FLAG"] = no;
        // Only a condition interprets the word; as a value it keeps its case and its trailing
        // blanks.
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
    // Combines both answers: 'Ben' gives "False", NOT makes it 1, and AND with the "True" for
    // 'Ann' gives 1.
    EXPECT_EQ(Eval("ISVIP('ISVIP', 'Ann') AND NOT ISVIP('ISVIP', 'Ben')"), "1");
}

// Binding a file makes its fields usable as names, with the values its record holds after the Add.
// The file is bound through its own block and evaluated through the fixture's.
TEST_F(Evaluate, FieldsOfBoundFiles) {
    Customers c{UniqueName("EVAL")};
    ASSERT_EQ(c.Create(), 0);
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.Add(7, "Ann", "Aarau", "12.50"), 0);
    ASSERT_EQ(c.b.Init(TAV_OP_SETNULL).File(c).P1(kCity).Call(), 0);
    ASSERT_EQ(c.Run(TAV_OP_BIND_FILE), 0);
    // Field names ignore case.
    EXPECT_EQ(Eval("cus:id * 2"), "14");
    EXPECT_EQ(Eval("CUS:AMOUNT + 0.5"), "13");
    // SETNULL marks the city as null but does not erase its text, so CLIP still finds "Aarau".
    EXPECT_EQ(Eval("CLIP(CUS:NAME) & '@' & CLIP(CUS:CITY)"), "Ann@Aarau");
    // The two answers 1 and 0 are joined as texts, hence "10" and not a number.
    EXPECT_EQ(Eval("NULL(CUS:CITY) & NULL(CUS:NAME)"), "10");
    EXPECT_EQ(Eval("NULL(1)"), "error 501: position 6: NULL needs a field");
    c.Close();
}

// What was bound for a file goes with it: a later file of the same prefix is
// never shadowed by one that was closed, or let go without a Close.
TEST_F(Evaluate, BindingsGoWithTheFileTheyWereMadeFor) {
    // Both files share one declaration and therefore the name CUS:ID; the ids 7 and 9 tell which
    // of them answers.
    Customers first{UniqueName("EVAL")};
    ASSERT_EQ(first.Create(), 0);
    ASSERT_EQ(first.Open(), 0);
    ASSERT_EQ(first.Add(7, "Ann"), 0);
    ASSERT_EQ(first.Run(TAV_OP_BIND_FILE), 0);
    EXPECT_EQ(Eval("CUS:ID"), "7");
    ASSERT_EQ(first.Close(), 0);
    EXPECT_EQ(Eval("CUS:ID"), "error 502: position 1: CUS:ID");
    EXPECT_EQ(first.Run(TAV_OP_BIND_FILE), 105) << "a closed file cannot be bound";

    Customers second{UniqueName("EVAL")};
    ASSERT_EQ(second.Create(), 0);
    ASSERT_EQ(second.Open(), 0);
    ASSERT_EQ(second.Add(9, "Ben"), 0);
    ASSERT_EQ(second.Run(TAV_OP_BIND_FILE), 0);
    EXPECT_EQ(Eval("CUS:ID"), "9");

    // Reopened, the first file must be bound again, and then it is the latest.
    ASSERT_EQ(first.Open(), 0);
    // The first file holds id 7 in its record again, but opening and reading do not bind it, so
    // the second file still answers.
    ASSERT_EQ(first.Next(), 0);
    EXPECT_EQ(Eval("CUS:ID"), "9");
    ASSERT_EQ(first.Run(TAV_OP_BIND_FILE), 0);
    EXPECT_EQ(Eval("CUS:ID"), "7");
    // The second one bound again (its program kept it open) takes over.
    ASSERT_EQ(second.Run(TAV_OP_BIND_FILE), 0);
    EXPECT_EQ(Eval("CUS:ID"), "9");
    first.Close();
    second.Close();
}

}  // namespace
