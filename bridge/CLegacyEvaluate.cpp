#include "bridge/CLegacyEvaluate.h"

#include "bridge/RequestPath.h"

namespace Tavoren {

thread_local std::unique_ptr<CLegacyEvaluate> CLegacyEvaluate::m_TavEval;

CLegacyEvaluate& CLegacyEvaluate::Evaluator() {
    // Assigned only once construction has succeeded, so a failure leaves the
    // thread without a context and the next use tries again.
    if (!m_TavEval) m_TavEval.reset(new CLegacyEvaluate());
    return *m_TavEval;
}

// The callback is a plain function, so its address stays valid for as long
// as the engine keeps it; nothing has to pin it.
CLegacyEvaluate::CLegacyEvaluate()
    : m_hModule(EngineModule::Resolve()), m_pEval(&CLegacyEvaluate::GetValue), m_arrBinds(1) {
    TavData block;
    InitParams(&block, TAV_OP_REGISTER_CALLBACK);
    static_cast<void>(m_hModule.entry(&block, m_pEval));
}

CLegacyEvaluate::~CLegacyEvaluate() = default;

void CLegacyEvaluate::TavCall(TavData* p) {
    CLegacyEvaluate& context = Evaluator();
    RequestPath::Send(p, FixedEngineHooks({context.Entry(), context.GetCB()}));
}

const NameTable* CLegacyEvaluate::ThreadTable() {
    return m_TavEval ? &m_TavEval->ActiveTable() : nullptr;
}

}  // namespace Tavoren
