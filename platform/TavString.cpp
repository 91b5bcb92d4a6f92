/*
 * Keeps a string as one byte buffer whose layout depends on the kind and declared size. Assigned
 * text is turned into record bytes and goes through StoreContent, which cuts, pads, terminates or
 * length-prefixes it; Content does the reverse and finds the content bytes inside the buffer.
 * Slice edits assemble a complete replacement and pass it to StoreBuffer, because CSTRING and
 * PSTRING slices address the stored bytes themselves. The m_bytesDeposit mark is kept beside the
 * buffer, so the mutators that take text or bytes set it after storing.
 */
#include "platform/TavString.h"

#include <algorithm>
#include <cstring>

#include "platform/ShortCopy.h"
#include "platform/TextCodec.h"
#include "platform/Value.h"

namespace Tavoren {

namespace {

// The length lives in a single byte, so a longer content could not be described.
constexpr std::size_t kPascalMaxContent = 255;

// Turns a signed slice index into an offset within 0..size: with size 10, -3 gives 0 and 12 gives
// 10.
std::size_t Clamp(std::int32_t index, std::size_t size) {
    return index <= 0 ? 0 : std::min(static_cast<std::size_t>(index), size);
}

}  // namespace

TavString::TavString() = default;

TavString::TavString(std::string_view text) { AssignString(text); }

TavString::TavString(std::int32_t size, bool binary)
    : TavString(size > 0 ? EStringKind::Fixed : EStringKind::Growing, size, binary) {}

TavString::TavString(EStringKind kind) : TavString(kind, 0, false) {}

TavString::TavString(EStringKind kind, std::int32_t size, bool binary)
    : m_kind(kind), m_binary(binary), m_size(std::max(size, 0)) {
    // Even an empty string needs its form: STRING(3) becomes three padding bytes, a growing
    // CSTRING one zero byte, a growing PSTRING one length byte of 0.
    StoreContent({});
}

TavString TavString::String(std::int32_t size, bool binary) { return TavString(size, binary); }

TavString TavString::CString(std::int32_t size) {
    return TavString(EStringKind::ZeroTerminated, size, false);
}

TavString TavString::PString(std::int32_t size) {
    return TavString(EStringKind::Pascal, size, false);
}

std::uint8_t TavString::PadByte() const { return m_binary ? 0 : ' '; }

// Returns a view into m_buf, not a copy, so it must not be used after the buffer is replaced or
// resized.
std::span<const std::uint8_t> TavString::Content() const {
    const std::span<const std::uint8_t> all(m_buf.data(), m_buf.size());
    switch (m_kind) {
        case EStringKind::ZeroTerminated: {
            // A slice edit can fill the buffer without leaving a zero byte; the whole buffer then
            // counts as content.
            const auto end = std::find(m_buf.begin(), m_buf.end(), std::uint8_t{0});
            return all.first(static_cast<std::size_t>(end - m_buf.begin()));
        }
        case EStringKind::Pascal:
            if (m_buf.empty()) return {};
            // The length byte may come from raw field bytes, so it is limited to what follows it:
            // 200 in an 11-byte buffer yields 10 bytes.
            return all.subspan(1, std::min<std::size_t>(m_buf[0], m_buf.size() - 1));
        default:
            return all;
    }
}

void TavString::StoreContent(std::span<const std::uint8_t> content) {
    const auto size = static_cast<std::size_t>(m_size);
    switch (m_kind) {
        case EStringKind::ZeroTerminated: {
            // Content ends at its first zero byte, like the native text it is.
            content = content.first(static_cast<std::size_t>(
                std::find(content.begin(), content.end(), 0) - content.begin()));
            // CSTRING(5) given "ABCDEFG" keeps n = 4, "ABCD", and the zero-filled buffer supplies
            // the terminator.
            const std::size_t n = m_size > 0 ? std::min(content.size(), size - 1) : content.size();
            Bytes buf(m_size > 0 ? size : n + 1, 0);
            // The new buffer is filled before m_buf is replaced, since the content may be a view
            // into the old one.
            std::copy_n(content.begin(), n, buf.begin());
            m_buf = std::move(buf);
            break;
        }
        case EStringKind::Pascal: {
            const std::size_t room = m_size > 0 ? size - 1 : kPascalMaxContent;
            // PSTRING(300) has room for 299 bytes but stores at most 255; the remaining bytes stay
            // zero.
            const std::size_t n = std::min({content.size(), room, kPascalMaxContent});
            Bytes buf(m_size > 0 ? size : n + 1, 0);
            buf[0] = static_cast<std::uint8_t>(n);
            std::copy_n(content.begin(), n, buf.begin() + 1);
            m_buf = std::move(buf);
            break;
        }
        default:
            if (m_size > 0 && m_buf.size() == size) {
                // A fixed string of its full size keeps its buffer: the
                // content goes over it (it may lie in that buffer), the rest
                // is padding.
                const std::size_t n = std::min(content.size(), size);
                if (n > 0) std::memmove(m_buf.data(), content.data(), n);
                std::fill(m_buf.begin() + static_cast<std::ptrdiff_t>(n), m_buf.end(), PadByte());
                break;
            }
            m_buf.assign(content.begin(), content.end());
            // Cuts or pads to the declared size: "AB" in a non-binary STRING(5) becomes "AB" and
            // three blanks.
            if (m_size > 0) m_buf.resize(size, PadByte());
            break;
    }
}

void TavString::StoreBuffer(Bytes buffer) {
    if (m_size > 0) {
        // A declared size survives slice edits: putting "XY" over the first byte of a STRING(5)
        // "HELLO" gives "XYELLO", cut to "XYELL".
        buffer.resize(static_cast<std::size_t>(m_size),
                      SlicesBuffer() ? std::uint8_t{0} : PadByte());
        m_buf = std::move(buffer);
    } else if (SlicesBuffer()) {
        // A growing buffer is taken as content again, so that its terminator
        // or length byte stays consistent.
        m_buf = std::move(buffer);
        // For a growing PSTRING, the bytes 2, 'A', 'B', 'C' reduce to the content "AB" and are
        // stored as 2, 'A', 'B'.
        const Bytes content(Content().begin(), Content().end());
        StoreContent(content);
    } else {
        m_buf = std::move(buffer);
    }
}

void TavString::SetLength(std::int32_t n) {
    if (m_kind == EStringKind::Fixed && m_size > 0 && n > 0) return;
    // Works on a copy, because StoreContent rewrites the buffer that Content points into.
    Bytes content(Content().begin(), Content().end());
    content.resize(Clamp(n, SIZE_MAX), ' ');
    StoreContent(content);
}

std::int32_t TavString::GetBufferSize() const { return static_cast<std::int32_t>(m_buf.size()); }

Bytes TavString::GetBytes(TextEncoding encoding) const {
    switch (encoding) {
        case TextEncoding::Cp1252:
            return TextCodec::EncodeCp1252(ToString());
    }
    return {};
}

void TavString::AssignString(std::string_view text) {
    StoreContent(TextCodec::RecordBytes(text));
    m_bytesDeposit = false;
}

void TavString::AssignString(std::span<const std::uint8_t> bytes) {
    // A record field read back into its STRING: exactly its size, so nothing
    // is cut or padded.
    if (m_kind == EStringKind::Fixed && bytes.size() == m_buf.size() && m_size > 0) {
        MoveBytes(m_buf.data(), bytes.data(), bytes.size());
    } else {
        StoreContent(bytes);
    }
    m_bytesDeposit = true;
}

// Joins the bytes before begin, the new bytes and those from end on: replacing 2..4 of "ABCDEF" by
// "xyz" gives "ABxyzEF". An end below begin is raised to begin, which makes the call a pure
// insertion.
void TavString::ReplaceSlice(std::int32_t begin, std::int32_t end,
                             std::span<const std::uint8_t> bytes) {
    const std::span<const std::uint8_t> target =
        SlicesBuffer() ? std::span<const std::uint8_t>(m_buf) : Content();
    const std::size_t b = Clamp(begin, target.size());
    const std::size_t e = std::max(b, Clamp(end, target.size()));
    Bytes result(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(b));
    result.insert(result.end(), bytes.begin(), bytes.end());
    result.insert(result.end(), target.begin() + static_cast<std::ptrdiff_t>(e), target.end());
    StoreBuffer(std::move(result));
    m_bytesDeposit = true;
}

void TavString::ReplaceSlice(std::int32_t begin, std::int32_t end, std::string_view text) {
    // Both values are read before the edit, which can change Length() and sets the mark through
    // the bytes overload.
    const bool replacesAll = begin <= 0 && end >= Length();
    const bool wasDeposit = m_bytesDeposit;
    ReplaceSlice(begin, end, TextCodec::RecordBytes(text));
    m_bytesDeposit = wasDeposit && !replacesAll;
}

TavString TavString::GetSlice(std::int32_t begin, std::int32_t end) const {
    const std::span<const std::uint8_t> source =
        SlicesBuffer() ? std::span<const std::uint8_t>(m_buf) : Content();
    const std::size_t b = Clamp(begin, source.size());
    const std::size_t e = std::max(b, Clamp(end, source.size()));
    // The slice is a plain growing string whatever the source kind, so a length byte or terminator
    // inside the range becomes ordinary content.
    TavString slice(EStringKind::Growing, 0, m_binary);
    slice.StoreContent(source.subspan(b, e - b));
    slice.m_bytesDeposit = m_bytesDeposit;
    return slice;
}

std::string TavString::ToString() const {
    const auto content = Content();
    return TextCodec::RecordText(content.data(), content.size());
}

// Differs from ToString for bytes where Windows-1252 departs from Latin-1: 0x80 is the euro sign
// there but U+0080 here.
std::string TavString::WireText() const {
    const auto content = Content();
    return TextCodec::Widen(content.data(), content.size());
}

Value TavString::GetValue() const { return Value(*this); }

void TavString::SetValue(const Value& v) {
    if (const auto* other = v.Get<TavString>()) {
        const auto content = other->Content();
        // Only content is taken over; this string's kind and declared size stay and reshape it.
        StoreContent(content);
        m_bytesDeposit = other->IsBytesDeposit();
    } else if (!v.IsNone() && !v.Is<CGroup*>() && !v.Is<CKey*>() && !v.Is<CBlob*>() &&
               !v.Is<CFile*>()) {
        AssignString(v.ToText());
    }
}

// Compares content bytes alone, not kind, size or marks. A CSTRING(5) holding "AB" equals a
// growing "AB", while a STRING(5) holding it does not, as its padding counts.
bool TavString::operator==(const TavString& other) const {
    const auto a = Content();
    const auto b = other.Content();
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace Tavoren
