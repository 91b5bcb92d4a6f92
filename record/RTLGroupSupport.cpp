#include "record/RTLGroupSupport.h"

#include <algorithm>
#include <span>
#include <vector>

#include "record/CGroup.h"
#include "record/CGroupBuffer.h"

namespace Tavoren {

// A TavString keeps one byte per character, so the group's bytes travel
// unchanged in both directions: every byte value survives, and code page 1252
// is how those bytes read as text (CGroup::ToString).

TavString RTLGroupSupport::CastTavoren_CGroupToTavoren_TavString(const CGroup& pGroup) {
    const std::int32_t size = pGroup.__TAV___GetSize();
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(std::max(size, 1)), 0);
    CGroupBuffer buffer(scratch.data());
    pGroup.__TAV___Store(buffer);
    TavString result;
    result.AssignString(
        std::span<const std::uint8_t>(scratch.data(), static_cast<std::size_t>(size)));
    return result;
}

CGroup& RTLGroupSupport::CastTavoren_TavStringToTavoren_CGroup(CGroup& pGroup,
                                                               const TavString& pTavString) {
    const std::int32_t length = pTavString.Length();
    const std::int32_t size = pGroup.__TAV___GetSize();
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(std::max({length, size, 1})), 0);
    std::copy_n(pTavString.Data(), length, scratch.begin());
    CGroupBuffer buffer(scratch.data());
    pGroup.__TAV___Retrieve(buffer);
    return pGroup;
}

}  // namespace Tavoren
