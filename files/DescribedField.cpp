/*
 * Turns the bytes of one record field into a text or a typed value and back, with the field's type
 * code choosing the codec. Reading goes through Text() or Get(), and for some types one is built
 * on the other. Writing converges: Set() tries the typed route first and otherwise makes a text
 * for SetText(), which picks the setter for the type. Those setters parse and check their whole
 * input before storing a byte, because a refusal is an exception and the record must not be left
 * half changed. Nothing is cached, so a read shows the record as it is at that moment.
 */
#include "files/DescribedField.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/TextCodec.h"
#include "platform/ValueConversions.h"
#include "record/CGroupBuffer.h"
#include "record/codecs/FieldCodecs.h"

namespace Tavoren {

namespace {

using namespace Codecs;

// Removes blanks only, not tabs or line ends. The result is a view into the caller's characters,
// and it is empty when the text is all blanks.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

template <typename T>
std::string NumberText(T value) {
    // Without a precision argument to_chars writes the shortest text that reads back as the same
    // value, which for a float or double fits well within 64 characters. It adds no terminating
    // null, so the string is cut at result.ptr.
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

// Reads exactly the whole text as a T.
template <typename T>
bool ParseWhole(std::string_view text, T& out) {
    // from_chars skips no blanks and takes no leading '+', so "", " 5" and "+5" all fail. With
    // "12x" it stores 12 before the end check fails, so out means nothing unless the result is
    // true.
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}

// The size is the field's full byte count, including the terminator of a CSTRING or the length
// byte of a PSTRING.
TavString StringOfKind(std::int32_t type, std::int32_t size) {
    switch (type) {
        case TAV_TYPE_CSTRING:
            return TavString::CString(size);
        case TAV_TYPE_PSTRING:
            return TavString::PString(size);
        default:
            return TavString::String(size);
    }
}

// Characters the field's form can hold.
std::size_t StringCapacity(std::int32_t type, std::int32_t size) {
    // One byte goes to the CSTRING terminator or the PSTRING length byte, and a length byte counts
    // to 255 at most. A size of 300 thus holds 300 characters as STRING, 299 as CSTRING and 255 as
    // PSTRING.
    const auto n = static_cast<std::size_t>(size);
    switch (type) {
        case TAV_TYPE_CSTRING:
            return n - 1;
        case TAV_TYPE_PSTRING:
            return std::min<std::size_t>(n - 1, 255);
        default:
            return n;
    }
}

// An hour is 360000 hundredths and a minute 6000: 4530250 gives 12 hours, 755 % 60 = 35 minutes,
// 45302 % 60 = 2 seconds and 50 hundredths, so "12:35:02.50". Hours are not wrapped at 24.
std::string TimeText(std::int32_t hundredths) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%02d", hundredths / 360000,
                  hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
    return buf;
}

std::string DateText(const DateParts& d) {
    // All three parts must be zero to count as no date. The empty text goes back in through
    // SetDate(), which accepts it.
    if (d.day == 0 && d.month == 0 && d.year == 0) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// "YYYY-MM-DD"; false for any other text or a day the calendar lacks.
bool ParseDate(std::string_view text, DateParts& out) {
    // Fixed length and dashes come first, so the substr positions below are known to exist. On
    // failure out may already hold some parts; the callers throw before using it.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    return ParseWhole(text.substr(0, 4), out.year) && ParseWhole(text.substr(5, 2), out.month) &&
           ParseWhole(text.substr(8, 2), out.day) &&
           IsValidCalendarDate(out.year, out.month, out.day);
}

// "HH:MM[:SS[.hh]]"; hours up to 255, as the TIME bytes hold them.
bool ParseTime(std::string_view text, std::int32_t& hundredths) {
    int h = 0, m = 0, s = 0, c = 0;
    // The length test must come before text[2] is read. An empty text fails here, so a time,
    // unlike a date, has no empty form.
    if (text.size() < 5 || text[2] != ':' || !ParseWhole(text.substr(0, 2), h) ||
        !ParseWhole(text.substr(3, 2), m)) {
        return false;
    }
    // Only lengths 5, 8 and 11 get through: "08:30", "08:30:15" and "08:30:15.25".
    if (text.size() > 5) {
        if (text.size() < 8 || text[5] != ':' || !ParseWhole(text.substr(6, 2), s)) return false;
        if (text.size() > 8 &&
            (text.size() != 11 || text[8] != '.' || !ParseWhole(text.substr(9, 2), c))) {
            return false;
        }
    }
    // Two characters can parse as a negative number, such as "-5", hence the lower bounds. They
    // cannot exceed 99, so the hundredths need no upper bound.
    if (h < 0 || h > 255 || m < 0 || m > 59 || s < 0 || s > 59 || c < 0) return false;
    // 08:30:15.25 becomes ((8 * 60 + 30) * 60 + 15) * 100 + 25 = 3061525.
    hundredths = ((h * 60 + m) * 60 + s) * 100 + c;
    return true;
}

// Texts go through the field's own text form instead.
bool IsNumber(const Value& value) { return !value.IsText() && !value.Is<TavString>(); }

}  // namespace

// Does not return, so callers need no return after it. A bad date gives, for example, "CUS:BORN
// cannot take 'x': not a date YYYY-MM-DD".
void DescribedField::Refuse(std::string_view text, std::string_view why) const {
    throw std::invalid_argument((m_sLabel.empty() ? std::string("the field") : m_sLabel) +
                                " cannot take '" + std::string(text) + "': " + std::string(why));
}

// Integers, strings and groups are read through Get(), while Get() builds decimals from this text.
// A type must not lean on the other method in both places, or the two would call each other
// without end.
std::string DescribedField::Text() const {
    const std::uint8_t* p = At();
    switch (m_pField->nType) {
        case TAV_TYPE_BYTE:
        case TAV_TYPE_SHORT:
        case TAV_TYPE_USHORT:
        case TAV_TYPE_LONG:
        case TAV_TYPE_ULONG:
            return Get().ToText();
        case TAV_TYPE_SREAL:
            return NumberText(ReadFloat(p));
        case TAV_TYPE_REAL:
            return NumberText(ReadDouble(p));
        case TAV_TYPE_BFLOAT4:
            return NumberText(DecodeBfloat4(p));
        case TAV_TYPE_BFLOAT8:
            return NumberText(DecodeBfloat8(p));
        case TAV_TYPE_DECIMAL:
        case TAV_TYPE_PDECIMAL: {
            std::string text;
            // The packed bytes are decoded here directly, and a bad digit is reported by exception
            // rather than as a wrong number. Get() throws for such a field too.
            if (!DecimalFieldToText(p, m_pField->nSize, m_pField->nPlaces,
                                    m_pField->nType == TAV_TYPE_PDECIMAL, text)) {
                throw std::out_of_range(m_sLabel + " holds a digit nibble above 9");
            }
            return text;
        }
        case TAV_TYPE_STRING:
        case TAV_TYPE_CSTRING:
        case TAV_TYPE_PSTRING: {
            std::string text = Get().Get<TavString>()->ToString();
            // For an all-blank or empty text find_last_not_of returns npos, and npos + 1 wraps to
            // 0, so the whole text is erased.
            text.erase(text.find_last_not_of(' ') + 1);
            return text;
        }
        case TAV_TYPE_DATE:
            return DateText(DecodeDate(p));
        case TAV_TYPE_TIME:
            return TimeText(DecodeTime(p));
        case TAV_TYPE_DATE_TIME_PAIR: {
            const std::string date = DateText(DecodeDate(p));
            // The pair is a four-byte date followed directly by the time.
            const std::int32_t time = DecodeTime(p + 4);
            // Only when both parts are zero is the text empty. A time without a date keeps its
            // place behind a zero date, as in "0000-00-00 08:30:00.00", which SetDateTime() reads
            // back.
            if (date.empty() && time == 0) return {};
            return (date.empty() ? "0000-00-00" : date) + " " + TimeText(time);
        }
        case TAV_TYPE_GROUP:
            // Trailing blanks stay, unlike in the string kinds, since they may be bytes of any
            // member of the group.
            return Get().Get<TavString>()->ToString();
        default:
            return {};
    }
}

void DescribedField::SetText(std::string_view rawText) {
    const std::string_view text = Trim(rawText);
    switch (m_pField->nType) {
        case TAV_TYPE_BYTE:
        case TAV_TYPE_SHORT:
        case TAV_TYPE_USHORT:
        case TAV_TYPE_LONG:
        case TAV_TYPE_ULONG:
            return SetNumber(text);
        case TAV_TYPE_SREAL:
        case TAV_TYPE_REAL:
        case TAV_TYPE_BFLOAT4:
        case TAV_TYPE_BFLOAT8:
            return SetReal(text);
        case TAV_TYPE_DECIMAL:
        case TAV_TYPE_PDECIMAL: {
            const DecimalStatus status =
                TextToDecimalField(At(), m_pField->nSize, m_pField->nPlaces,
                                   m_pField->nType == TAV_TYPE_PDECIMAL, text);
            if (status == DecimalStatus::BadNibble) Refuse(text, "not a number");
            if (status == DecimalStatus::TooManyDigits) Refuse(text, "too many digits");
            return;
        }
        case TAV_TYPE_STRING:
        case TAV_TYPE_CSTRING:
        case TAV_TYPE_PSTRING: {
            // Strings start again from rawText, because leading blanks are content here and only
            // trailing ones are dropped.
            std::string_view content = rawText;
            while (!content.empty() && content.back() == ' ') content.remove_suffix(1);
            // Too long a text is refused, not cut. The trailing blanks are already gone, so "AB"
            // followed by ten blanks still fits a 5-byte STRING.
            if (TextCodec::NarrowLength(content) >
                StringCapacity(m_pField->nType, m_pField->nSize)) {
                Refuse(content, "longer than the field");
            }
            TavString value = StringOfKind(m_pField->nType, m_pField->nSize);
            value.AssignString(content);
            // The field's full size is copied, not just the content, so no bytes of a longer
            // earlier value stay behind.
            std::memcpy(At(), value.Data(), static_cast<std::size_t>(m_pField->nSize));
            return;
        }
        case TAV_TYPE_DATE:
            return SetDate(text);
        case TAV_TYPE_TIME:
            return SetTime(text);
        case TAV_TYPE_DATE_TIME_PAIR:
            return SetDateTime(text);
        default:
            Refuse(text, "a group or a field without bytes is not set by text");
    }
}

// Parses into 64 bits first and narrows only after the range test, so 300 for a BYTE is refused
// instead of being stored as 44. A number too large even for 64 bits fails the parse and is
// reported as not a whole number.
void DescribedField::SetNumber(std::string_view text) {
    std::int64_t n = 0;
    if (!ParseWhole(text, n)) Refuse(text, "not a whole number");
    // The argument only carries the target type; its value is not used.
    const auto fits = [&](auto limitType) {
        using T = decltype(limitType);
        return n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max();
    };
    std::uint8_t* p = At();
    switch (m_pField->nType) {
        case TAV_TYPE_BYTE:
            if (!fits(std::uint8_t{})) Refuse(text, "out of range");
            p[0] = static_cast<std::uint8_t>(n);
            break;
        case TAV_TYPE_SHORT:
            if (!fits(std::int16_t{})) Refuse(text, "out of range");
            WriteInt16(p, static_cast<std::int16_t>(n));
            break;
        case TAV_TYPE_USHORT:
            if (!fits(std::uint16_t{})) Refuse(text, "out of range");
            WriteUInt16(p, static_cast<std::uint16_t>(n));
            break;
        case TAV_TYPE_LONG:
            if (!fits(std::int32_t{})) Refuse(text, "out of range");
            WriteInt32(p, static_cast<std::int32_t>(n));
            break;
        // ULONG lands here. An integer type added to SetText() needs its own case, or it would be
        // written as four unsigned bytes.
        default:
            if (!fits(std::uint32_t{})) Refuse(text, "out of range");
            WriteUInt32(p, static_cast<std::uint32_t>(n));
            break;
    }
}

void DescribedField::SetReal(std::string_view text) {
    // Exponent forms such as "1e+20" are accepted, which matters because NumberText() can produce
    // them for SetTyped().
    double d = 0;
    if (!ParseWhole(text, d)) Refuse(text, "not a number");
    // Every kind but REAL stores a single-precision exponent: a larger
    // number would silently become an infinity.
    if (m_pField->nType != TAV_TYPE_REAL && std::isfinite(d) && std::fabs(d) >= 0x1p128) {
        Refuse(text, "out of range");
    }
    std::uint8_t* p = At();
    switch (m_pField->nType) {
        case TAV_TYPE_SREAL:
            WriteFloat(p, static_cast<float>(d));
            break;
        case TAV_TYPE_REAL:
            WriteDouble(p, d);
            break;
        case TAV_TYPE_BFLOAT4:
            EncodeBfloat4(p, d);
            break;
        default:
            EncodeBfloat8(p, d);
            break;
    }
}

void DescribedField::SetDate(std::string_view text) {
    // An empty text skips the parse and stores d as it was default-constructed, which is the way
    // to clear a date.
    DateParts d;
    if (!text.empty() && !ParseDate(text, d)) Refuse(text, "not a date YYYY-MM-DD");
    EncodeDate(At(), d);
}

void DescribedField::SetTime(std::string_view text) {
    std::int32_t t = 0;
    if (!ParseTime(text, t)) Refuse(text, "not a time HH:MM:SS.hh");
    EncodeTime(At(), t);
}

void DescribedField::SetDateTime(std::string_view text) {
    DateParts d;
    std::int32_t t = 0;
    if (!text.empty()) {
        // The date ends at the first blank or 'T'; without either, the whole text is the date and
        // the time stays 0. "2024-05-01T08:30" gives that date and 3060000 hundredths.
        const std::size_t gap = text.find_first_of(" T");
        const std::string_view date = text.substr(0, gap);
        // This is the placeholder Text() writes for a time without a date, so it bypasses
        // ParseDate() and leaves d as constructed.
        const bool zeroDate = date == "0000-00-00";
        if ((!zeroDate && !ParseDate(date, d)) ||
            (gap != std::string_view::npos && !ParseTime(Trim(text.substr(gap + 1)), t))) {
            Refuse(text, "not a date-time YYYY-MM-DD HH:MM:SS.hh");
        }
    }
    // Both halves have been parsed by now, so a bad time cannot leave a new date beside the old
    // time.
    EncodeDate(At(), d);
    EncodeTime(At() + 4, t);
}

Value DescribedField::Get() const {
    const std::uint8_t* p = At();
    // The buffer's methods take an offset from the start of the record, so it wraps the record;
    // the codecs take p, the field's own address.
    const CGroupBuffer buffer(m_pRecord);
    switch (m_pField->nType) {
        case TAV_TYPE_BYTE:
            return Value(p[0]);
        case TAV_TYPE_SHORT:
            return Value(ReadInt16(p));
        case TAV_TYPE_USHORT:
            return Value(ReadUInt16(p));
        case TAV_TYPE_LONG:
            return Value(ReadInt32(p));
        case TAV_TYPE_ULONG:
            return Value(ReadUInt32(p));
        case TAV_TYPE_SREAL:
            return Value(ReadFloat(p));
        case TAV_TYPE_REAL:
            return Value(ReadDouble(p));
        case TAV_TYPE_BFLOAT4:
            return Value(static_cast<double>(DecodeBfloat4(p)));
        case TAV_TYPE_BFLOAT8:
            return Value(DecodeBfloat8(p));
        case TAV_TYPE_DECIMAL:
        case TAV_TYPE_PDECIMAL:
            // Two digits a byte, less one nibble for the sign: 4 bytes give 7 digits.
            return Value(TavDecimal(2 * m_pField->nSize - 1, m_pField->nPlaces, Text()));
        case TAV_TYPE_STRING:
        case TAV_TYPE_CSTRING:
        case TAV_TYPE_PSTRING: {
            // The raw bytes fill the value's buffer as they stand, so a STRING keeps the trailing
            // blanks that Text() drops.
            TavString value = StringOfKind(m_pField->nType, m_pField->nSize);
            value.ReplaceSlice(0, value.GetBufferSize(),
                               std::span(p, static_cast<std::size_t>(m_pField->nSize)));
            return Value(std::move(value));
        }
        case TAV_TYPE_DATE: {
            TavDate date;
            buffer.GetTavoren_TavDate(date, m_nOffset);
            return Value(date);
        }
        case TAV_TYPE_TIME:
            return Value(TavTime(DecodeTime(p)));
        case TAV_TYPE_DATE_TIME_PAIR: {
            DateTime moment;
            buffer.GetSystem_DateTime(moment, m_nOffset);
            return Value(moment);
        }
        case TAV_TYPE_GROUP: {
            TavString bytes = TavString::String(m_pField->nSize);
            bytes.ReplaceSlice(0, m_pField->nSize,
                               std::span(p, static_cast<std::size_t>(m_pField->nSize)));
            return Value(std::move(bytes));
        }
        default:
            return {};
    }
}

void DescribedField::Set(const Value& value) {
    // A false result means that nothing has been written, so the text route can start afresh. A
    // value of the right kind that does not fit throws from inside instead.
    if (SetTyped(value)) return;
    const std::optional<std::string> text = ValueConversions::ToText(value);
    if (!text) Refuse("", "the value has no text form");
    SetText(*text);
}

// Values that their text form would lose or that have a text form of their
// own kind: dates, times, date-times and exact decimals.
bool DescribedField::SetTyped(const Value& value) {
    CGroupBuffer buffer(m_pRecord);
    switch (m_pField->nType) {
        case TAV_TYPE_DATE:
            if (const auto* d = value.Get<TavDate>()) {
                buffer.SetTavoren_TavDate(*d, m_nOffset);
                return true;
            }
            return false;
        case TAV_TYPE_TIME:
            if (const auto* t = value.Get<TavTime>()) {
                buffer.SetTavoren_TavTime(*t, m_nOffset);
                return true;
            }
            return false;
        case TAV_TYPE_DATE_TIME_PAIR:
            if (const auto* m = value.Get<DateTime>()) {
                buffer.SetSystem_DateTime(*m, m_nOffset);
                return true;
            }
            return false;
        case TAV_TYPE_DECIMAL:
        case TAV_TYPE_PDECIMAL:
            if (const auto* d = value.Get<TavDecimal>()) {
                // A decimal takes the text route so that the same checks on digits and places
                // apply to it.
                SetText(d->ToString());
                return true;
            }
            return false;
        case TAV_TYPE_BYTE:
        case TAV_TYPE_SHORT:
        case TAV_TYPE_USHORT:
        case TAV_TYPE_LONG:
        case TAV_TYPE_ULONG:
            if (IsNumber(value)) {
                // A number without a 64-bit integer form is left to the text route in Set().
                if (const std::optional<std::int64_t> n = ValueConversions::ToInt64(value)) {
                    // Going through SetNumber() keeps one range check for both routes: 70000 for a
                    // SHORT is refused here as it is for a text.
                    SetNumber(std::to_string(*n));
                    return true;
                }
            }
            return false;
        case TAV_TYPE_SREAL:
        case TAV_TYPE_REAL:
        case TAV_TYPE_BFLOAT4:
        case TAV_TYPE_BFLOAT8:
            if (IsNumber(value)) {
                if (const std::optional<double> d = ValueConversions::ToDouble(value)) {
                    // The shortest text reads back as exactly the same double, so the detour loses
                    // nothing and SetReal() can apply its range check.
                    SetReal(NumberText(*d));
                    return true;
                }
            }
            return false;
        // String kinds always go by text. So does a GROUP, which SetText() then refuses.
        default:
            return false;
    }
}

}  // namespace Tavoren
