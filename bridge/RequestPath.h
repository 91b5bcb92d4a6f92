// The road every file, view and evaluator request takes: call the engine
// with the block and the thread's callback, map the result into the runtime
// error state, post-process what the engine returned, and release what the
// callback attached to the block. Engine failures never throw; they end in
// ErrData.
#pragma once

#include <cstdint>

#include "bridge/RequestHooks.h"
#include "bridge/TavWire.h"

namespace Tavoren {

class RequestPath {
public:
    // Evaluator requests: call, map, release.
    static void Send(TavData* p, const RequestHooks& hooks);
    // File requests: store when asked; a record longer than 65536 bytes is
    // refused without the engine; clearing the record (1017) of a file the
    // engine has no entry for succeeds without the engine; then as Send.
    static void SendFile(TavData* p, bool bStoreRec, const RequestHooks& hooks);
    // View requests: store when asked, then as Send (RetrieveRecord covers
    // every file of the view).
    static void SendView(TavData* p, bool bStoreRec, const RequestHooks& hooks);

    // The mapping of an engine result: -1 is an internal error, any other
    // non-zero result the engine's code (nParam1) and its three slot texts;
    // 0 clears the error state and applies the result kind.
    static void MapResult(TavData* p, std::int32_t result, const RequestHooks& hooks);
    // Frees every ExprDesc node on the block's list with its value buffer and
    // leaves the list empty. Safe to call more than once.
    static void ReleaseExprList(TavData* p) noexcept;

    // Engine start (1023) and stop (1024): 528 zero bytes with only the
    // operation, a null callback, the result ignored, the error state left
    // alone. The first form uses the process's engine entry.
    static void SendEngineControl(std::int32_t nOp);
    static void SendEngineControl(std::int32_t nOp, TavRtlCall entry);
};

}  // namespace Tavoren
