/*
 * Keeps three growable heap buffers and lends them to command blocks, which hold only pointers to
 * them, so the object must outlive any use of such a block. InitParams comes first, because it
 * wipes whatever the block held. Each SetStr then works in one order: grow the buffer, write the
 * bytes, and let SetLen publish pointer, length and capacity.
 */
#include "bridge/LegacySystem.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

#include "platform/NativeHeap.h"
#include "platform/TavString.h"
#include "platform/TextCodec.h"

namespace Tavoren {

namespace {

// Room for any signed 32-bit number in decimal, with its sign.
constexpr std::int32_t kNumberRoom = 20;

char* NewBuffer(std::int32_t capacity) {
    return static_cast<char*>(NativeHeap::AllocZeroed(static_cast<std::size_t>(capacity) + 1));
}

}  // namespace

LegacySystem::LegacySystem() {
    // A constructor that throws gets no destructor call, so the buffers already taken are released
    // here.
    try {
        for (int k = 0; k < kSlots; ++k) {
            s[k] = NewBuffer(kInitialCapacity);
            len[k] = kInitialCapacity;
        }
    } catch (...) {
        FreeBuffers();
        throw;
    }
}

LegacySystem::~LegacySystem() { FreeBuffers(); }

void LegacySystem::FreeBuffers() noexcept {
    for (int k = 0; k < kSlots; ++k) {
        NativeHeap::Free(s[k]);
        s[k] = nullptr;
        len[k] = 0;
    }
}

void LegacySystem::InitParams(TavData* p, std::int32_t nOp) {
    std::memset(p, 0, sizeof(TavData));
    p->nOp = nOp;
    for (int k = 0; k < kSlots; ++k) {
        p->aSlot[k].nLen = len[k];
        p->aSlot[k].nCap = len[k];
        p->aSlot[k].pBuf = s[k];
    }
}

void LegacySystem::EnsureSize(std::int32_t pos, std::int32_t needed) {
    if (!IsSlot(pos)) return;
    const int k = pos - 1;
    if (len[k] >= needed) return;
    // The new buffer is taken before the old one goes, so a failed
    // allocation leaves the object intact.
    char* grown = NewBuffer(needed);
    // From here until SetLen or InitParams runs again, a block that was pointed at the old buffer
    // holds a dangling pointer.
    NativeHeap::Free(s[k]);
    s[k] = grown;
    len[k] = needed;
}

void LegacySystem::SetLen(TavData* p, std::int32_t pos, std::int32_t n) {
    if (!IsSlot(pos)) return;
    const int k = pos - 1;
    p->aSlot[k].nLen = n;
    p->aSlot[k].nCap = len[k];
    p->aSlot[k].pBuf = s[k];
}

void LegacySystem::SetStr(TavData* p, std::int32_t pos, std::string_view text) {
    if (!IsSlot(pos)) return;
    // Sized in narrowed bytes, not UTF-8 bytes: a two-byte "é" counts as 1.
    const auto n = static_cast<std::int32_t>(TextCodec::NarrowLength(text));
    EnsureSize(pos, n);
    StrCopy(s[pos - 1], text);
    SetLen(p, pos, n);
}

void LegacySystem::SetStr(TavData* p, std::int32_t pos, const TavString& text) {
    if (!IsSlot(pos)) return;
    const std::int32_t n = text.Length();
    EnsureSize(pos, n);
    const auto stored = text.Buffer();
    // Bounded by the stored bytes and by n, so the copy neither overreads the source nor overruns
    // the buffer; a negative n copies nothing.
    const std::size_t count = std::min(stored.size(), static_cast<std::size_t>(n > 0 ? n : 0));
    if (count > 0) std::memcpy(s[pos - 1], stored.data(), count);
    SetLen(p, pos, n);
}

void LegacySystem::SetStr(TavData* p, std::int32_t pos, std::int32_t l) {
    if (!IsSlot(pos)) return;
    EnsureSize(pos, kNumberRoom);
    char* buf = s[pos - 1];
    // Cannot run out of room: the longest value, -2147483648, takes 11 characters. For -42 the
    // pointer difference below gives length 3.
    const auto written = std::to_chars(buf, buf + kNumberRoom, l);
    *written.ptr = '\0';
    SetLen(p, pos, static_cast<std::int32_t>(written.ptr - buf));
}

void LegacySystem::StrCopy(std::uint8_t* p, std::string_view text) {
    TextCodec::NarrowInto(text, p);
    p[TextCodec::NarrowLength(text)] = 0;
}

void LegacySystem::StrCopy(char* p, std::string_view text) {
    StrCopy(reinterpret_cast<std::uint8_t*>(p), text);
}

}  // namespace Tavoren
