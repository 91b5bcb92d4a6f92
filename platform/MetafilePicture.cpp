/*
 * Writes the held bytes in a single call; an empty picture still leaves an empty file.
 */
#include "platform/MetafilePicture.h"

#include <cstdio>

namespace Tavoren {

bool MetafilePicture::CopyTo(const char* path) const {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        return false;
    }
    const bool written =
        m_bytes.empty() || std::fwrite(m_bytes.data(), 1, m_bytes.size(), f) == m_bytes.size();
    // Closing flushes buffered bytes, so a full disk may show only here.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::remove(path);
        return false;
    }
    return true;
}

}  // namespace Tavoren
