/*
 * Checks how a key describes itself as text and how its property calls reach the engine through
 * its file. The description is built from a series of small property requests, so a test lists the
 * expected requests with their answers, queues the answers, calls GetDescr and compares both the
 * text and the recorded requests. The same list serves as script and expectation, which makes the
 * order of its rows part of what is tested.
 */
#include <string>
#include <utility>
#include <vector>

#include "FilesTestSupport.h"

namespace FilesTest {
namespace {

using Tavoren::Value;

// One property request GetDescr makes and the engine's answer to it.
struct Asked {
    std::int32_t nOp;
    std::int32_t nProp;
    std::int32_t nIndex;
    std::string answer;
};

// Answers are queued in row order and used up one per request. A request too many or out of order
// therefore shifts every later answer as well.
void Script(const std::vector<Asked>& asked) {
    for (const Asked& a : asked)
        FakeEngine::AnswerNext(FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, a.answer));
}

void ExpectAsked(const std::vector<FakeRequest>& requests, const std::vector<Asked>& asked,
                 const ProbeFile& file) {
    // The sizes must agree before the loop indexes both lists. A failed assertion here leaves only
    // this helper, not the calling test.
    ASSERT_EQ(requests.size(), asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectedBlock e;
        e.nOp = asked[i].nOp;
        // Key requests must carry the record of NameKey, so this helper fits only descriptions of
        // that key. Requests for a field label go to the file and carry no key.
        e.pTavKey = asked[i].nOp == TAV_OP_GET_KEY_PROPERTY ? file.KeyRecord(1) : nullptr;
        e.nParam1 = asked[i].nIndex;
        e.slots[0] = std::to_string(asked[i].nProp);
        ExpectBlock(requests[i], file, e);
    }
}

constexpr std::int32_t kKey = TAV_OP_GET_KEY_PROPERTY;
constexpr std::int32_t kFile = TAV_OP_GET_FILE_PROPERTY;

// A unique, case-sensitive primary key over LAST and then FIRST descending.
const std::vector<Asked>& TwoComponents() {
    // The answer to a component field request becomes the index of the label request after it: "3"
    // leads to field 3, CUS:LAST. Direction "1" gives a plus sign and "0" a minus sign. Built once
    // and shared by the two tests that use it.
    static const std::vector<Asked> asked = {
        {kKey, TAV_PROP_KEY_LABEL, 0, "BYNAME"},
        {kKey, TAV_PROP_KEY_COMPONENTS, 0, "2"},
        {kKey, TAV_PROP_KEY_COMPONENT_ASCENDING, 1, "1"},
        {kKey, TAV_PROP_KEY_COMPONENT_FIELD, 1, "3"},
        {kFile, TAV_PROP_FIELD_LABEL, 3, "CUS:LAST"},
        {kKey, TAV_PROP_KEY_COMPONENT_ASCENDING, 2, "0"},
        {kKey, TAV_PROP_KEY_COMPONENT_FIELD, 2, "2"},
        {kFile, TAV_PROP_FIELD_LABEL, 2, "CUS:FIRST"},
        {kKey, TAV_PROP_KEY_DUP, 0, "0"},
        {kKey, TAV_PROP_KEY_NOCASE, 0, "0"},
        {kKey, TAV_PROP_KEY_OPT, 0, "0"},
        {kKey, TAV_PROP_KEY_PRIMARY, 0, "1"},
    };
    return asked;
}

using CKeyTest = FileTest;

TEST_F(CKeyTest, GetDescrAsksTwelvePropertiesInOrderForTwoComponents) {
    ProbeFile file;
    OpenFile(file);
    // Queued only after opening, so that no request made by Open can use up an answer meant for
    // GetDescr.
    Script(TwoComponents());
    Mark();
    // Twelve requests: the label, the count, three for each of the two components, and four flags.
    // Only the flag that is set adds a word.
    EXPECT_EQ(file.NameKey.GetDescr(), "BYNAME(+CUS:LAST,-CUS:FIRST),PRIMARY");
    ExpectAsked(Since(), TwoComponents(), file);
}

TEST_F(CKeyTest, OnAClosedFileEachPropertyRequestFollowsTheFilesText) {
    ProbeFile file;
    for (const Asked& a : TwoComponents()) {
        // The file is left closed, so each property request is preceded by one that sends the
        // file's text. That one needs an answer of its own, or it would take the text meant for
        // the property.
        FakeEngine::AnswerNext(Success());
        FakeEngine::AnswerNext(FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, a.answer));
    }
    EXPECT_EQ(file.NameKey.GetDescr(), "BYNAME(+CUS:LAST,-CUS:FIRST),PRIMARY");
    const std::vector<FakeRequest> requests = FakeEngine::Requests();
    ASSERT_EQ(requests.size(), 2 * TwoComponents().size());
    for (std::size_t i = 0; i < TwoComponents().size(); ++i) {
        // Even positions hold the file's text and odd ones the property request, 24 in all for the
        // twelve rows.
        EXPECT_EQ(requests[2 * i].nOp, TAV_OP_SET_FILE_PROPERTY);
        EXPECT_EQ(requests[2 * i + 1].nOp, TwoComponents()[i].nOp);
        EXPECT_EQ(requests[2 * i + 1].slots[0].contents, std::to_string(TwoComponents()[i].nProp));
    }
}

TEST_F(CKeyTest, GetDescrReadsDirectionsFlagsAndCountsStrictly) {
    struct Case {
        const char* what;
        std::vector<Asked> asked;
        std::string descr;
    };
    // Only the first character of a flag or direction counts: "10" sets NOCASE, while "01" sorts
    // descending and " 1" leaves DUP off. Numbers must be clean throughout: "two" gives no
    // components and so no component requests, and "3a" asks for field 0, whose empty label leaves
    // just the plus sign.
    const std::vector<Case> cases = {
        {"no components",
         {{kKey, TAV_PROP_KEY_LABEL, 0, "EMPTY"},
          {kKey, TAV_PROP_KEY_COMPONENTS, 0, "0"},
          {kKey, TAV_PROP_KEY_DUP, 0, ""},
          {kKey, TAV_PROP_KEY_NOCASE, 0, ""},
          {kKey, TAV_PROP_KEY_OPT, 0, ""},
          {kKey, TAV_PROP_KEY_PRIMARY, 0, ""}},
         "EMPTY()"},
        {"every flag, in the fixed order",
         {{kKey, TAV_PROP_KEY_LABEL, 0, "K"},
          {kKey, TAV_PROP_KEY_COMPONENTS, 0, "1"},
          {kKey, TAV_PROP_KEY_COMPONENT_ASCENDING, 1, ""},
          {kKey, TAV_PROP_KEY_COMPONENT_FIELD, 1, "1"},
          {kFile, TAV_PROP_FIELD_LABEL, 1, "CUS:ID"},
          {kKey, TAV_PROP_KEY_DUP, 0, "1"},
          {kKey, TAV_PROP_KEY_NOCASE, 0, "10"},
          {kKey, TAV_PROP_KEY_OPT, 0, "1"},
          {kKey, TAV_PROP_KEY_PRIMARY, 0, "1"}},
         "K(-CUS:ID),DUP,NOCASE,OPT,PRIMARY"},
        {"a flag must start with 1",
         {{kKey, TAV_PROP_KEY_LABEL, 0, "K"},
          {kKey, TAV_PROP_KEY_COMPONENTS, 0, "1"},
          {kKey, TAV_PROP_KEY_COMPONENT_ASCENDING, 1, "01"},
          {kKey, TAV_PROP_KEY_COMPONENT_FIELD, 1, "1"},
          {kFile, TAV_PROP_FIELD_LABEL, 1, "CUS:ID"},
          {kKey, TAV_PROP_KEY_DUP, 0, " 1"},
          {kKey, TAV_PROP_KEY_NOCASE, 0, "0"},
          {kKey, TAV_PROP_KEY_OPT, 0, "0"},
          {kKey, TAV_PROP_KEY_PRIMARY, 0, "0"}},
         "K(-CUS:ID)"},
        {"a count that is no number counts as none",
         {{kKey, TAV_PROP_KEY_LABEL, 0, "K"},
          {kKey, TAV_PROP_KEY_COMPONENTS, 0, "two"},
          {kKey, TAV_PROP_KEY_DUP, 0, "1"},
          {kKey, TAV_PROP_KEY_NOCASE, 0, "0"},
          {kKey, TAV_PROP_KEY_OPT, 0, "0"},
          {kKey, TAV_PROP_KEY_PRIMARY, 0, "0"}},
         "K(),DUP"},
        {"a field number that is no number asks for field 0",
         {{kKey, TAV_PROP_KEY_LABEL, 0, "K"},
          {kKey, TAV_PROP_KEY_COMPONENTS, 0, "1"},
          {kKey, TAV_PROP_KEY_COMPONENT_ASCENDING, 1, "1"},
          {kKey, TAV_PROP_KEY_COMPONENT_FIELD, 1, "3a"},
          {kFile, TAV_PROP_FIELD_LABEL, 0, ""},
          {kKey, TAV_PROP_KEY_DUP, 0, "0"},
          {kKey, TAV_PROP_KEY_NOCASE, 0, "0"},
          {kKey, TAV_PROP_KEY_OPT, 0, "0"},
          {kKey, TAV_PROP_KEY_PRIMARY, 0, "0"}},
         "K(+)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears answers an earlier case may have left unused, which would otherwise be handed to
        // this one.
        FakeEngine::Reset();
        ProbeFile file;
        OpenFile(file);
        Script(c.asked);
        Mark();
        EXPECT_EQ(file.NameKey.GetDescr(), c.descr);
        ExpectAsked(Since(), c.asked, file);
    }
}

TEST_F(CKeyTest, KeyPropertiesGoThroughTheFile) {
    ProbeFile file;
    OpenFile(file);
    FakeEngine::AnswerOp(TAV_OP_GET_KEY_PROPERTY,
                         FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "CUS:IDKEY"));
    const Value label = file.IdKey.Item(TAV_PROP_KEY_LABEL);
    ASSERT_TRUE(label.IsText());
    EXPECT_EQ(label.Text(), "CUS:IDKEY");
    // IdKey is the first key, so its request must carry record 0; this shows that the key passes
    // itself along.
    EXPECT_EQ(FakeEngine::LastRequest().pTavKey, file.KeyRecord(0));

    file.IdKey.SetItem(TAV_PROP_KEY_LABEL, 1, Value("NEW"));
    EXPECT_EQ(FakeEngine::LastRequest().nOp, TAV_OP_SET_KEY_PROPERTY);
    EXPECT_EQ(FakeEngine::LastRequest().nParam1, 1);
    EXPECT_EQ(FakeEngine::LastRequest().slots[1].contents, "NEW");

    Mark();
    // A number is not a plain text, so the setter drops it here just as the file's own setters do,
    // without a request.
    file.IdKey.SetProp(TAV_PROP_KEY_LABEL, 0, Value(std::int32_t{3}));
    EXPECT_TRUE(Since().empty());

    // A key can also read properties of its file; the record comes back as the address of the
    // file's own Record.
    EXPECT_EQ(*file.IdKey.GetFileProp(TAV_PROP_RECORD, 0).Get<Tavoren::CGroup*>(), &file.Record);
}

}  // namespace
}  // namespace FilesTest
