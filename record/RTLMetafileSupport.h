// Saving pictures held as enhanced metafiles, and the native file-name text.
#pragma once

#include <string_view>

#include "platform/MetafilePicture.h"

namespace Tavoren {

class RTLMetafileSupport {
public:
    RTLMetafileSupport() = delete;

    // Writes the picture's metafile to `file`. Returns false when the file
    // could not be written (for instance, its folder does not exist). The
    // picture is only read and stays usable.
    static bool SaveMetaAs(const MetafilePicture& mf, std::string_view file);
    // A native zero-terminated text of s, one byte per character (the low 8
    // bits of its code), trailing blanks kept. The block comes from the
    // native heap: the caller frees it with NativeHeap::Free.
    static char* StrSet(std::string_view s);
};

}  // namespace Tavoren
