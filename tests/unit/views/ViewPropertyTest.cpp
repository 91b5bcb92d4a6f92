// Properties of a view: the remembered filter and order with the declared
// texts that Open applies, the pre-parser on the way to the engine, the
// file-valued properties and what a failed get answers.
#include <cstdint>
#include <string>

#include "ViewTestFixture.h"
#include "platform/TextCodec.h"

namespace TavorenViewTest {
namespace {

using Tavoren::Value;

// The variable x appears twice, once as an operand and once inside a quoted literal, so the tests
// can tell a rewrite of names from a plain text replacement.
constexpr const char* kDeclaredFilter = "x > 1 AND A:Name <> 'caf\u00e9 x'";
// Only the operand becomes X('X'); the literal keeps its x. The name is matched without regard to
// case, since it is bound as "X" below.
constexpr const char* kSentFilter = "X('X') > 1 AND A:Name <> 'caf\u00e9 x'";
constexpr const char* kDeclaredOrder = "-A:Id";

// Compares the requests that reach the fake engine with the texts the view answers to the program.
// The view declares both a filter and an order, and one variable is bound for the pre-parser to
// find.
class ViewPropertyTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        Eval().Bind("X", m_x);
        // Clears the engine last, so that each test's request list starts empty.
        FakeEngine::Reset();
    }
    void TearDown() override {
        // Unbinding comes before the base teardown and while m_x still exists, because members are
        // destroyed only after TearDown.
        Eval().Unbind();
        ViewTest::TearDown();
    }

    static Blob DeclaredBlob(const FileDeclaration& a) {
        ViewDeclaration d(a);
        d.Filter(kDeclaredFilter).Order(kDeclaredOrder);
        return d.Blob();
    }

    // The property requests received, as (property, index, value text).
    struct PropertyRequest {
        std::int32_t nOp;
        std::string prop;
        std::int32_t index;
        std::string text;
        // Needed to compare whole vectors of requests, order included, in a single EXPECT_EQ.
        bool operator==(const PropertyRequest&) const = default;
    };
    // Reduces the received requests to the parts these tests compare. Slots are read only for
    // property requests, and the value only for a set, so an open, a close or a get shows empty
    // text there. nParam1 is taken for each request: it is the index for a property and the
    // structure length for an open.
    static std::vector<PropertyRequest> Sent() {
        std::vector<PropertyRequest> sent;
        for (const FakeRequest& r : FakeEngine::Requests()) {
            const bool set = r.nOp == TAV_OP_VIEW_SET_PROPERTY;
            const bool get = r.nOp == TAV_OP_VIEW_GET_PROPERTY;
            sent.push_back({r.nOp, set || get ? r.slots[0].contents : std::string(), r.nParam1,
                            set ? r.slots[1].contents : std::string()});
        }
        return sent;
    }
    // nParam1 of the open request: the 6 bytes of a join-less structure
    // (00 00, FF FF for no projection, 00 00).
    static PropertyRequest Open() { return {TAV_OP_VIEW_OPEN, "", 6, ""}; }
    static PropertyRequest SetProp(std::int32_t nProp, std::string_view text,
                                   std::int32_t index = 0) {
        return {TAV_OP_VIEW_SET_PROPERTY, std::to_string(nProp), index,
                Tavoren::TextCodec::Narrow(text)};
    }
    static PropertyRequest GetProp(std::int32_t nProp, std::int32_t index = 0) {
        return {TAV_OP_VIEW_GET_PROPERTY, std::to_string(nProp), index, ""};
    }

    // The marker keeps a value that is no text from passing as an empty text.
    static std::string TextOf(const Value& v) { return v.IsText() ? v.Text() : "<not a text>"; }

    Tavoren::TavString m_x{"5"};
    // Built with the fixture, before SetUp runs, so the variable is not yet bound at that point.
    // That is enough because the texts are rewritten when they are sent, not when the view is
    // constructed.
    CView m_view{DeclaredBlob(m_declA), {&m_a}};
};

TEST_F(ViewPropertyTest, OpenSendsTheDeclaredTextsRewrittenAndAnswersThemAsDeclared) {
    m_view.Open(&Eval());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. The vector comparison also fixes the order: open, then filter, then order.
    EXPECT_EQ(Sent(), (std::vector{Open(), SetProp(TAV_PROP_VIEW_FILTER, kSentFilter),
                                   SetProp(TAV_PROP_VIEW_ORDER, kDeclaredOrder)}));

    FakeEngine::Reset();
    EXPECT_EQ(TextOf(m_view.Item(TAV_PROP_VIEW_FILTER)), kDeclaredFilter);
    EXPECT_EQ(TextOf(m_view.Item(TAV_PROP_VIEW_ORDER)), kDeclaredOrder);
    // Both texts came from the view's own memory. The program gets back what was declared, not the
    // rewritten form the engine holds.
    EXPECT_EQ(FakeEngine::RequestCount(), 0u);

    m_view.SetProperty(TAV_PROP_VIEW_FILTER, 0, Value("x < 9"), &Eval());
    // With an evaluator, a set sends the rewritten filter while the view remembers the text as
    // given, which the next check reads back without another request.
    EXPECT_EQ(Sent(), (std::vector{SetProp(TAV_PROP_VIEW_FILTER, "X('X') < 9")}));
    EXPECT_EQ(TextOf(m_view.Item(TAV_PROP_VIEW_FILTER)), "x < 9");

    // Close forgets that the program chose its own texts: the declared ones
    // come back with the next Open.
    FakeEngine::Reset();
    m_view.Close();
    m_view.Open(&Eval());
    EXPECT_EQ(Sent(), (std::vector{PropertyRequest{TAV_OP_VIEW_CLOSE, "", 0, ""}, Open(),
                                   SetProp(TAV_PROP_VIEW_FILTER, kSentFilter),
                                   SetProp(TAV_PROP_VIEW_ORDER, kDeclaredOrder)}));
    EXPECT_EQ(TextOf(m_view.Item(TAV_PROP_VIEW_FILTER)), kDeclaredFilter);
}

TEST_F(ViewPropertyTest, TextsSetBeforeOpenSurviveIt) {
    m_view.SetItem(TAV_PROP_VIEW_FILTER, Value("x = 2"));
    m_view.SetItem(TAV_PROP_VIEW_ORDER, 0, Value("+A:Name"));
    // Drops whatever the two sets sent, so the check below concerns the open alone.
    FakeEngine::Reset();
    m_view.Open(&Eval());
    // Texts chosen by the program take precedence: Open does not send the declared ones over them.
    EXPECT_EQ(Sent(), (std::vector{Open()}));
    EXPECT_EQ(TextOf(m_view.Item(TAV_PROP_VIEW_FILTER)), "x = 2");
    EXPECT_EQ(TextOf(m_view.Item(TAV_PROP_VIEW_ORDER)), "+A:Name");
}

TEST_F(ViewPropertyTest, OpenWithoutEvaluatorLeavesTheTextsToTheEngine) {
    // Without an evaluator the declared texts are neither sent nor remembered, so a later get has
    // to ask the engine.
    m_view.Open(nullptr);
    FakeEngine::AnswerNext(FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "engine's filter"));
    EXPECT_EQ(TextOf(m_view.Item(TAV_PROP_VIEW_FILTER)), "engine's filter");
    EXPECT_EQ(Sent(), (std::vector{Open(), GetProp(TAV_PROP_VIEW_FILTER)}));
}

TEST_F(ViewPropertyTest, FailedOpenSendsNoTextsAndKeepsItsError) {
    FakeEngine::AnswerNext(FakeAnswer::Failure(35, 2, "File Not Found"));
    m_view.Open(&Eval());
    EXPECT_EQ(Sent(), (std::vector{Open()}));
    // The open's error code 2 is still current, as no later request has replaced it.
    EXPECT_EQ(Tavoren::ErrData::CurrentErrorCode(), 2);

    // Nothing was applied, so the next Open still brings the declared texts.
    FakeEngine::Reset();
    m_view.Open(&Eval());
    EXPECT_EQ(Sent(), (std::vector{Open(), SetProp(TAV_PROP_VIEW_FILTER, kSentFilter),
                                   SetProp(TAV_PROP_VIEW_ORDER, kDeclaredOrder)}));
}

TEST_F(ViewPropertyTest, OpenOfAViewWithoutDeclaredTextsSendsOnlyTheOpen) {
    CView view(ViewDeclaration(m_declA).Blob(), {&m_a});
    view.Open(&Eval());
    EXPECT_EQ(Sent(), (std::vector{Open()}));
    // The flags are set; no text was ever given.
    EXPECT_TRUE(view.Item(TAV_PROP_VIEW_FILTER).IsNone());
    EXPECT_TRUE(view.Item(TAV_PROP_VIEW_ORDER).IsNone());
    // The one request is the open; both gets were answered by the view itself, with no value
    // instead of an empty text.
    EXPECT_EQ(FakeEngine::RequestCount(), 1u);
}

// An integer, a real, a TavString and an empty value each send nothing, even where the TavString
// holds readable text. Only a Value holding plain text becomes a request, and its index goes
// along.
TEST_F(ViewPropertyTest, OnlyPlainTextsAreSent) {
    m_view.SetItem(TAV_PROP_VIEW_FILTER, Value(std::int32_t{5}));
    m_view.SetItem(29462, 3, Value(2.5));
    m_view.SetItem(29462, Value(Tavoren::TavString("text in a string value")));
    m_view.SetItem(29462, Value());
    EXPECT_EQ(FakeEngine::RequestCount(), 0u);

    m_view.SetItem(29462, 3, Value("plain \u00e9"));
    EXPECT_EQ(Sent(), (std::vector{SetProp(29462, "plain \u00e9", 3)}));
}

TEST_F(ViewPropertyTest, WithoutEvaluatorFilterIsSentAsGivenAndNotRemembered) {
    // The null evaluator means no rewriting, so x stays as typed. The get that follows therefore
    // goes to the engine, and its answer is returned as it stands.
    m_view.SetProperty(TAV_PROP_VIEW_FILTER, 0, Value("x > 3"), nullptr);
    FakeEngine::AnswerNext(FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "X('X') > 3"));
    EXPECT_EQ(TextOf(m_view.GetProperty(TAV_PROP_VIEW_FILTER, 0)), "X('X') > 3");
    EXPECT_EQ(Sent(),
              (std::vector{SetProp(TAV_PROP_VIEW_FILTER, "x > 3"), GetProp(TAV_PROP_VIEW_FILTER)}));
}

TEST_F(ViewPropertyTest, GetAnswersTheEngineTextOrTheEmptyText) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"text answer", FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "caf\xe9"), "caf\u00e9"},
        {"empty answer", FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, ""), ""},
        // The failure's second error text sits in slot 2's buffer.
        {"failure", FakeAnswer::Failure(35, 33, "Bad Property", "stale", "x"), ""},
        {"success without a text", FakeAnswer{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine::Reset();
        FakeEngine::AnswerNext(c.answer);
        EXPECT_EQ(TextOf(m_view.Item(29462, 4)), c.expected);
        EXPECT_EQ(Sent(), (std::vector{GetProp(29462, 4)}));
    }
}

TEST_F(ViewPropertyTest, FileValuedPropertiesAnswerTheRegisteredFile) {
    // Shares B's declaration but is not registered in the view. It shows that a file is found by
    // its descriptor address and not by what it declares.
    LoggingFile other(m_declB, "other", m_log);
    CView view(ViewDeclaration(m_declA).JoinFile(m_declB, "B:AID = A:ID").End().Blob(),
               {&m_a, &m_b});
    // The engine names a file by writing its descriptor address as decimal text, which the view
    // must parse and look up among its files.
    const auto address = [](const CFile& f) {
        return std::to_string(reinterpret_cast<std::intptr_t>(f.GetTavFile()));
    };
    struct Case {
        const char* name;
        std::int32_t nProp;
        FakeAnswer answer;
        CFile* expected;
    };
    // The "x" case requires the whole text to be a number, as a lenient parse would still find A.
    // The failure case puts A's real address in the second error text, so a view that ignored the
    // failure would wrongly answer A.
    const std::vector<Case> cases = {
        {"primary", TAV_PROP_VIEW_FILE, FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, address(m_a)), &m_a},
        {"joined", TAV_PROP_VIEW_FILE2, FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, address(m_b)), &m_b},
        {"not in the view", TAV_PROP_VIEW_FILE,
         FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, address(other)), nullptr},
        {"not a number", TAV_PROP_VIEW_FILE2,
         FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, address(m_a) + "x"), nullptr},
        {"no address", TAV_PROP_VIEW_FILE, FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "0"), nullptr},
        {"failure", TAV_PROP_VIEW_FILE, FakeAnswer::Failure(35, 33, "Bad Property", address(m_a)),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine::Reset();
        FakeEngine::AnswerNext(c.answer);
        const Value v = view.GetProperty(c.nProp, 1);
        // The request goes out in each case, with index 1 passed through; only the handling of the
        // answer differs.
        EXPECT_EQ(Sent(), (std::vector{GetProp(c.nProp, 1)}));
        if (c.expected == nullptr) {
            // An unresolved file gives an empty value, not a CFile pointer that happens to be
            // null.
            EXPECT_TRUE(v.IsNone());
        } else {
            ASSERT_TRUE(v.Is<CFile*>());
            EXPECT_EQ(*v.Get<CFile*>(), c.expected);
        }
    }
}

}  // namespace
}  // namespace TavorenViewTest
