// Hands strings to native functions as zero-terminated single-byte texts and
// takes such texts back. A native text is one task-allocator block: a 32-bit
// header word of 1, the string's bytes, a zero byte; the address handed out
// is that of the first text byte, 4 bytes into the block.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/TavString.h"

namespace Tavoren {

class TavStringMarshaler {
public:
    // The one shared instance; the cookie is not used.
    static TavStringMarshaler& GetInstance(std::string_view cookie);

    // The caller gives the text back with CleanUpNativeData.
    char* MarshalValueToNative(const TavString& value) const;
    void CleanUpNativeData(void* pNativeData) const;
    // A zero-terminated string given the native bytes, the terminator included.
    TavString MarshalNativeToValue(const char* pNativeData) const;
    // Values own nothing native.
    void CleanUpValueData(const TavString&) const {}
    std::int32_t GetNativeDataSize() const { return 0; }

    TavStringMarshaler(const TavStringMarshaler&) = delete;
    TavStringMarshaler& operator=(const TavStringMarshaler&) = delete;

private:
    TavStringMarshaler() = default;
};

}  // namespace Tavoren
