// The run-time reading of a view-descriptor blob: the parts the view object
// copies into its TavView (the declared filter and order texts, the structure
// description) and the component kinds it resolves against the program's
// file and key objects. The join structure itself is the engine's business
// and is not interpreted here.
//
// Every offset and length is checked against the blob before anything is
// read, so a damaged blob throws std::invalid_argument instead of reading
// outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace Tavoren {

class ViewDescriptorReader {
public:
    // RtlView: filter offset, order offset, structure offset and length,
    // component count, component-kinds offset; six little-endian int32.
    static constexpr std::size_t kHeaderSize = 24;
    // The compiler's kinds area and the view's file list both stop here.
    static constexpr std::int32_t kMaxComponents = 1000;
    static constexpr std::uint8_t kFileComponent = 0;

    // Keeps views into `blob`, which must outlive the reader.
    explicit ViewDescriptorReader(std::span<const std::uint8_t> blob);

    // The declared texts' bytes without their terminating zero; none when the
    // declaration has no such text.
    std::optional<std::span<const std::uint8_t>> Filter() const { return m_filter; }
    std::optional<std::span<const std::uint8_t>> Order() const { return m_order; }
    std::span<const std::uint8_t> Structure() const { return m_structure; }
    // One byte per component in component order: 0 a file, any other a key.
    std::span<const std::uint8_t> Kinds() const { return m_kinds; }
    std::int32_t ComponentCount() const { return static_cast<std::int32_t>(m_kinds.size()); }

private:
    std::span<const std::uint8_t> Region(std::int32_t offset, std::int32_t length,
                                         const char* what) const;
    std::optional<std::span<const std::uint8_t>> Text(std::int32_t offset, const char* what) const;
    std::int32_t HeaderField(std::size_t at) const;

    std::span<const std::uint8_t> m_blob;
    std::optional<std::span<const std::uint8_t>> m_filter;
    std::optional<std::span<const std::uint8_t>> m_order;
    std::span<const std::uint8_t> m_structure;
    std::span<const std::uint8_t> m_kinds;
};

}  // namespace Tavoren
