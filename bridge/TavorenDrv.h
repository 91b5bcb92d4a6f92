/*
 * The driver engine's one entry point. The engine module exports it as the C
 * symbol "TavorenDrv"; the library calls it through a pointer it resolves at
 * run time (see the engine context) and knows it as TavRtlCall.
 */
#ifndef TAVOREN_BRIDGE_TAVORENDRV_H
#define TAVOREN_BRIDGE_TAVORENDRV_H

#include "TavWire.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result 0: success; -1: internal failure; any other value: a failure whose
 * code is left in nParam1, with three zero-terminated texts in the slots. */
typedef int32_t (*TavRtlCall)(TavData* p, TavCB cb);

#define TAVOREN_ENGINE_SYMBOL "TavorenDrv"

#if defined(_WIN32)
#define TAVOREN_ENGINE_MODULE "TavorenDrv.dll"
#define TAVOREN_ENGINE_EXPORT __declspec(dllexport)
#else
#define TAVOREN_ENGINE_MODULE "libTavorenDrv.so"
#define TAVOREN_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

TAVOREN_ENGINE_EXPORT int32_t TavorenDrv(TavData* p, TavCB cb);

#ifdef __cplusplus
}
#endif

#endif /* TAVOREN_BRIDGE_TAVORENDRV_H */
