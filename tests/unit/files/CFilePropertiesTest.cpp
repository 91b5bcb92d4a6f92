/*
 * Runs the property getters and setters of an open customer file against a scripted fake engine,
 * and checks both what comes back and what was sent. A test scripts its answers before the call
 * that uses them, then looks at the latest recorded request or at those made since the mark left
 * by SetUp. Some properties go to the engine and others are settled by the file's own objects, so
 * an empty request list is as much a result as a matching block.
 */
#include <functional>
#include <string>
#include <vector>

#include "FilesTestSupport.h"

namespace FilesTest {
namespace {

using Tavoren::CBlob;
using Tavoren::CGroup;
using Tavoren::CKey;
using Tavoren::ErrData;
using Tavoren::Value;

class FilePropertiesTest : public FileTest {
protected:
    void SetUp() override {
        // The base step has to come first because it clears the recordings, and the mark last so
        // that whatever opening sends stays out of Since().
        FileTest::SetUp();
        OpenFile(file);
        Mark();
    }
    ProbeFile file;
};

// The six engine property requests: number in slot 1 as decimal text, index
// at offset 24, and the key or blob each one names.
TEST_F(FilePropertiesTest, EachPropertyRequestCarriesItsNumberIndexAndObject) {
    struct Case {
        const char* call;
        std::function<std::string(ProbeFile&)> run;
        std::int32_t nOp;
        bool key;
        std::int32_t blob;
        // Empty marks a getter: the loop then scripts an answer and expects slot 2 to offer its
        // whole room. A text marks a setter, whose lambda returns an empty string because the call
        // has no result to compare.
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"GetProperty", [](ProbeFile& f) { return f.GetProperty(31000, 3).Text(); },
         TAV_OP_GET_FILE_PROPERTY, false, 0, std::nullopt},
        {"SetProperty",
         [](ProbeFile& f) {
             f.SetProperty(31000, 3, Value("v1"));
             return std::string();
         },
         TAV_OP_SET_FILE_PROPERTY, false, 0, "v1"},
        {"GetKeyProperty", [](ProbeFile& f) { return f.GetKeyProperty(&f.NameKey, 31000, 3); },
         TAV_OP_GET_KEY_PROPERTY, true, 0, std::nullopt},
        {"SetKeyProperty",
         [](ProbeFile& f) {
             f.SetKeyProperty(&f.NameKey, 31000, 3, Value("v2"));
             return std::string();
         },
         TAV_OP_SET_KEY_PROPERTY, true, 0, "v2"},
        {"GetBlobProperty", [](ProbeFile& f) { return f.GetBlobProperty(2, 31000, 3); },
         TAV_OP_GET_BLOB_PROPERTY, false, 2, std::nullopt},
        {"SetBlobProperty",
         [](ProbeFile& f) {
             f.SetBlobProperty(2, 31000, 3, Value("v3"));
             return std::string();
         },
         TAV_OP_SET_BLOB_PROPERTY, false, 2, "v3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Dropping the earlier recordings is what lets each case demand exactly one request; the
        // file itself stays open from case to case.
        FakeEngine::Reset();
        if (!c.value) FakeEngine::AnswerOp(c.nOp, FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "answer"));
        EXPECT_EQ(c.run(file), c.value ? "" : "answer");
        ExpectedBlock e;
        e.nOp = c.nOp;
        // NameKey is the second key, so its record sits at zero-based position 1. The file and
        // blob calls must leave this pointer null.
        e.pTavKey = c.key ? file.KeyRecord(1) : nullptr;
        e.nParam1 = 3;
        e.nParam2 = c.blob;
        e.slots[0] = "31000";
        e.slots[1] = c.value;
        ASSERT_EQ(FakeEngine::RequestCount(), 1u);
        ExpectBlock(FakeEngine::LastRequest(), file, e);
    }
}

TEST_F(FilePropertiesTest, SettersIgnoreEverythingButAPlainText) {
    const Value notTexts[] = {Value(), Value(std::int32_t{5}), Value(Tavoren::TavString("x")),
                              Value(&file.IdKey)};
    for (const Value& v : notTexts) {
        file.SetProperty(TAV_PROP_NAME, 0, v);
        file.SetKeyProperty(&file.IdKey, TAV_PROP_KEY_LABEL, 0, v);
        file.SetBlobProperty(2, 31000, 0, v);
        file.SetProperty(TAV_PROP_MEMO_CONTENTS, -1, v);
    }
    EXPECT_TRUE(Since().empty());
    // Memo contents at index -1 are handled without the engine, so a wrongly accepted value would
    // leave no request behind. Only the length of Notes can show that it was ignored.
    EXPECT_EQ(file.Notes.Length(), 0);
}

TEST_F(FilePropertiesTest, TheRecordObjectIsAnsweredWithoutARequest) {
    const Value record = file.GetProperty(TAV_PROP_RECORD, 0);
    ASSERT_TRUE(record.Is<CGroup*>());
    // Compares addresses: the value must point at the file's own Record, not at a copy.
    EXPECT_EQ(*record.Get<CGroup*>(), &file.Record);
    EXPECT_TRUE(Since().empty());
}

TEST_F(FilePropertiesTest, AMemosContentsAreTheFilesOwnButABlobsAreAskedFor) {
    file.Notes.AssignString(std::string_view("hello"));
    const Value memo = file.GetProperty(TAV_PROP_MEMO_CONTENTS, -1);
    ASSERT_TRUE(memo.IsText());
    EXPECT_EQ(memo.Text(), "hello");
    file.SetProperty(TAV_PROP_MEMO_CONTENTS, -1, Value("changed"));
    EXPECT_EQ(file.Notes.ToString(), "changed");
    EXPECT_TRUE(Since().empty());

    FakeEngine::AnswerOp(TAV_OP_GET_FILE_PROPERTY, FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "engine"));
    // The second memo is a blob, so this read goes to the engine although index -1 did not. The
    // index travels with its sign, hence -2 in nParam1.
    const Value blob = file.GetProperty(TAV_PROP_MEMO_CONTENTS, -2);
    ASSERT_TRUE(blob.IsText());
    EXPECT_EQ(blob.Text(), "engine");
    const FakeRequest asked = FakeEngine::LastRequest();
    EXPECT_EQ(asked.nOp, TAV_OP_GET_FILE_PROPERTY);
    EXPECT_EQ(asked.slots[0].contents, "31935");
    EXPECT_EQ(asked.nParam1, -2);

    // Positive indexes, positions past the table and the lowest index are the engine's.
    for (const std::int32_t index : {1, -3, INT32_MIN})
        file.GetProperty(TAV_PROP_MEMO_CONTENTS, index);
    // One request for index -2 and three from the loop. INT32_MIN is tried because its negation
    // does not fit in 32 bits, so a plain sign change cannot turn it into a table position.
    EXPECT_EQ(Since().size(), 4u);
}

TEST_F(FilePropertiesTest, AMemosContentsAreCutToItsSize) {
    file.Notes.AssignString(std::string_view("0123456789ABC"));
    // Thirteen characters go in and ten come back, without ABC. Assigning and reading are checked
    // together, so the test does not settle which of them cuts.
    EXPECT_EQ(file.GetProperty(TAV_PROP_MEMO_CONTENTS, -1).Text(), "0123456789");
}

TEST_F(FilePropertiesTest, KeyObjectsAreNamedByTheIndex) {
    const Value second = file.GetProperty(TAV_PROP_KEY_OBJECT, 2);
    ASSERT_TRUE(second.Is<CKey*>());
    EXPECT_EQ(*second.Get<CKey*>(), &file.NameKey);
    EXPECT_TRUE(file.GetProperty(TAV_PROP_KEY_OBJECT, 3).IsNone());
    // Both lookups send a request, even the one for index 3 that finds no key. No answer is
    // scripted, so the object follows from the index, counted from 1, and not from an engine text.
    EXPECT_EQ(Since().size(), 2u);
    EXPECT_EQ(FakeEngine::LastRequest().nParam1, 3);
}

TEST_F(FilePropertiesTest, AMemoObjectIsNamedByTheNumberAfterTheColon) {
    struct Case {
        const char* answer;
        CBlob* expected;
    };
    // The part after the colon must be wholly a number and name an existing memo, counted from 1.
    // So PHOTO:2 gives Photo, while 2x, an empty number, a missing colon and 9 give no object.
    const Case cases[] = {{"PHOTO:2", &file.Photo}, {"NOTES:1", &file.Notes},
                          {"CUS:NOTES", nullptr},   {"NOTES", nullptr},
                          {"PHOTO:", nullptr},      {"PHOTO:2x", nullptr},
                          {"PHOTO:9", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        FakeEngine::AnswerNext(FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, c.answer));
        const Value memo = file.GetProperty(TAV_PROP_MEMO_OBJECT, 0);
        if (c.expected == nullptr) {
            EXPECT_TRUE(memo.IsNone());
        } else {
            ASSERT_TRUE(memo.Is<CBlob*>());
            EXPECT_EQ(*memo.Get<CBlob*>(), c.expected);
        }
    }
}

TEST_F(FilePropertiesTest, AFailedGetAnswersTheEmptyText) {
    // Each operation fails with its own code, so every error check below proves that its own call
    // set it. The reported code is the second number, 33, not the 5 before it. The failed answers
    // also carry texts, which must not leak into the results.
    FakeEngine::AnswerOp(TAV_OP_GET_FILE_PROPERTY,
                         FakeAnswer::Failure(5, 33, "message", "PHOTO:2", "detail"));
    FakeEngine::AnswerOp(TAV_OP_GET_KEY_PROPERTY,
                         FakeAnswer::Failure(5, 34, "message", "stale", "detail"));
    FakeEngine::AnswerOp(TAV_OP_GET_BLOB_PROPERTY,
                         FakeAnswer::Failure(5, 35, "message", "stale", "detail"));
    EXPECT_EQ(file.GetProperty(31000, 0).Text(), "");
    EXPECT_EQ(ErrData::CurrentErrorCode(), 33);
    // PHOTO:2 would name Photo in a successful answer; after a failure it must not be turned into
    // an object.
    EXPECT_TRUE(file.GetProperty(TAV_PROP_MEMO_OBJECT, 0).IsNone());
    EXPECT_EQ(file.GetKeyProperty(&file.IdKey, 31000, 0), "");
    EXPECT_EQ(ErrData::CurrentErrorCode(), 34);
    EXPECT_EQ(file.GetBlobProperty(2, 31000, 0), "");
    EXPECT_EQ(ErrData::CurrentErrorCode(), 35);
}

TEST_F(FilePropertiesTest, TheItemFormsUseIndexZeroWhenItIsLeftOut) {
    FakeEngine::AnswerOp(TAV_OP_GET_FILE_PROPERTY, FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, "x"));
    EXPECT_EQ(file.Item(31000).Text(), "x");
    EXPECT_EQ(FakeEngine::LastRequest().nParam1, 0);
    file.SetItem(31000, Value("y"));
    EXPECT_EQ(FakeEngine::LastRequest().nParam1, 0);
    EXPECT_EQ(FakeEngine::LastRequest().slots[1].contents, "y");
    // The three-argument form puts the index before the value, so 4 must arrive in nParam1.
    file.SetItem(31000, 4, Value("z"));
    EXPECT_EQ(FakeEngine::LastRequest().nParam1, 4);
}

}  // namespace
}  // namespace FilesTest
