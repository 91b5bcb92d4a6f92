// A picture held as enhanced-metafile bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace Tavoren {

class MetafilePicture {
public:
    MetafilePicture() = default;
    explicit MetafilePicture(std::vector<std::uint8_t> enhancedMetafile)
        : m_bytes(std::move(enhancedMetafile)) {}

    const std::vector<std::uint8_t>& GetEnhMetafile() const { return m_bytes; }

    // Writes the metafile to the file at the single-byte path `path`
    // (replacing it). Returns false, leaving no partial file behind, when the
    // file could not be written.
    bool CopyTo(const char* path) const;

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace Tavoren
