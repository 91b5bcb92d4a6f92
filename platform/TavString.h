// The runtime's string value in all its forms.
//
// - growing (size 0): the content is exactly what was assigned;
// - STRING(n): fixed n bytes, blank-padded (zero bytes when binary); Length()
//   is always n;
// - CSTRING(n): an n-byte buffer holding zero-terminated content (at most
//   n - 1 bytes are assigned, leaving room for the terminator);
// - PSTRING(n): an n-byte buffer, byte 0 the content length (at most
//   n - 1 and 255).
// Growing CSTRING and PSTRING values keep their terminator or length byte
// too; their buffer is one byte longer than the content.
//
// Content is bytes, one per character, in the record code page: texts given
// as UTF-8 become Windows-1252 bytes ('?' for a character it lacks) and
// ToString reads the bytes back the same way (platform/TextCodec.h). Slice indexes count from 0,
// the end index is exclusive, and both are clamped to what the string holds. Slices of CSTRING and
// PSTRING values address their stored buffer (terminator or length byte included), so that
// ReplaceSlice(0, GetBufferSize(), fieldBytes) restores a field exactly; a
// sized buffer keeps its size (cut, or padded with zero bytes).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ITavReference.h"

namespace Tavoren {

using Bytes = std::vector<std::uint8_t>;

// kind 2 is the zero-terminated native text (CSTRING).
enum class EStringKind : std::int32_t { Growing = 0, Fixed = 1, ZeroTerminated = 2, Pascal = 3 };

enum class TextEncoding { Cp1252 };

class TavString : public ITavReference {
public:
    TavString();
    explicit TavString(std::string_view text);
    explicit TavString(const char* text) : TavString(std::string_view(text)) {}
    // Size 0 makes an empty growing string; a positive size a STRING(size).
    // `binary` marks binary content (raw bytes).
    TavString(std::int32_t size, bool binary);
    // An empty growing string of the given kind.
    explicit TavString(EStringKind kind);

    static TavString String(std::int32_t size, bool binary = false);
    static TavString CString(std::int32_t size);
    static TavString PString(std::int32_t size);

    TavString(const TavString&) = default;
    TavString& operator=(const TavString&) = default;
    TavString(TavString&&) noexcept = default;
    TavString& operator=(TavString&&) noexcept = default;
    ~TavString() override = default;

    EStringKind Kind() const { return m_kind; }
    bool IsBinary() const { return m_binary; }
    // True when the content was given as raw bytes (or the string is binary).
    bool IsBytesDeposit() const { return m_bytesDeposit || m_binary; }

    // Bytes of content: STRING its declared size, CSTRING up to the
    // terminator, PSTRING its length byte, growing the content's size.
    std::int32_t Length() const {
        return SlicesBuffer() ? static_cast<std::int32_t>(Content().size())
                              : static_cast<std::int32_t>(m_buf.size());
    }
    // 0 empties; a growing string is cut or extended with blanks; a STRING
    // keeps its size (0 blanks it).
    void SetLength(std::int32_t n);
    // The stored buffer's size: the declared size of STRING, CSTRING and
    // PSTRING, the content size of a growing string.
    std::int32_t GetBufferSize() const;

    // The stored buffer (GetBufferSize() bytes, at least Length()).
    const std::uint8_t* Data() const { return m_buf.data(); }
    std::span<const std::uint8_t> Buffer() const { return {m_buf.data(), m_buf.size()}; }
    // A copy of the stored buffer.
    Bytes GetBytes() const { return m_buf; }
    // The text in that code page.
    Bytes GetBytes(TextEncoding encoding) const;
    // The content as a text of the wire to the engine: one character per
    // byte, byte b as U+00b, so that the engine gets the bytes unchanged.
    std::string WireText() const;

    // Text clears IsBytesDeposit, bytes set it; the form then pads, cuts or
    // terminates the content.
    void AssignString(std::string_view text);
    void AssignString(std::span<const std::uint8_t> bytes);
    // The bytes form sets IsBytesDeposit; the text form clears it when it
    // replaces the whole content and leaves it otherwise.
    void ReplaceSlice(std::int32_t begin, std::int32_t end, std::span<const std::uint8_t> bytes);
    void ReplaceSlice(std::int32_t begin, std::int32_t end, std::string_view text);
    TavString GetSlice(std::int32_t begin, std::int32_t end) const;

    // The text (UTF-8): STRING with its blanks, CSTRING up to the terminator.
    std::string ToString() const;

    Value GetValue() const override;
    // Another TavString gives its content (and its raw-bytes mark), any other
    // value its text form; none and objects leave the string unchanged.
    void SetValue(const Value& v) override;
    const std::type_info& RefType() const override { return typeid(TavString); }

    bool operator==(const TavString& other) const;

private:
    TavString(EStringKind kind, std::int32_t size, bool binary);

    // The bytes a slice addresses: the content, or for CSTRING and PSTRING
    // the stored buffer (terminator or length byte included), the form their
    // fields have.
    bool SlicesBuffer() const {
        return m_kind == EStringKind::ZeroTerminated || m_kind == EStringKind::Pascal;
    }
    std::span<const std::uint8_t> Content() const;
    void StoreContent(std::span<const std::uint8_t> content);
    void StoreBuffer(Bytes buffer);
    std::uint8_t PadByte() const;

    EStringKind m_kind = EStringKind::Growing;
    bool m_binary = false;
    bool m_bytesDeposit = false;
    std::int32_t m_size = 0;  // declared size; 0 for a growing string
    Bytes m_buf;
};

}  // namespace Tavoren
