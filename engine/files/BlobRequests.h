// Blob contents (75 read bytes, 76 write bytes, 77 size) on the engine's
// copy of the current record's blob. Indexes count from 0, the end index is
// exclusive; a write whose end index equals slot 2's capacity word replaces
// the whole contents.
#pragma once

#include <cstdint>

namespace TavorenDrv {

class Request;

class BlobRequests {
public:
    static bool Handles(int32_t op);
    static void Handle(Request& r);
};

}  // namespace TavorenDrv
