/*
 * Moves typed values between C++ objects and a record's bytes, each call working on one field at
 * its offset. Dates, times, decimals and floats go through the field codecs, while strings are
 * copied as bytes. A decimal travels as its unscaled integer, in one 64-bit word when the field is
 * short enough and the value fits, otherwise as a high and a low part. Decimal and string targets
 * must have their size before a Get, since it decides how many bytes are read.
 */
#include "record/CGroupBuffer.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "platform/Exceptions.h"
#include "platform/ShortCopy.h"
#include "record/codecs/FieldCodecs.h"

namespace Tavoren {

namespace {

using namespace Codecs;

const std::unordered_map<std::string_view, std::int32_t>& TypeSizes() {
    // Built once, on the first call; the string_view keys point at literals, which live as long as
    // the program. Lookup is exact, case included. A Boolean takes 4 bytes because it is stored as
    // a 32-bit integer, and a DateTime takes 8 as a 4-byte date plus a 4-byte time.
    static const std::unordered_map<std::string_view, std::int32_t> m_htTypeNames = {
        {"System.Boolean", 4},  {"System.Byte", 1},     {"System.Int16", 2},
        {"System.Int32", 4},    {"System.Int64", 8},    {"System.UInt16", 2},
        {"System.UInt32", 4},   {"System.UInt64", 8},   {"System.Single", 4},
        {"System.Double", 8},   {"System.DateTime", 8}, {"Tavoren.TavDate", 4},
        {"Tavoren.TavTime", 4}, {"BFLOAT4", 4},         {"BFLOAT8", 8},
    };
    return m_htTypeNames;
}

// 10^18 does not fit in 32 bits but 10^9 does, so SplitUnscaled reaches 10^18 by dividing twice.
constexpr std::uint32_t kTenToTheNine = 1000000000;

// A decimal's value split for the field codecs. At most 31 digits leave the
// quotient by 10^18 below 10^13; a wider value, which no decimal holds, gets
// a high word that the codec refuses.
DecimalUnscaled SplitUnscaled(const TavDecimal& o) {
    const Int128 unscaled = o.Unscaled();
    const bool negative = unscaled.IsNegative();
    Int128 magnitude = negative ? -unscaled : unscaled;
    DecimalUnscaled v{.negative = negative};
    if (magnitude.High() == 0 && magnitude.Low() < kDecimalLowLimit) {
        v.low = magnitude.Low();
        return v;
    }
    // Each division leaves the quotient in magnitude and returns the remainder.
    // 1234567890123456789012 gives units 456789012, then billions 567890123, so low is
    // 567890123456789012 and high is the remaining 1234.
    const std::uint64_t units = magnitude.DivideUnsigned(kTenToTheNine);
    const std::uint64_t billions = magnitude.DivideUnsigned(kTenToTheNine);
    v.low = billions * kTenToTheNine + units;
    // Taking Low() alone for an oversized quotient would drop its upper bits and could pass a
    // smaller, wrong number to the codec.
    v.high = magnitude.High() == 0 ? magnitude.Low() : std::numeric_limits<std::uint64_t>::max();
    return v;
}

Int128 JoinUnscaled(const DecimalUnscaled& v) {
    // The inverse of SplitUnscaled: high 1234 is multiplied by the limit and low added back. A low
    // part under the limit fits a signed 64-bit integer, so the cast keeps its value. The sign is
    // applied last, to the joined magnitude.
    const Int128 magnitude = v.high == 0 ? Int128(static_cast<std::int64_t>(v.low))
                                         : Int128::MultiplyAdd(v.high, kDecimalLowLimit, v.low);
    return v.negative ? -magnitude : magnitude;
}

// The error paths build their texts out of line, so that the ordinary
// field transfer carries no string temporaries.
[[noreturn, gnu::cold, gnu::noinline]] void ThrowDecimalTooWide(const TavDecimal& o,
                                                                std::int32_t iOffset) {
    throw std::out_of_range("The decimal value " + o.ToString() + " has more digits than its " +
                            std::to_string(o.TavSize()) + "-byte field at offset " +
                            std::to_string(iOffset) + " holds");
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowBadDecimalNibble(std::int32_t iOffset) {
    throw FormatException("The decimal field at offset " + std::to_string(iOffset) +
                          " holds a digit nibble above 9");
}

}  // namespace

std::int32_t CGroupBuffer::GetTypeSize(std::string_view strTypeName) {
    const auto& sizes = TypeSizes();
    const auto it = sizes.find(strTypeName);
    return it == sizes.end() ? -1 : it->second;
}

void CGroupBuffer::SetTavoren_TavDate(const TavDate& o, std::int32_t iOffset) {
    const TavDate::Calendar c = o.CalendarParts();
    EncodeDate(At(iOffset), DateParts{.day = c.day, .month = c.month, .year = c.year});
}

void CGroupBuffer::GetTavoren_TavDate(TavDate& o, std::int32_t iOffset) const {
    const DateParts d = DecodeDate(At(iOffset));
    // Date takes the month first, while DateParts lists the day first; swapped arguments would
    // still compile.
    o = TavDate(TavDate::Date(d.month, d.day, d.year));
}

void CGroupBuffer::SetTavoren_TavTime(const TavTime& o, std::int32_t iOffset) {
    EncodeTime(At(iOffset), o.Hundredths());
}

void CGroupBuffer::GetTavoren_TavTime(TavTime& o, std::int32_t iOffset) const {
    o = TavTime(DecodeTime(At(iOffset)));
}

void CGroupBuffer::SetSystem_DateTime(const DateTime& o, std::int32_t iOffset) {
    SetTavoren_TavDate(TavDate::FromDateTime(o), iOffset);
    // The date fills the first 4 bytes, so the time starts right behind it. The time is written
    // from its hundredths, so milliseconds finer than that do not survive a round trip.
    SetTavoren_TavTime(TavTime::FromDateTime(o), iOffset + 4);
}

void CGroupBuffer::GetSystem_DateTime(DateTime& o, std::int32_t iOffset) const {
    DateTimeParts v;
    if (!DecodeDateTime(At(iOffset), v)) {
        throw std::out_of_range("The date-time field at offset " + std::to_string(iOffset) +
                                " names no valid moment");
    }
    // Assigned in one step after decoding into a local succeeded, which is what keeps `o` intact
    // when the bytes are refused.
    o = DateTime{.year = v.year,
                 .month = v.month,
                 .day = v.day,
                 .hour = v.hour,
                 .minute = v.minute,
                 .second = v.second,
                 .millisecond = v.millisecond};
}

// Both directions go between the field and the unscaled integer: the
// field's scale is the value's own, so no text and no rounding is needed on
// the way. Fields of up to fifteen digits, nearly all of them, take the
// codec's one-word form.
void CGroupBuffer::SetDecimal(const TavDecimal& o, std::int32_t iOffset, bool packed) {
    const std::int32_t n = o.TavSize();
    const Int128 unscaled = o.Unscaled();
    const auto low = static_cast<std::int64_t>(unscaled.Low());
    // The word form needs a value that fits a signed 64-bit integer, which holds when High() is
    // just the sign extension of low. For -5 low is negative and High() is -1, so it fits; for
    // 2^63 the cast turns low negative while High() is 0, so the value takes the split form even
    // in a short field.
    const DecimalStatus status =
        n <= kDecimalWordBytes && unscaled.High() == (low < 0 ? -1 : 0)
            ? EncodeDecimalWord(At(iOffset), n, packed, low)
            : EncodeDecimalUnscaled(At(iOffset), n, packed, SplitUnscaled(o));
    if (status != DecimalStatus::Ok) {
        ThrowDecimalTooWide(o, iOffset);
    }
}

void CGroupBuffer::GetDecimal(TavDecimal& o, std::int32_t iOffset, bool packed) const {
    // The record carries no length or scale for the field; both come from the target. With two
    // decimal places, 125.40 is stored as 12540 and read back correctly only into a target of the
    // same size and scale.
    const std::int32_t n = o.TavSize();
    if (n <= kDecimalWordBytes) {
        std::int64_t v = 0;
        if (DecodeDecimalWord(At(iOffset), n, packed, v) != DecimalStatus::Ok) {
            ThrowBadDecimalNibble(iOffset);
        }
        o.AssignUnscaled(Int128(v));
        return;
    }
    DecimalUnscaled v;
    if (DecodeDecimalUnscaled(At(iOffset), n, packed, v) != DecimalStatus::Ok) {
        ThrowBadDecimalNibble(iOffset);
    }
    o.AssignUnscaled(JoinUnscaled(v));
}

void CGroupBuffer::SetTavoren_TavDecimal(const TavDecimal& o, std::int32_t iOffset) {
    // The flag is the one difference between the two decimal pairs, so a field must be read with
    // the same kind it was written with.
    SetDecimal(o, iOffset, false);
}
void CGroupBuffer::GetTavoren_TavDecimal(TavDecimal& o, std::int32_t iOffset) const {
    GetDecimal(o, iOffset, false);
}
void CGroupBuffer::SetTavoren_PDecimal(const TavDecimal& o, std::int32_t iOffset) {
    SetDecimal(o, iOffset, true);
}
void CGroupBuffer::GetTavoren_PDecimal(TavDecimal& o, std::int32_t iOffset) const {
    GetDecimal(o, iOffset, true);
}

void CGroupBuffer::SetTavoren_BFloat4(double o, std::int32_t iOffset) {
    EncodeBfloat4(At(iOffset), o);
}
void CGroupBuffer::GetTavoren_BFloat4(double& o, std::int32_t iOffset) const {
    // The field is decoded to a float and widened, so a double stored here comes back with no more
    // than float precision.
    o = BFloat4_float(iOffset);
}
void CGroupBuffer::SetTavoren_BFloat8(double o, std::int32_t iOffset) {
    EncodeBfloat8(At(iOffset), o);
}
void CGroupBuffer::GetTavoren_BFloat8(double& o, std::int32_t iOffset) const {
    o = BFloat8_double(iOffset);
}
float CGroupBuffer::BFloat4_float(std::int32_t iOffset) const { return DecodeBfloat4(At(iOffset)); }
double CGroupBuffer::BFloat8_double(std::int32_t iOffset) const {
    return DecodeBfloat8(At(iOffset));
}

void CGroupBuffer::SetTavoren_TavString(const TavString& o, std::int32_t iOffset) {
    const std::int32_t length = o.Length();
    // An empty string writes nothing and leaves the field's earlier bytes in place.
    if (length > 0) {
        MoveBytes(At(iOffset), o.Data(), static_cast<std::size_t>(length));
    }
}

void CGroupBuffer::GetTavoren_TavString(TavString& o, std::int32_t iOffset) const {
    // Reads as many bytes as the target is long now, not as many as were written; a target of
    // length 0 reads none.
    o.AssignString(
        std::span<const std::uint8_t>(At(iOffset), static_cast<std::size_t>(o.Length())));
}

void CGroupBuffer::SetTavoren_AString(const TavString& o, std::int32_t iOffset) {
    SetTavoren_TavString(o, iOffset);
}
void CGroupBuffer::GetTavoren_AString(TavString& o, std::int32_t iOffset) const {
    GetTavoren_TavString(o, iOffset);
}

void CGroupBuffer::SetWholeBuffer(const TavString& o, std::int32_t iOffset) {
    const std::int32_t size = o.GetBufferSize();
    // memcpy requires valid pointers even for zero bytes, so an empty buffer is skipped. It also
    // requires that the value's own buffer does not overlap the field.
    if (size > 0) {
        std::memcpy(At(iOffset), o.Data(), static_cast<std::size_t>(size));
    }
}

void CGroupBuffer::GetWholeBuffer(TavString& o, std::int32_t iOffset) const {
    const std::int32_t size = o.GetBufferSize();
    // The new bytes are exactly as many as the slice they replace, so the terminator or length
    // byte is taken from the record along with the text.
    o.ReplaceSlice(0, size,
                   std::span<const std::uint8_t>(At(iOffset), static_cast<std::size_t>(size)));
}

void CGroupBuffer::SetTavoren_CString(const TavString& o, std::int32_t iOffset) {
    // CSTRING and PSTRING share one transfer: what tells them apart is already inside the value's
    // stored buffer, so the target must be of the same kind as the value that was written.
    SetWholeBuffer(o, iOffset);
}
void CGroupBuffer::GetTavoren_CString(TavString& o, std::int32_t iOffset) const {
    GetWholeBuffer(o, iOffset);
}
void CGroupBuffer::SetTavoren_PString(const TavString& o, std::int32_t iOffset) {
    SetWholeBuffer(o, iOffset);
}
void CGroupBuffer::GetTavoren_PString(TavString& o, std::int32_t iOffset) const {
    GetWholeBuffer(o, iOffset);
}

}  // namespace Tavoren
