// The object of a MEMO declaration. It is a CBlob in every respect; the
// memo descriptor, not the class, tells a MEMO from a BLOB.
#pragma once

#include <cstdint>

#include "files/CBlob.h"

namespace Tavoren {

class CMemo : public CBlob {
public:
    CMemo(std::int32_t iNum, CFile& oFile) : CBlob(iNum, oFile) {}
};

}  // namespace Tavoren
