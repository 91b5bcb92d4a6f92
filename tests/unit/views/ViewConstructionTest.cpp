// Building a view's TavView from its blob and the program's file and key
// objects, the file list it registers, and what it refuses.
#include <cstring>
#include <functional>
#include <stdexcept>

#include "ViewTestFixture.h"
#include "record/codecs/FieldCodecs.h"

namespace TavorenViewTest {
namespace {

// Primary A projecting fields 1 and 2, one INNER join through B's key with
// linking field 3, no filter or order: components A (file), B's key.
Blob ExampleBlob() {
    // clang-format off
    return {
        0, 0, 0, 0,   0, 0, 0, 0,   24, 0, 0, 0,   17, 0, 0, 0,   2, 0, 0, 0,   41, 0, 0, 0,
        0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x01, 0x03, 0x00, 0x01, 0xFF, 0xFF,
        0x00, 0x00,
        0x00, 0x01};
    // clang-format on
}

constexpr std::size_t kStructAt = 24;
constexpr std::size_t kStructLen = 17;

void SetHeader(Blob& b, std::size_t at, std::int32_t v) {
    Tavoren::Codecs::WriteInt32(b.data() + at, v);
}

Blob Bytes(const std::uint8_t* p, std::size_t n) { return Blob(p, p + n); }

TEST_F(ViewTest, ExampleBlobGivesComponentsAndFileList) {
    const Blob blob = ExampleBlob();
    ASSERT_EQ(blob.size(), 43u);
    CView view(blob, {&m_a, &m_kb});

    TavView v;
    std::memcpy(&v, view.GetTavView(), sizeof v);
    EXPECT_EQ(v.nSize, static_cast<std::int32_t>(sizeof(TavView)));
    EXPECT_EQ(v.hDrvView, 0);
    EXPECT_EQ(v.szFilter, nullptr);
    EXPECT_EQ(v.szOrder, nullptr);
    EXPECT_EQ(Bytes(v.pStruct, kStructLen),
              Blob(blob.begin() + kStructAt, blob.begin() + kStructAt + kStructLen));
    ASSERT_NE(v.ppComps, nullptr);
    EXPECT_EQ(v.ppComps[0], m_a.GetTavFile());
    EXPECT_EQ(v.ppComps[1], m_b.GetTavKey(&m_kb));

    // The file list is A then B: a read stores and retrieves them in that order.
    FakeEngine::AnswerNext(Answer(TAV_KIND_RECORD));
    view.Next();
    EXPECT_EQ(m_log, (HookLog{"store A @0", "store B @0", "retrieve A @1", "retrieve B @1"}));
    EXPECT_EQ(view.GetFile(m_a.GetTavFile()), &m_a);
    EXPECT_EQ(view.GetFile(m_b.GetTavFile()), &m_b);
}

// Each case is a view declaration and the objects the compiler would pass
// for it; the component descriptors and the file list follow the blob's
// component order.
TEST_F(ViewTest, ComponentsFollowDeclarationOrder) {
    struct Case {
        const char* name;
        std::function<Blob()> declare;
        std::vector<ViewComponent> objects;
        std::vector<void*> comps;
        HookLog hooks;
    };
    const FileDeclaration& a = m_declA;
    const FileDeclaration& b = m_declB;
    const std::vector<Case> cases = {
        {"primary alone",
         [&] { return ViewDeclaration(a).Blob(); },
         {&m_a},
         {m_a.GetTavFile()},
         {"store A @0", "retrieve A @1"}},
        {"file join",
         [&] {
             ViewDeclaration d(a);
             d.JoinFile(b, "B:AID = A:ID").End();
             return d.Blob();
         },
         {&m_a, &m_b},
         {m_a.GetTavFile(), m_b.GetTavFile()},
         {"store A @0", "store B @0", "retrieve A @1", "retrieve B @1"}},
        // A joined again through its own key: A is registered twice, by file
        // and through the key, and is stored and retrieved twice.
        {"nested self join",
         [&] {
             ViewDeclaration d(a);
             d.JoinKey(b, "KB", std::vector<std::int32_t>{1})
                 .JoinKey(a, "K", std::vector<std::int32_t>{2})
                 .End()
                 .End();
             return d.Blob();
         },
         {&m_a, &m_kb, &m_k},
         {m_a.GetTavFile(), m_b.GetTavKey(&m_kb), m_a.GetTavKey(&m_k)},
         {"store A @0", "store B @0", "store A @0", "retrieve A @1", "retrieve B @1",
          "retrieve A @1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        FakeEngine::Reset();
        CView view(c.declare(), c.objects);
        std::vector<void*> comps(c.comps.size());
        std::memcpy(comps.data(), view.GetTavView()->ppComps, comps.size() * sizeof(void*));
        EXPECT_EQ(comps, c.comps);
        FakeEngine::AnswerNext(Answer(TAV_KIND_RECORD));
        view.Next();
        EXPECT_EQ(m_log, c.hooks);
    }
}

TEST_F(ViewTest, DeclaredTextsAreCopiedAndEverythingIsReleased) {
    const std::int64_t before = NativeBlocksHeld();
    {
        ViewDeclaration decl(m_declA);
        decl.Filter("A:Name = 'caf\u00e9'").Order("-A:Id");
        CView view(decl.Blob(), {&m_a});
        // The blob is gone; the view keeps its own copies, one byte per
        // character.
        EXPECT_STREQ(view.GetTavView()->szFilter, "A:Name = 'caf\xe9'");
        EXPECT_STREQ(view.GetTavView()->szOrder, "-A:Id");
    }
    EXPECT_EQ(NativeBlocksHeld(), before);
}

TEST_F(ViewTest, MalformedBlobIsRefusedHoldingNothing) {
    struct Case {
        const char* name;
        std::function<void(Blob&)> damage;
    };
    const std::vector<Case> cases = {
        {"header cut short", [](Blob& b) { b.resize(20); }},
        {"structure runs past the end", [](Blob& b) { SetHeader(b, 12, 20); }},
        {"structure starts inside the header", [](Blob& b) { SetHeader(b, 8, 4); }},
        {"negative structure length", [](Blob& b) { SetHeader(b, 12, -1); }},
        {"structure offset far past the end", [](Blob& b) { SetHeader(b, 8, 0x7FFFFFF0); }},
        {"kinds run past the end", [](Blob& b) { SetHeader(b, 20, 42); }},
        {"negative component count", [](Blob& b) { SetHeader(b, 16, -1); }},
        {"filter offset past the end", [](Blob& b) { SetHeader(b, 0, 43); }},
        {"negative order offset", [](Blob& b) { SetHeader(b, 4, -5); }},
        {"filter without a terminating zero", [](Blob& b) { SetHeader(b, 0, 42); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blob blob = ExampleBlob();
        c.damage(blob);
        const std::int64_t before = NativeBlocksHeld();
        EXPECT_THROW(CView(blob, {&m_a, &m_kb}), std::invalid_argument);
        EXPECT_EQ(NativeBlocksHeld(), before);
    }
    EXPECT_EQ(FakeEngine::RequestCount(), 0u);
}

TEST_F(ViewTest, ObjectsThatDoNotMatchTheComponentsAreRefused) {
    struct Case {
        const char* name;
        std::vector<ViewComponent> objects;
    };
    const std::vector<Case> cases = {
        {"fewer objects than components", {&m_a}},
        {"no objects", {}},
        {"a file where the blob has a key", {&m_a, &m_b}},
        {"a key where the blob has a file", {&m_kb, &m_kb}},
        {"a null file", {static_cast<CFile*>(nullptr), &m_kb}},
        {"a null key", {&m_a, static_cast<CKey*>(nullptr)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t before = NativeBlocksHeld();
        EXPECT_THROW(CView(ExampleBlob(), c.objects), std::invalid_argument);
        EXPECT_EQ(NativeBlocksHeld(), before);
    }
}

// A view of n file components, all of them A.
Blob FilesOnlyBlob(std::int32_t n) {
    Blob blob = ExampleBlob();
    blob.resize(41);
    blob.resize(41 + static_cast<std::size_t>(n), 0);
    SetHeader(blob, 16, n);
    return blob;
}

TEST_F(ViewTest, AThousandComponentsFitAndNoMore) {
    const std::int64_t before = NativeBlocksHeld();
    EXPECT_THROW(CView(FilesOnlyBlob(1001), std::vector<ViewComponent>(1001, ViewComponent{&m_a})),
                 std::invalid_argument);
    EXPECT_EQ(NativeBlocksHeld(), before);

    CView view(FilesOnlyBlob(1000), std::vector<ViewComponent>(1000, ViewComponent{&m_a}));
    EXPECT_THROW(view.AddFile(&m_b), std::invalid_argument);
    EXPECT_EQ(view.GetFile(m_b.GetTavFile()), nullptr);
}

TEST_F(ViewTest, AddFileAndAddKeyAppendWithoutLookingForDuplicates) {
    CView view(ExampleBlob(), {&m_a, &m_kb});
    view.AddKey(&m_k);
    view.AddFile(&m_b);
    view.Previous();
    EXPECT_EQ(m_log, (HookLog{"store A @0", "store B @0", "store A @0", "store B @0"}));
    EXPECT_EQ(view.GetFile(nullptr), nullptr);
}

}  // namespace
}  // namespace TavorenViewTest
