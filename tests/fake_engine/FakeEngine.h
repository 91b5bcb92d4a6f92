// A scriptable, recording stand-in for the driver engine. The unit tests load
// it as the engine module of their base directory (bin/unit) and link it to
// script it: every block it receives is kept, byte for byte and decoded, and
// every request is answered from a script (a queue of next answers, then
// answers by operation, then success with kind 0).
//
// While answering, it can call the library's callback the way an engine
// does: with a callback block of its own that carries the name and
// arguments and the request's expression list, whose head (with the answer's
// node on it) it puts back on the request's block afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/TavWire.h"

namespace TavorenTest {

using Bytes = std::vector<std::uint8_t>;

// The wire records are packed, so a test reads a field through this copy:
// EXPECT_EQ and friends take references, and a reference bound to a
// misaligned member is undefined behaviour.
template <typename T>
T Field(T value) {
    return value;
}

// One string slot as the engine saw it.
struct FakeSlot {
    std::int32_t nLen = 0;
    std::int32_t nCap = 0;
    const char* pBuf = nullptr;
    // The first max(0, min(nLen, nCap)) bytes of the buffer; for blob
    // requests (nCap 0) the first nLen bytes.
    std::string contents;
};

// One block the engine received, copied when the request arrived.
struct FakeRequest {
    std::array<std::uint8_t, sizeof(TavData)> raw{};
    std::int32_t nOp = 0;
    const char* pDriver = nullptr;
    std::string driver;  // text at pDriver, when set
    TavView* pView = nullptr;
    TavFile* pFile = nullptr;
    TavKey* pTavKey = nullptr;
    TavKey* pTavKey2 = nullptr;
    std::int32_t nParam1 = 0;
    std::int32_t nParam2 = 0;
    std::array<FakeSlot, 3> slots{};
    ExprDesc* pExprList = nullptr;
    std::vector<TavFile*> files;  // pFiles[0 .. nParam2), nParam2 clamped to 0..100
    Bytes record;                 // pFile's record buffer at arrival
    std::string viewFilter;       // pView's filter and order at arrival
    std::string viewOrder;
    TavCB cb = nullptr;
    std::thread::id thread;
};

// A call the engine makes to the library's callback during a request.
struct FakeCallback {
    std::string name;
    std::vector<std::string> args;  // pArg1 .. pArgN
    // nOp of the callback block; 0 means 1000 + args.size().
    std::int32_t nOp = 0;
    // Call the callback registered with request 1022 on this thread instead
    // of the one passed with the request.
    bool useRegistered = false;
    // Pass the request's own block (nOp, nResult, pName, pArg and pValue are
    // restored afterwards) instead of a callback block of its own.
    bool onRequestBlock = false;
};

// What the library's callback answered.
struct FakeCallbackAnswer {
    std::string name;
    std::int32_t nResult = 0;
    void* pValue = nullptr;
    Bytes value;             // nResult bytes at pValue
    bool addedNode = false;  // a node was pushed onto the list
};

// How one request is answered.
struct FakeAnswer {
    std::int32_t result = 0;
    // Written to nParam1 when set.
    std::optional<std::int32_t> errorCode;
    // Written zero-terminated into the three slot buffers (cut to capacity)
    // when set.
    std::optional<std::array<std::string, 3>> errorTexts;
    std::int32_t kind = 0;
    std::int32_t nResult = 0;
    // Written into slot 1 / slot 2's buffer (cut to capacity, zero byte
    // after it when there is room).
    std::optional<std::string> slot1;
    std::optional<std::string> slot2;
    // Written at the start of pFile->pRecord (at most nRecLen bytes).
    std::optional<Bytes> record;
    // Made before the answer is written, in this order.
    std::vector<FakeCallback> callbacks;

    static FakeAnswer Failure(std::int32_t result, std::int32_t code, std::string text1 = {},
                              std::string text2 = {}, std::string text3 = {});
    static FakeAnswer Text(std::int32_t kind, std::string text);
};

class FakeEngine {
public:
    FakeEngine() = delete;

    // Forgets the script, the recordings and the registered callbacks.
    static void Reset();

    // Answers every later request with this operation (until Reset).
    static void AnswerOp(std::int32_t nOp, FakeAnswer answer);
    // Answers the next request, whatever its operation; queued answers come
    // before answers by operation.
    static void AnswerNext(FakeAnswer answer);

    static std::vector<FakeRequest> Requests();
    static std::size_t RequestCount();
    // The last request received; throws std::out_of_range when there is none.
    static FakeRequest LastRequest();
    static std::vector<FakeCallbackAnswer> CallbackAnswers();
    // The callback registered with request 1022 by the calling thread, or null.
    static TavCB RegisteredCallback();
};

}  // namespace TavorenTest
