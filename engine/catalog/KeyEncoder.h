// Order-preserving byte form of key values: comparing two encodings as plain
// byte strings (std::string's operator<) gives the key order, with STRING
// values compared blank-padded, NOCASE upper-cased and descending components
// inverted. Every field kind encodes to a fixed width, so the encodings of the
// leading n components of a key are a prefix of the whole key's encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/catalog/Catalog.h"

namespace TavorenDrv {

class KeyEncoder {
public:
    static constexpr size_t kAllComponents = static_cast<size_t>(-1);

    // Appends the encoding of the first nComps components of `key` read from
    // `record`.
    static void Append(const Catalog& c, const KeyDef& key, const uint8_t* record, std::string& out,
                       size_t nComps = kAllComponents);
    // The same encoding written to `out`, which has room for Width(c, key,
    // nComps) bytes: a lookup encodes into a buffer it keeps.
    static void Write(const Catalog& c, const KeyDef& key, const uint8_t* record, uint8_t* out,
                      size_t nComps = kAllComponents);
    // Appends the record pointer so that entries with equal key values sort
    // by pointer.
    static void AppendPointer(int32_t ptr, std::string& out);
    static std::string Encode(const Catalog& c, const KeyDef& key, const uint8_t* record,
                              size_t nComps = kAllComponents);
    // An OPT key leaves out records whose key fields are all blank or zero.
    static bool IsExcluded(const Catalog& c, const KeyDef& key, const uint8_t* record);
    // Width of the encoding of the first nComps components.
    static size_t Width(const Catalog& c, const KeyDef& key, size_t nComps = kAllComponents);
};

}  // namespace TavorenDrv
