#include "bridge/CLegacyEvaluate.h"

#include "bridge/RequestPath.h"

namespace Tavoren {

thread_local std::unique_ptr<CLegacyEvaluate> CLegacyEvaluate::m_TavEval;
[[gnu::tls_model("initial-exec")]] thread_local CLegacyEvaluate* CLegacyEvaluate::m_pThreadContext =
    nullptr;

CLegacyEvaluate& CLegacyEvaluate::Evaluator() {
    if (CLegacyEvaluate* context = m_pThreadContext) return *context;
    return MakeEvaluator();
}

// Assigned only once construction has succeeded, so a failure leaves the
// thread without a context and the next use tries again.
CLegacyEvaluate& CLegacyEvaluate::MakeEvaluator() {
    m_TavEval.reset(new CLegacyEvaluate());
    m_pThreadContext = m_TavEval.get();
    return *m_pThreadContext;
}

// The callback is a plain function, so its address stays valid for as long
// as the engine keeps it; nothing has to pin it.
CLegacyEvaluate::CLegacyEvaluate()
    : m_hModule(EngineModule::Resolve()), m_pEval(&CLegacyEvaluate::GetValue), m_arrBinds(1) {
    TavData block;
    InitParams(&block, TAV_OP_REGISTER_CALLBACK);
    static_cast<void>(m_hModule.entry(&block, m_pEval));
}

CLegacyEvaluate::~CLegacyEvaluate() {
    if (m_pThreadContext == this) m_pThreadContext = nullptr;
}

void CLegacyEvaluate::TavCall(TavData* p) {
    CLegacyEvaluate& context = Evaluator();
    RequestPath::Send(p, FixedEngineHooks({context.Entry(), context.GetCB()}));
}

const NameTable* CLegacyEvaluate::ThreadTable() {
    return m_pThreadContext != nullptr ? &m_pThreadContext->ActiveTable() : nullptr;
}

}  // namespace Tavoren
