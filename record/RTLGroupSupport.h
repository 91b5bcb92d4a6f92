// Conversions between a group and a string by the group's stored bytes.
#pragma once

#include "platform/TavString.h"

namespace Tavoren {

class CGroup;

class RTLGroupSupport {
public:
    RTLGroupSupport() = delete;

    // A string holding the group's stored bytes, one character per byte.
    static TavString CastTavoren_CGroupToTavoren_TavString(const CGroup& pGroup);
    // The group retrieves itself from the string's bytes; bytes beyond the
    // string's end read as zero. No change notification.
    static CGroup& CastTavoren_TavStringToTavoren_CGroup(CGroup& pGroup,
                                                         const TavString& pTavString);
};

}  // namespace Tavoren
