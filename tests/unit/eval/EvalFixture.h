// Shared helpers of the evaluator tests: a fresh engine context per test and
// callback blocks the way the engine builds them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeEngine.h"
#include "bridge/CLegacyEvaluate.h"
#include "bridge/RequestPath.h"
#include "platform/NativeHeap.h"
#include "platform/References.h"

namespace EvalTest {

using Tavoren::CLegacyEvaluate;
using TavorenTest::FakeEngine;

// The context belongs to its thread; a thread of its own gives every test a
// context with a single empty name table and an error state of its own.
inline void InFreshContext(const std::function<void(CLegacyEvaluate&)>& body) {
    std::thread worker([&body] { body(CLegacyEvaluate::Evaluator()); });
    worker.join();
}

class EvaluatorTest : public ::testing::Test {
protected:
    void SetUp() override { FakeEngine::Reset(); }
};

// A variable the name tables keep alive.
template <typename T>
std::shared_ptr<Tavoren::ITavReference> Variable(T* target) {
    return std::make_shared<Tavoren::CVariableReference>(Tavoren::VariablePointer(target));
}

// Requests after the context's callback registration.
inline std::vector<TavorenTest::FakeRequest> RequestsAfterRegistration() {
    std::vector<TavorenTest::FakeRequest> all = FakeEngine::Requests();
    std::erase_if(
        all, [](const TavorenTest::FakeRequest& r) { return r.nOp == TAV_OP_REGISTER_CALLBACK; });
    return all;
}

// What one callback call left in a block of the engine's own.
struct Asked {
    std::int32_t nResult = 0;
    void* pValue = nullptr;
    std::vector<std::uint8_t> value;  // nResult bytes at pValue when a node was added
    int nodes = 0;
};

inline constexpr std::int32_t kUntouchedResult = -77;

// Calls the thread's callback with `name` and `args` (nOp 1000 + argument
// count unless given), then releases what it attached.
inline Asked Ask(const std::string& name, const std::vector<std::string>& args = {},
                 std::int32_t nOp = 0) {
    TavData block;
    std::memset(&block, 0, sizeof block);
    block.nOp = nOp != 0 ? nOp : TAV_OP_BIND_NAME + static_cast<std::int32_t>(args.size());
    block.nResult = kUntouchedResult;
    block.pName = name.c_str();
    for (std::size_t k = 0; k < args.size() && k < 9; ++k) block.pArg[k] = args[k].c_str();
    CLegacyEvaluate::GetValue(&block);
    Asked asked;
    asked.nResult = block.nResult;
    asked.pValue = block.pValue;
    for (const ExprDesc* node = block.pExprList; node != nullptr; node = node->pNext) ++asked.nodes;
    if (asked.nodes > 0 && block.nResult > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(block.pValue);
        asked.value.assign(bytes, bytes + block.nResult);
    }
    Tavoren::RequestPath::ReleaseExprList(&block);
    return asked;
}

// The engine asks for `name` during the request.
inline TavorenTest::FakeCallback Call(std::string name, std::vector<std::string> args = {}) {
    TavorenTest::FakeCallback call;
    call.name = std::move(name);
    call.args = std::move(args);
    return call;
}

// An answer with only a result: 0 success, -1 internal failure.
inline TavorenTest::FakeAnswer Result(std::int32_t result) {
    TavorenTest::FakeAnswer answer;
    answer.result = result;
    return answer;
}

inline std::vector<std::uint8_t> BytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// A text answer: its bytes and the terminating zero.
inline std::vector<std::uint8_t> TextAnswer(const std::string& s) {
    std::vector<std::uint8_t> bytes = BytesOf(s);
    bytes.push_back(0);
    return bytes;
}

}  // namespace EvalTest
