// What a variant of the request path (file, view, evaluator) plugs into the
// shared steps: where the engine is, and how the program's record moves to
// and from the native record buffer around the call.
#pragma once

#include "bridge/TavorenDrv.h"

namespace Tavoren {

// The engine entry and the callback a request is sent with.
struct EngineLink {
    TavRtlCall entry = nullptr;
    TavCB cb = nullptr;
};

class RequestHooks {
public:
    virtual ~RequestHooks() = default;

    // Asked only when the engine is about to be called, so a request that the
    // library answers itself never creates the thread's engine context.
    virtual EngineLink Engine() const = 0;
    // Program fields into the native record buffer (bStoreRec requests).
    virtual void StoreRecord() const {}
    // Native record buffer into the program fields (result kind 2).
    virtual void RetrieveRecord() const {}
};

// The hooks of a request sent with a known entry and callback that stores and
// retrieves nothing (evaluator requests, tests).
class FixedEngineHooks final : public RequestHooks {
public:
    explicit FixedEngineHooks(EngineLink link) : m_link(link) {}
    EngineLink Engine() const override { return m_link; }

private:
    EngineLink m_link;
};

}  // namespace Tavoren
