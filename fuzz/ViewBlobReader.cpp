// The library's view-descriptor reader on arbitrary blobs: a malformed blob
// is std::invalid_argument, and every region it answers lies inside the blob.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "views/ViewDescriptorReader.h"

namespace {

bool Inside(std::span<const uint8_t> part, std::span<const uint8_t> blob) {
    return part.empty() ||
           (part.data() >= blob.data() && part.data() + part.size() <= blob.data() + blob.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> blob(data, size);
    try {
        const Tavoren::ViewDescriptorReader reader(blob);
        bool inside = Inside(reader.Structure(), blob) && Inside(reader.Kinds(), blob);
        if (const auto filter = reader.Filter()) inside = inside && Inside(*filter, blob);
        if (const auto order = reader.Order()) inside = inside && Inside(*order, blob);
        if (!inside || reader.ComponentCount() > Tavoren::ViewDescriptorReader::kMaxComponents) {
            __builtin_trap();
        }
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
