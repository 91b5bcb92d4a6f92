// Expressions evaluated by the engine, with program variables, functions and
// the fields of bound files answered through the library's callback.
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>

#include "CustomerData.h"
#include "DriverSuite.h"
#include "bridge/CLegacyEvaluate.h"
#include "platform/References.h"

namespace TavorenSuite {
namespace {

using Tavoren::CLegacyEvaluate;
using Tavoren::CVariableReference;
using Tavoren::ErrData;
using Tavoren::TavDecimal;
using Tavoren::TavString;

// The evaluator outlives a test, so each test binds its names in a scope of its own. Later changes
// to the members are seen by the engine, which is why the scope must be popped while the fixture
// still exists.
class Evaluate : public DriverSuite {
protected:
    void SetUp() override {
        DriverSuite::SetUp();
        Ev().PushBind(0);
        Ev().Bind("PRICE", m_price);
        Ev().Bind("Qty", std::make_shared<CVariableReference>(&m_qty));
        Ev().Bind("WHO", m_who);
        // The argument arrives as text. std::stoi throws when it does not begin with a number, so
        // the expressions here pass QTY.
        Ev().Bind("TWICE",
                  [](const TavString& s) -> std::int32_t { return 2 * std::stoi(s.ToString()); });
        ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
    }
    void TearDown() override {
        Ev().PopBind();
        DriverSuite::TearDown();
    }
    static CLegacyEvaluate& Ev() { return CLegacyEvaluate::Evaluator(); }

    TavDecimal m_price{9, 2, "12.34"};
    std::int32_t m_qty = 3;
    TavString m_who{"Smith"};
};

struct EvalCase {
    const char* expression;
    const char* result;
};

TEST_P(Evaluate, ArithmeticStringAndComparisonWithBoundNames) {
    // Numbers lose trailing zeros: 12.34 + 0.66 gives "13". Comparisons give "1" or "0", and 0.1 +
    // 0.2 = 0.3 holds, which it would not in binary floating point. Names ignore letter case, and
    // blanks at the end do not count when strings are compared.
    const EvalCase cases[] = {
        {"qty + 2 * 5", "13"},
        {"(QTY + 1) * 2 - 3", "5"},
        {"-QTY + 10", "7"},
        {"PRICE * QTY", "37.02"},
        {"PRICE + 0.66", "13"},
        {"0.1 + 0.2 = 0.3", "1"},
        {"TWICE(QTY) + 1", "7"},
        {"UPPER(WHO) & '-' & LEN(WHO)", "SMITH-5"},
        {"'it''s ' & WHO", "it's Smith"},
        {"SUB(WHO, 2, 3)", "mit"},
        {"WHO = 'Smith   '", "1"},
        {"WHO < 'Adams'", "0"},
        {"'10' = 10", "1"},
        {"QTY >= 3 AND PRICE < 12.34", "0"},
        {"QTY <> 3 OR NOT (PRICE > 100)", "1"},
    };
    for (const EvalCase& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(Ev().Evaluate(c.expression), c.result);
        EXPECT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
    }
}

TEST_P(Evaluate, BoundVariablesAreReadWhenTheEngineAsks) {
    EXPECT_EQ(Ev().Evaluate("PRICE * QTY"), "37.02");
    m_qty = 4;
    m_price.Assign(TavDecimal(9, 2, "0.25"));
    m_who.AssignString("Jones");
    // 0.25 * 4 is 1.00, written as "1"; the values at the time of Bind would give 37.02 again.
    EXPECT_EQ(Ev().Evaluate("PRICE * QTY"), "1");
    EXPECT_EQ(Ev().Evaluate("WHO & TWICE(QTY)"), "Jones8");

    // A scope of its own hides the outer bindings until it is popped.
    Ev().PushBind(0);
    std::int32_t inner = 40;
    // The binding points at a local variable, so PopBind has to come before inner goes out of
    // scope.
    Ev().Bind("QTY", std::make_shared<CVariableReference>(&inner));
    EXPECT_EQ(Ev().Evaluate("QTY + 2"), "42");
    Ev().PopBind();
    // The outer QTY is back with its changed value, 4 and not 3.
    EXPECT_EQ(Ev().Evaluate("QTY + 2"), "6");
}

TEST_P(Evaluate, FieldsOfABoundFileAreTheCurrentRecord) {
    CustomerFile file(Fresh("cus"));
    SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
    AddCustomers(file, 10);
    SUITE_ASSERT_OK(file.Bind());
    file.ClearRec();
    file.Record.Id = 5;
    SUITE_ASSERT_OK(file.Get(&file.IdKey));
    const CustomerRow row = Read(file);
    // The prefix CUS: keeps the file's Id apart from program variables: 5 * 10 + 3 = 53.
    EXPECT_EQ(Ev().Evaluate("CUS:Id * 10 + QTY"), "53");
    std::string upper = row.name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // A STRING field is its whole width, blanks included.
    EXPECT_EQ(Ev().Evaluate("UPPER(cus:name)"), upper + std::string(20 - upper.size(), ' '));
    // Id 5 is record 6, N0222: five characters and fifteen blanks, which CLIP takes off.
    EXPECT_EQ(Ev().Evaluate("CLIP(CUS:NAME) & '|'"), row.name + "|");
    // The balance text is pasted in as a number, here 97.50.
    EXPECT_EQ(Ev().Evaluate("CUS:BALANCE = " + row.balance), "1");
    SUITE_ASSERT_OK(file.Next());
    EXPECT_EQ(Ev().Evaluate("CUS:ID"), std::to_string(file.Record.Id));
    SUITE_EXPECT_OK(file.Close());
}

TEST_P(Evaluate, BadExpressionsFailWithTheirOwnCodes) {
    EXPECT_EQ(Ev().Evaluate("1 +"), "");
    // An empty result alone does not tell the failures apart, so the code is checked before the
    // next Evaluate replaces it.
    EXPECT_EQ(ErrData::CurrentErrorCode(), kInvalidExpression) << ErrorText();
    EXPECT_EQ(Ev().Evaluate("NOSUCHNAME + 1"), "");
    EXPECT_EQ(ErrData::CurrentErrorCode(), kUnknownName) << ErrorText();
    EXPECT_EQ(Ev().Evaluate("QTY"), "3");
    EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
}

SUITE_INSTANTIATE(Evaluate);

}  // namespace
}  // namespace TavorenSuite
