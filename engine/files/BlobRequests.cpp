/*
 * Reads, writes and measures a blob of an open file's current record. Handle finds the open file
 * through FileRequests, answers a size at once, and checks the range that reads and writes share.
 * A read clips to the stored bytes, while a write builds new contents and moves them in.
 */
#include "engine/files/BlobRequests.h"

#include <algorithm>
#include <cstring>

#include "engine/core/EngineError.h"
#include "engine/core/Request.h"
#include "engine/files/FileRequests.h"
#include "engine/files/OpenFile.h"

namespace TavorenDrv {

bool BlobRequests::Handles(int32_t op) {
    return op == TAV_OP_BLOB_READ || op == TAV_OP_BLOB_WRITE || op == TAV_OP_BLOB_SIZE;
}

void BlobRequests::Handle(Request& r) {
    OpenFile& open = FileRequests::Open(r);
    const std::vector<uint8_t>& stored = open.Blob(r.Param1());
    TavData& p = r.Block();
    if (r.Op() == TAV_OP_BLOB_SIZE) {
        r.AnswerInt(static_cast<int32_t>(stored.size()));
        return;
    }
    // The blob operation made slot 1's buffer for exactly the byte count in
    // slot 1's length; slot 1's capacity word is not about that buffer.
    const int32_t begin = p.nParam2;
    const int32_t end = p.aSlot[1].nLen;
    const int32_t count = p.aSlot[0].nLen;
    uint8_t* buffer = reinterpret_cast<uint8_t*>(p.aSlot[0].pBuf);
    // A null buffer is accepted when the count is 0, which lets a write carry no bytes.
    if (begin < 0 || count < 0 || (count > 0 && buffer == nullptr)) {
        throw EngineError(ErrorCode::InvalidArgument, "blob range");
    }
    if (r.Op() == TAV_OP_BLOB_READ) {
        // Begin and end are both clipped to the stored size, and end is never taken below begin,
        // so the subtraction cannot wrap. With 10 bytes stored, begin 8, end 20 and count 100,
        // from is 8, to is 10 and 2 bytes are copied.
        const size_t from = std::min(static_cast<size_t>(begin), stored.size());
        const size_t to = std::min(stored.size(), static_cast<size_t>(std::max(end, begin)));
        const size_t n = std::min(to - from, static_cast<size_t>(count));
        if (n > 0) {
            std::memcpy(buffer, stored.data() + from, n);
        }
        p.aSlot[0].nLen = static_cast<int32_t>(n);
        return;
    }
    std::vector<uint8_t>& blob = open.BlobToChange(r.Param1());
    std::vector<uint8_t> bytes(buffer, buffer + count);
    // This test comes before the range check because a whole replacement ignores begin.
    if (end == p.aSlot[1].nCap) {
        blob = std::move(bytes);
        return;
    }
    if (end < begin) {
        throw EngineError(ErrorCode::InvalidArgument, "blob range");
    }
    // A write that starts past the end fills the gap with zero bytes.
    if (blob.size() < static_cast<size_t>(begin)) {
        blob.resize(static_cast<size_t>(begin), 0);
    }
    const size_t tail = std::min(blob.size(), static_cast<size_t>(end));
    // The bytes from begin to end give way to the new ones, whose count may differ: "abcdef" with
    // begin 2, end 4 and "XYZ" becomes "abXYZef". An end past the contents leaves no tail to
    // append.
    std::vector<uint8_t> next(blob.begin(), blob.begin() + begin);
    next.insert(next.end(), bytes.begin(), bytes.end());
    next.insert(next.end(), blob.begin() + static_cast<ptrdiff_t>(tail), blob.end());
    blob = std::move(next);
}

}  // namespace TavorenDrv
