// Two small files A and B with one key each, file objects that log when their
// record hooks run (and how many requests the engine had seen by then), and
// the fake engine cleared before every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/CLegacyEvaluate.h"
#include "descriptors/FileDeclaration.h"
#include "descriptors/ViewDeclaration.h"
#include "fake_engine/FakeEngine.h"
#include "files/CFile.h"
#include "files/CKey.h"
#include "platform/ErrData.h"
#include "platform/NativeHeap.h"
#include "views/CView.h"

namespace TavorenViewTest {

using Tavoren::CFile;
using Tavoren::CKey;
using Tavoren::CView;
using Tavoren::ViewComponent;
using TavorenCompilerFile::FileDeclaration;
using TavorenCompilerFile::ViewDeclaration;
using TavorenTest::FakeAnswer;
using TavorenTest::FakeEngine;
using TavorenTest::FakeRequest;
using Blob = std::vector<std::uint8_t>;

// Entries read "store A @2": the hook, the file, the requests received so far.
using HookLog = std::vector<std::string>;

class LoggingFile final : public CFile {
public:
    LoggingFile(const FileDeclaration& decl, std::string name, HookLog& log)
        : CFile(decl.Blob(), nullptr, nullptr, nullptr), m_name(std::move(name)), m_log(log) {}

    void __TAV_Store(Tavoren::CGroupBuffer&) override { Log("store"); }
    void __TAV_Retrieve(Tavoren::CGroupBuffer&) override { Log("retrieve"); }
    Tavoren::CGroup* __TAV_GetRecord() override { return nullptr; }

private:
    void Log(const char* hook) {
        m_log.push_back(std::string(hook) + " " + m_name + " @" +
                        std::to_string(FakeEngine::RequestCount()));
    }

    std::string m_name;
    HookLog& m_log;
};

inline FileDeclaration DeclareA() {
    FileDeclaration a("A");
    a.Prefix("A").Driver("MEMORY").Long("Id").String("Name", 20).Key("K", {"+Id"});
    return a;
}

inline FileDeclaration DeclareB() {
    FileDeclaration b("B");
    b.Prefix("B").Driver("MEMORY").Long("Id").Long("AId").Key("KB", {"+AId"});
    return b;
}

// An engine answer with only its result, kind and integer result set.
inline FakeAnswer Answer(std::int32_t kind, std::int32_t result = TAV_RESULT_OK,
                         std::int32_t nResult = 0) {
    FakeAnswer a;
    a.kind = kind;
    a.result = result;
    a.nResult = nResult;
    return a;
}

// Native blocks taken and not yet returned, to show that a view gives back
// everything it took.
inline std::int64_t NativeBlocksHeld() {
    const auto c = Tavoren::NativeHeap::Read();
    return static_cast<std::int64_t>(c.allocations) - static_cast<std::int64_t>(c.frees);
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The thread's context registers its callback with a request of its
        // own; make it before the recordings are cleared.
        static_cast<void>(Tavoren::CLegacyEvaluate::Evaluator());
        FakeEngine::Reset();
        Tavoren::ErrData::ClearError();
    }
    void TearDown() override { FakeEngine::Reset(); }

    Tavoren::CLegacyEvaluate& Eval() { return Tavoren::CLegacyEvaluate::Evaluator(); }

    std::vector<FakeRequest> Requests() const { return FakeEngine::Requests(); }

    FileDeclaration m_declA = DeclareA();
    FileDeclaration m_declB = DeclareB();
    HookLog m_log;
    LoggingFile m_a{m_declA, "A", m_log};
    LoggingFile m_b{m_declB, "B", m_log};
    CKey m_k{1, m_a};
    CKey m_kb{1, m_b};
};

}  // namespace TavorenViewTest
