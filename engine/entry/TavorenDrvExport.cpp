// The module's exported symbol. This file sees the bridge declaration of the
// entry and nothing of the engine's namespace (a namespace and a function of
// one name cannot share the global scope), so it only forwards.
#include "bridge/TavorenDrv.h"

extern "C" int32_t TavorenEngineCall(TavData* p, TavCB cb);

extern "C" TAVOREN_ENGINE_EXPORT int32_t TavorenDrv(TavData* p, TavCB cb) {
    return TavorenEngineCall(p, cb);
}
