/*
 * Turns a file name into a zero-terminated text on the native heap and has the picture copy itself
 * to that path.
 */
#include "record/RTLMetafileSupport.h"

#include <memory>

#include "platform/NativeHeap.h"
#include "platform/TextCodec.h"

namespace Tavoren {

bool RTLMetafileSupport::SaveMetaAs(const MetafilePicture& mf, std::string_view file) {
    // The owner frees the block on every way out, even if the copy throws.
    const std::unique_ptr<char, decltype(&NativeHeap::Free)> path(StrSet(file), &NativeHeap::Free);
    return mf.CopyTo(path.get());
}

char* RTLMetafileSupport::StrSet(std::string_view s) {
    const std::size_t length = TextCodec::NarrowLength(s);
    auto* text = static_cast<std::uint8_t*>(NativeHeap::Alloc(length + 1));
    TextCodec::NarrowInto(s, text);
    text[length] = 0;
    return reinterpret_cast<char*>(text);
}

}  // namespace Tavoren
