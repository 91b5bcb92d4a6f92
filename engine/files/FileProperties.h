// File, key and blob property requests (72/71, 86/85, 79/78): the property
// number travels as decimal text in slot 1, the index in nParam1 (the blob
// number in nParam2); answers are text in slot 2.
#pragma once

#include <cstdint>

namespace TavorenDrv {

class Request;

class FileProperties {
public:
    static bool Handles(int32_t op);
    static void Handle(Request& r);
};

}  // namespace TavorenDrv
