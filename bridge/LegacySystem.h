// Owner of the three slot buffers that a command block's string slots point
// to, and the operations that clear a block and put texts and numbers into
// its slots. CFile, CView and CLegacyEvaluate derive from it, so every one of
// their objects brings its own three buffers.
#pragma once

#include <cstdint>
#include <string_view>

#include "bridge/TavWire.h"

namespace Tavoren {

class TavString;

class LegacySystem {
public:
    // Every slot starts with this much room (plus one byte for a terminator);
    // a buffer only ever grows beyond it.
    static constexpr std::int32_t kInitialCapacity = 16385;
    static constexpr int kSlots = 3;

    LegacySystem();
    virtual ~LegacySystem();
    LegacySystem(const LegacySystem&) = delete;
    LegacySystem& operator=(const LegacySystem&) = delete;

    // Zeroes the whole block, writes nOp and points each slot at this
    // object's buffer with length = capacity (the room offered for a
    // returned text).
    void InitParams(TavData* p, std::int32_t nOp);

    // Slot numbers are 1..3; any other number makes these do nothing.
    // Growing does not keep the old contents.
    void EnsureSize(std::int32_t pos, std::int32_t len);
    // Also re-points the slot at the current buffer, so a block prepared
    // before the slot grew follows the growth.
    void SetLen(TavData* p, std::int32_t pos, std::int32_t len);
    // A UTF-8 text, narrowed to one byte per character and zero-terminated;
    // the slot length is the narrowed byte count.
    void SetStr(TavData* p, std::int32_t pos, std::string_view s);
    // Raw bytes, at most s.Length() of them, no terminator.
    void SetStr(TavData* p, std::int32_t pos, const TavString& s);
    // Decimal text (leading '-' when negative) and a zero byte.
    void SetStr(TavData* p, std::int32_t pos, std::int32_t l);

    // One byte per character of `s` (the low 8 bits of its code point), then
    // a zero byte. The buffer must hold TextCodec::NarrowLength(s) + 1 bytes.
    static void StrCopy(std::uint8_t* p, std::string_view s);
    static void StrCopy(char* p, std::string_view s);

protected:
    // Buffer k backs slot k + 1 and always has len[k] + 1 bytes.
    char* s[kSlots] = {nullptr, nullptr, nullptr};
    std::int32_t len[kSlots] = {0, 0, 0};

private:
    static bool IsSlot(std::int32_t pos) { return pos >= 1 && pos <= kSlots; }
    void FreeBuffers() noexcept;
};

}  // namespace Tavoren
