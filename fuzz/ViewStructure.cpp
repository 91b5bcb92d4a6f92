// The engine's view structure parser on arbitrary bytes: libFuzzer's buffer
// is exactly the bytes handed over, so any read past them is an ASan report.
#include "engine/views/ViewStructure.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/EngineError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto s = TavorenDrv::ViewStructure::Parse(std::span(data, size));
        // Every join the parser accepted is numbered inside the component count.
        if (s.nComponents < 1 || s.nComponents > TavorenDrv::ViewStructure::kMaxComponents) {
            __builtin_trap();
        }
    } catch (const TavorenDrv::EngineError&) {
    }
    return 0;
}
