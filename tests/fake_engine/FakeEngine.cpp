/*
 * Answers driver requests from a script and records them for the tests. A test sets answers
 * through FakeEngine; each request then enters at TavorenDrv, which records the block and takes an
 * answer under one lock, makes the scripted callbacks without it, and finally writes the answer
 * into the block. Script, recordings and registered callbacks live in one shared State, so a test
 * that wants a clean start calls Reset first, and requests from several threads end up in the same
 * list.
 */
#include "FakeEngine.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "bridge/TavorenDrv.h"

namespace TavorenTest {

namespace {

// Keeps the recorded blocks of a runaway test from growing without bound.
constexpr std::int32_t kMaxRecordedRecord = 1 << 20;

// The mutex guards the other members. Entries of next are used up one by one, while those of byOp
// stay until they are replaced or Reset clears them.
struct State {
    std::mutex mutex;
    std::deque<FakeAnswer> next;
    std::map<std::int32_t, FakeAnswer> byOp;
    std::vector<FakeRequest> requests;
    std::vector<FakeCallbackAnswer> answers;
    std::map<std::thread::id, TavCB> registered;
};

State& Shared() {
    static State state;
    return state;
}

std::string ZeroTerminated(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// A slot with nLen 7 and nCap 5 yields five bytes of contents; with nCap 0 it yields all seven.
FakeSlot RecordSlot(const TavSlot& slot) {
    FakeSlot seen;
    seen.nLen = slot.nLen;
    seen.nCap = slot.nCap;
    seen.pBuf = slot.pBuf;
    if (seen.pBuf != nullptr && seen.nLen > 0) {
        const std::int32_t n = seen.nCap > 0 ? std::min(seen.nLen, seen.nCap) : seen.nLen;
        seen.contents.assign(slot.pBuf, static_cast<std::size_t>(n));
    }
    return seen;
}

// Texts and record bytes are copied because the caller may reuse its buffers after the request;
// the pointers are kept as received and should not be followed later.
FakeRequest Record(const TavData* p, TavCB cb) {
    FakeRequest r;
    std::memcpy(r.raw.data(), p, sizeof(TavData));
    r.nOp = p->nOp;
    r.pDriver = p->pDriver;
    r.driver = ZeroTerminated(p->pDriver);
    r.pView = p->pView;
    r.pFile = p->pFile;
    r.pTavKey = p->pTavKey;
    r.pTavKey2 = p->pTavKey2;
    r.nParam1 = p->nParam1;
    r.nParam2 = p->nParam2;
    for (std::size_t k = 0; k < r.slots.size(); ++k) r.slots[k] = RecordSlot(p->aSlot[k]);
    r.pExprList = p->pExprList;
    // nParam2 is not checked against the operation, so it is clamped before it serves as a count:
    // -1 gives no files.
    const std::int32_t nFiles = std::clamp<std::int32_t>(r.nParam2, 0, TAV_MAX_BLOCK_FILES);
    for (std::int32_t i = 0; i < nFiles; ++i) r.files.push_back(p->pFiles[i]);
    if (p->pFile != nullptr) {
        TavFile f;
        std::memcpy(&f, p->pFile, sizeof f);
        if (f.pRecord != nullptr && f.nRecLen > 0 && f.nRecLen <= kMaxRecordedRecord)
            r.record.assign(f.pRecord, f.pRecord + f.nRecLen);
    }
    if (p->pView != nullptr) {
        TavView v;
        std::memcpy(&v, p->pView, sizeof v);
        r.viewFilter = ZeroTerminated(v.szFilter);
        r.viewOrder = ZeroTerminated(v.szOrder);
    }
    r.cb = cb;
    r.thread = std::this_thread::get_id();
    return r;
}

// Writes bytes into a slot the way an engine returns a text: cut to the
// room the slot offers, always followed by a zero byte (the buffer has one
// byte more than its capacity).
void WriteSlot(TavSlot& slot, const std::string& text) {
    if (slot.pBuf == nullptr) return;
    // With nCap 4, abcdef becomes abcd and the zero goes into the fifth byte; without room only
    // the zero is written. The slot's nLen stays as it was.
    const std::size_t room = slot.nCap > 0 ? static_cast<std::size_t>(slot.nCap) : 0;
    const std::size_t n = std::min(text.size(), room);
    std::memcpy(slot.pBuf, text.data(), n);
    slot.pBuf[n] = '\0';
}

// The caller holds the mutex. A queued answer is moved out and gone, an answer by operation is
// copied and serves again.
FakeAnswer TakeAnswer(State& state, std::int32_t nOp) {
    if (!state.next.empty()) {
        FakeAnswer answer = std::move(state.next.front());
        state.next.pop_front();
        return answer;
    }
    if (auto it = state.byOp.find(nOp); it != state.byOp.end()) return it->second;
    return FakeAnswer{};
}

TavCB RegisteredOnThisThread(State& state) {
    auto it = state.registered.find(std::this_thread::get_id());
    return it != state.registered.end() ? it->second : nullptr;
}

// The block points into call.name and texts, so both must outlive the callback. With two arguments
// and no nOp of its own the call gets 1002; result and value start empty, so an unanswered
// callback does not show old ones.
void FillCallbackBlock(TavData* b, const FakeCallback& call, std::vector<std::string>& texts) {
    texts.assign(call.args.begin(), call.args.end());
    b->nOp = call.nOp != 0 ? call.nOp : 1000 + static_cast<std::int32_t>(call.args.size());
    b->nResult = 0;
    b->pName = call.name.c_str();
    for (std::size_t i = 0; i < 9; ++i) b->pArg[i] = i < texts.size() ? texts[i].c_str() : nullptr;
    b->pValue = nullptr;
}

FakeCallbackAnswer AnswerOf(const TavData* b, const std::string& name, const ExprDesc* headBefore) {
    FakeCallbackAnswer a;
    a.name = name;
    a.nResult = b->nResult;
    a.pValue = b->pValue;
    // A callback that pushes a node changes the head of the list, so comparing heads is enough;
    // the value bytes are copied only in that case.
    a.addedNode = b->pExprList != headBefore;
    if (a.addedNode && b->pValue != nullptr && b->nResult > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(b->pValue);
        a.value.assign(bytes, bytes + b->nResult);
    }
    return a;
}

// A callback block of the engine's own: the name, the arguments and the
// request's expression list go in; the list, now headed by the answer's
// node, goes back onto the request's block.
FakeCallbackAnswer CallOnOwnBlock(TavData* request, TavCB cb, const FakeCallback& call) {
    TavData b;
    std::memset(&b, 0, sizeof b);
    std::vector<std::string> texts;
    FillCallbackBlock(&b, call, texts);
    ExprDesc* head = request->pExprList;
    b.pExprList = head;
    cb(&b);
    request->pExprList = b.pExprList;
    return AnswerOf(&b, call.name, head);
}

// The request's own block: the fields the callback uses are the request's
// arguments and results too, so they are put back afterwards.
FakeCallbackAnswer CallOnRequestBlock(TavData* request, TavCB cb, const FakeCallback& call) {
    TavData saved;
    std::memcpy(&saved, request, sizeof saved);
    std::vector<std::string> texts;
    FillCallbackBlock(request, call, texts);
    ExprDesc* head = request->pExprList;
    cb(request);
    FakeCallbackAnswer answer = AnswerOf(request, call.name, head);
    // The fields are restored only after AnswerOf has read the callback's result. pExprList is not
    // restored, so a node the callback added stays on the request.
    request->nOp = saved.nOp;
    request->nResult = saved.nResult;
    request->pName = saved.pName;
    std::memcpy(static_cast<void*>(request->pArg), saved.pArg, sizeof saved.pArg);
    request->pValue = saved.pValue;
    return answer;
}

void MakeCallbacks(TavData* p, TavCB passed, const FakeAnswer& answer) {
    State& state = Shared();
    for (const FakeCallback& call : answer.callbacks) {
        TavCB cb = passed;
        if (call.useRegistered) {
            // The lock ends with this block: std::mutex is not recursive, so a callback that calls
            // FakeEngine would otherwise deadlock.
            std::lock_guard lock(state.mutex);
            cb = RegisteredOnThisThread(state);
        }
        if (cb == nullptr) continue;
        // The callback runs without the lock: it may look at the recordings.
        FakeCallbackAnswer a =
            call.onRequestBlock ? CallOnRequestBlock(p, cb, call) : CallOnOwnBlock(p, cb, call);
        std::lock_guard lock(state.mutex);
        state.answers.push_back(std::move(a));
    }
}

// Error texts come after slot1 and slot2 and overwrite them. Kind and nResult are written even
// when the script left them at 0.
void WriteAnswer(TavData* p, const FakeAnswer& answer) {
    if (answer.record && p->pFile != nullptr) {
        TavFile f;
        std::memcpy(&f, p->pFile, sizeof f);
        if (f.pRecord != nullptr && f.nRecLen > 0) {
            const std::size_t n =
                std::min(answer.record->size(), static_cast<std::size_t>(f.nRecLen));
            std::memcpy(f.pRecord, answer.record->data(), n);
        }
    }
    if (answer.slot1) WriteSlot(p->aSlot[0], *answer.slot1);
    if (answer.slot2) WriteSlot(p->aSlot[1], *answer.slot2);
    if (answer.errorTexts)
        for (std::size_t k = 0; k < 3; ++k) WriteSlot(p->aSlot[k], (*answer.errorTexts)[k]);
    if (answer.errorCode) p->nParam1 = *answer.errorCode;
    p->nResultKind = answer.kind;
    p->nResult = answer.nResult;
}

}  // namespace

FakeAnswer FakeAnswer::Failure(std::int32_t result, std::int32_t code, std::string text1,
                               std::string text2, std::string text3) {
    FakeAnswer a;
    a.result = result;
    a.errorCode = code;
    a.errorTexts = std::array<std::string, 3>{std::move(text1), std::move(text2), std::move(text3)};
    return a;
}

FakeAnswer FakeAnswer::Text(std::int32_t kind, std::string text) {
    FakeAnswer a;
    a.kind = kind;
    // The length is taken before the text is moved away, and it is the full one: Hello in a slot
    // with nCap 3 arrives as Hel with nResult 5.
    a.nResult = static_cast<std::int32_t>(text.size());
    (kind == TAV_KIND_TEXT_SLOT1 ? a.slot1 : a.slot2) = std::move(text);
    return a;
}

void FakeEngine::Reset() {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    state.next.clear();
    state.byOp.clear();
    state.requests.clear();
    state.answers.clear();
    state.registered.clear();
}

void FakeEngine::AnswerOp(std::int32_t nOp, FakeAnswer answer) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    state.byOp[nOp] = std::move(answer);
}

void FakeEngine::AnswerNext(FakeAnswer answer) {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    state.next.push_back(std::move(answer));
}

std::vector<FakeRequest> FakeEngine::Requests() {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    return state.requests;
}

std::size_t FakeEngine::RequestCount() {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    return state.requests.size();
}

FakeRequest FakeEngine::LastRequest() {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    if (state.requests.empty()) throw std::out_of_range("the fake engine has received no request");
    return state.requests.back();
}

std::vector<FakeCallbackAnswer> FakeEngine::CallbackAnswers() {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    return state.answers;
}

TavCB FakeEngine::RegisteredCallback() {
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    return RegisteredOnThisThread(state);
}

}  // namespace TavorenTest

extern "C" int32_t TavorenDrv(TavData* p, TavCB cb) {
    using namespace TavorenTest;
    // A null block is neither recorded nor does it use up a queued answer.
    if (p == nullptr) return TAV_RESULT_INTERNAL;
    State& state = Shared();
    FakeAnswer answer;
    {
        // One lock spans recording and taking the answer, so with several threads the order of the
        // recordings matches the order in which queued answers are handed out.
        std::lock_guard lock(state.mutex);
        state.requests.push_back(Record(p, cb));
        // Registering before the callbacks run lets the same request script a call to the callback
        // it registers.
        if (p->nOp == TAV_OP_REGISTER_CALLBACK) state.registered[std::this_thread::get_id()] = cb;
        answer = TakeAnswer(state, p->nOp);
    }
    MakeCallbacks(p, cb, answer);
    WriteAnswer(p, answer);
    return answer.result;
}
