// What the descriptor reader hands each key and memo record to: the file
// object files them under their numbers (from 1, declaration order) so key
// and memo objects can find them.
#pragma once

#include <cstdint>

#include "bridge/TavWire.h"

namespace Tavoren {

class IDescriptorRegistrar {
public:
    virtual ~IDescriptorRegistrar() = default;
    // The reader registers only once the whole descriptor is built, and
    // registration cannot fail: a record that was handed over is never
    // freed behind the registrar's back.
    virtual void AddTavKey(TavKey* key, int32_t n) noexcept = 0;
    virtual void AddTavMemo(TavMemo* memo, int32_t n) noexcept = 0;
};

}  // namespace Tavoren
