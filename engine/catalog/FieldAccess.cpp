/*
 * Turns the bytes of a record field into C++ values and back, following the kind, size and scale
 * in its FieldDef. A call finds its element through At, then switches on the kind; numeric kinds
 * outside a method's own group are handed to another method, so a decimal is read as a real by way
 * of its text. ReadText and WriteText sit on top and mostly call the typed methods. Nothing is
 * kept between calls: the caller supplies the record, and writes change it in place.
 */
#include "engine/catalog/FieldAccess.h"

#include <cmath>
#include <cstring>

#include "engine/core/Calendar.h"
#include "engine/core/EngineError.h"
#include "engine/core/Text.h"

namespace TavorenDrv {

namespace C = Tavoren::Codecs;

namespace {

bool IsPacked(const FieldDef& f) { return f.eKind == FieldKind::PDecimal; }

// A decimal text of `scale` places with every digit zero.
std::string ZeroText(int scale) {
    return scale > 0 ? "0." + std::string(static_cast<size_t>(scale), '0') : "0";
}

// Exact text of a double for a DECIMAL store: plain digits, no exponent.
std::string PlainDecimal(double v) {
    // The longest double in this format has a sign, 309 digits, a point and 17 places, 328
    // characters in all, so 400 bytes hold it with the closing zero and n stays within buf.
    char buf[400];
    int n = std::snprintf(buf, sizeof buf, "%.17f", v);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

int64_t FieldAccess::ReadInteger(const FieldDef& f, const uint8_t* record, int32_t element) {
    const uint8_t* p = At(f, record, element);
    switch (f.eKind) {
        case FieldKind::Byte:
            return *p;
        case FieldKind::Short:
            return C::ReadInt16(p);
        case FieldKind::UShort:
            return C::ReadUInt16(p);
        case FieldKind::Long:
            return C::ReadInt32(p);
        case FieldKind::ULong:
            return C::ReadUInt32(p);
        default:
            return static_cast<int64_t>(ReadReal(f, record, element));
    }
}

// The narrowing casts keep the low bits and check no range: 300 stored in a Byte becomes 300 - 256
// = 44.
void FieldAccess::WriteInteger(const FieldDef& f, uint8_t* record, int64_t v, int32_t element) {
    uint8_t* p = At(f, record, element);
    switch (f.eKind) {
        case FieldKind::Byte:
            *p = static_cast<uint8_t>(v);
            break;
        case FieldKind::Short:
            C::WriteInt16(p, static_cast<int16_t>(v));
            break;
        case FieldKind::UShort:
            C::WriteUInt16(p, static_cast<uint16_t>(v));
            break;
        case FieldKind::Long:
            C::WriteInt32(p, static_cast<int32_t>(v));
            break;
        case FieldKind::ULong:
            C::WriteUInt32(p, static_cast<uint32_t>(v));
            break;
        default:
            // The remaining kinds take the number as text, so WriteText decides what it means: 5
            // becomes serial day 5 in a Date and the character 5 in a String.
            WriteText(f, record, std::to_string(v), element);
            break;
    }
}

double FieldAccess::ReadReal(const FieldDef& f, const uint8_t* record, int32_t element) {
    const uint8_t* p = At(f, record, element);
    switch (f.eKind) {
        case FieldKind::SReal:
            return C::ReadFloat(p);
        case FieldKind::Real:
            return C::ReadDouble(p);
        case FieldKind::BFloat4:
            return C::DecodeBfloat4(p);
        case FieldKind::BFloat8:
            return C::DecodeBfloat8(p);
        case FieldKind::Decimal:
        case FieldKind::PDecimal:
            // Parsing the text gives the nearest double, not the exact value, so code that needs
            // every digit calls ReadDecimal. Unreadable nibbles give 0 here too, because
            // ReadDecimal has already replaced them.
            return std::strtod(ReadDecimal(f, record, element).c_str(), nullptr);
        default:
            return static_cast<double>(ReadInteger(f, record, element));
    }
}

void FieldAccess::WriteReal(const FieldDef& f, uint8_t* record, double v, int32_t element) {
    uint8_t* p = At(f, record, element);
    switch (f.eKind) {
        case FieldKind::SReal:
            C::WriteFloat(p, static_cast<float>(v));
            break;
        case FieldKind::Real:
            C::WriteDouble(p, v);
            break;
        case FieldKind::BFloat4:
            C::EncodeBfloat4(p, v);
            break;
        case FieldKind::BFloat8:
            C::EncodeBfloat8(p, v);
            break;
        case FieldKind::Decimal:
        case FieldKind::PDecimal:
            WriteDecimal(f, record, PlainDecimal(v), element);
            break;
        default:
            // Cutting toward zero makes 7.9 store 7 and -7.9 store -7. The value must lie within
            // int64_t, since casting a larger double is undefined.
            WriteInteger(f, record, static_cast<int64_t>(std::trunc(v)), element);
            break;
    }
}

std::string FieldAccess::ReadDecimal(const FieldDef& f, const uint8_t* record, int32_t element) {
    std::string text;
    // When the codec returns false the caller gets a zero with the field's own number of places,
    // such as "0.00" at scale 2, and no sign that the bytes were unreadable.
    if (!C::DecimalFieldToText(At(f, record, element), f.nSize, f.nScale, IsPacked(f), text)) {
        return ZeroText(f.nScale);
    }
    return text;
}

void FieldAccess::WriteDecimal(const FieldDef& f, uint8_t* record, std::string_view text,
                               int32_t element) {
    C::DecimalStatus st =
        C::TextToDecimalField(At(f, record, element), f.nSize, f.nScale, IsPacked(f), text);
    if (st != C::DecimalStatus::Ok) {
        throw EngineError(ErrorCode::InvalidArgument,
                          "the value " + std::string(text) + " does not fit field " + f.sLabel);
    }
}

std::string FieldAccess::ReadString(const FieldDef& f, const uint8_t* record, int32_t element) {
    return std::string(StringContent(f, record, element));
}

// The view points into the record, so it is good only while those bytes stay in place and
// unchanged; ReadString makes a copy that outlives them.
std::string_view FieldAccess::StringContent(const FieldDef& f, const uint8_t* record,
                                            int32_t element) {
    const char* p = reinterpret_cast<const char*>(At(f, record, element));
    std::string_view s;
    switch (f.eKind) {
        case FieldKind::CString: {
            // The search stops at nSize because a CString that fills its field may have no
            // terminator; the whole field is then the content.
            const void* z = std::memchr(p, 0, static_cast<size_t>(f.nSize));
            s = std::string_view(p, z ? static_cast<size_t>(static_cast<const char*>(z) - p)
                                      : static_cast<size_t>(f.nSize));
            break;
        }
        case FieldKind::PString: {
            size_t n = static_cast<uint8_t>(p[0]);
            // The length byte can claim more than the field holds: with nSize 10 and a length byte
            // of 200, n drops to 9, the bytes left after the length.
            n = std::min(n, static_cast<size_t>(f.nSize - 1));
            s = std::string_view(p + 1, n);
            break;
        }
        default:
            s = std::string_view(p, static_cast<size_t>(f.nSize));
            break;
    }
    return Text::TrimRight(s);
}

// CString and PString clear the field before copying, so s must not be a view of this same field,
// such as StringContent returns: its bytes would be gone before the copy.
void FieldAccess::WriteString(const FieldDef& f, uint8_t* record, std::string_view s,
                              int32_t element) {
    uint8_t* p = At(f, record, element);
    const size_t size = static_cast<size_t>(f.nSize);
    switch (f.eKind) {
        case FieldKind::CString: {
            // One byte stays free for the terminator: "abcdef" in a field of 5 stores "abcd" and a
            // zero.
            size_t n = std::min(s.size(), size - 1);
            std::memset(p, 0, size);
            std::memcpy(p, s.data(), n);
            break;
        }
        case FieldKind::PString: {
            // The length takes one byte of the field and counts no higher than 255, so both limits
            // apply: a field of 10 holds 9 characters, a field of 300 holds 255.
            size_t n = std::min(s.size(), std::min<size_t>(size - 1, 255));
            std::memset(p, 0, size);
            p[0] = static_cast<uint8_t>(n);
            std::memcpy(p + 1, s.data(), n);
            break;
        }
        default: {
            size_t n = std::min(s.size(), size);
            std::memcpy(p, s.data(), n);
            std::memset(p + n, ' ', size - n);
            break;
        }
    }
}

C::DateParts FieldAccess::ReadDate(const FieldDef& f, const uint8_t* record, int32_t element) {
    return C::DecodeDate(At(f, record, element));
}

void FieldAccess::WriteDate(const FieldDef& f, uint8_t* record, const C::DateParts& d,
                            int32_t element) {
    C::EncodeDate(At(f, record, element), d);
}

int32_t FieldAccess::ReadTime(const FieldDef& f, const uint8_t* record, int32_t element) {
    const uint8_t* p = At(f, record, element);
    // The time of a DateTime follows its four date bytes, while a plain Time starts at the field
    // itself. WriteTime uses the same offset, and the two must stay in step.
    return C::DecodeTime(f.eKind == FieldKind::DateTime ? p + 4 : p);
}

void FieldAccess::WriteTime(const FieldDef& f, uint8_t* record, int32_t hundredths,
                            int32_t element) {
    uint8_t* p = At(f, record, element);
    C::EncodeTime(f.eKind == FieldKind::DateTime ? p + 4 : p, hundredths);
}

std::string FieldAccess::ReadText(const FieldDef& f, const uint8_t* record, int32_t element) {
    switch (f.eKind) {
        case FieldKind::Byte:
        case FieldKind::Short:
        case FieldKind::UShort:
        case FieldKind::Long:
        case FieldKind::ULong:
            return std::to_string(ReadInteger(f, record, element));
        case FieldKind::SReal:
        case FieldKind::BFloat4:
            return Text::FormatDouble(static_cast<float>(ReadReal(f, record, element)));
        case FieldKind::Real:
        case FieldKind::BFloat8:
            return Text::FormatDouble(ReadReal(f, record, element));
        case FieldKind::Decimal:
        case FieldKind::PDecimal:
            return ReadDecimal(f, record, element);
        case FieldKind::Date: {
            C::DateParts d = ReadDate(f, record, element);
            return std::to_string(Calendar::Serial(d.year, d.month, d.day));
        }
        case FieldKind::Time:
            return std::to_string(ReadTime(f, record, element));
        case FieldKind::DateTime: {
            C::DateParts d = ReadDate(f, record, element);
            return std::to_string(Calendar::Serial(d.year, d.month, d.day)) + ' ' +
                   std::to_string(ReadTime(f, record, element));
        }
        case FieldKind::String:
        case FieldKind::CString:
        case FieldKind::PString:
            return ReadString(f, record, element);
        case FieldKind::Group:
            return std::string(reinterpret_cast<const char*>(At(f, record, element)),
                               static_cast<size_t>(f.nSize));
        case FieldKind::Undescribed:
            return {};
    }
    return {};
}

void FieldAccess::WriteText(const FieldDef& f, uint8_t* record, std::string_view text,
                            int32_t element) {
    // The parsed kinds need this copy, since strtod and strtol want a closing zero that a
    // string_view does not promise. Strings and groups use the untrimmed text below, so their
    // leading blanks are kept.
    const std::string t(Text::Trim(text));
    switch (f.eKind) {
        case FieldKind::Byte:
        case FieldKind::Short:
        case FieldKind::UShort:
        case FieldKind::Long:
        case FieldKind::ULong: {
            // Parsing as a double lets "12.9" store 12 and "1e3" store 1000.
            double v = std::strtod(t.c_str(), nullptr);
            WriteInteger(f, record, static_cast<int64_t>(std::trunc(v)), element);
            break;
        }
        case FieldKind::SReal:
        case FieldKind::Real:
        case FieldKind::BFloat4:
        case FieldKind::BFloat8:
            WriteReal(f, record, std::strtod(t.c_str(), nullptr), element);
            break;
        case FieldKind::Decimal:
        case FieldKind::PDecimal: {
            // The codec gets the text first, so digits are not lost in a double. Only BadNibble
            // leads to a second try with whatever strtod can read, where text without a number
            // counts as 0, and so do infinity and NaN, which have no digits to store. That second
            // try can throw, because it goes through WriteDecimal.
            if (C::TextToDecimalField(At(f, record, element), f.nSize, f.nScale, IsPacked(f), t) ==
                C::DecimalStatus::BadNibble) {
                double v = std::strtod(t.c_str(), nullptr);
                WriteDecimal(f, record, PlainDecimal(std::isfinite(v) ? v : 0.0), element);
            }
            break;
        }
        case FieldKind::Date: {
            Calendar::Ymd d =
                Calendar::FromSerial(static_cast<int32_t>(std::strtol(t.c_str(), nullptr, 10)));
            // DateParts is filled day first, the reverse of the year, month, day order of Ymd. A
            // serial below 1 gives an empty Ymd, which is stored as no date.
            WriteDate(f, record, {d.day, d.month, d.year}, element);
            break;
        }
        case FieldKind::Time:
            WriteTime(f, record, static_cast<int32_t>(std::strtol(t.c_str(), nullptr, 10)),
                      element);
            break;
        case FieldKind::DateTime: {
            char* end = nullptr;
            long serial = std::strtol(t.c_str(), &end, 10);
            // After the first parse end stands just past the serial, and strtol skips the blank
            // before the time: "5 600" gives serial 5 and time 600, while "5" alone gives time 0.
            long time = std::strtol(end, nullptr, 10);
            Calendar::Ymd d = Calendar::FromSerial(static_cast<int32_t>(serial));
            WriteDate(f, record, {d.day, d.month, d.year}, element);
            WriteTime(f, record, static_cast<int32_t>(time), element);
            break;
        }
        case FieldKind::String:
        case FieldKind::CString:
        case FieldKind::PString:
            WriteString(f, record, text, element);
            break;
        case FieldKind::Group: {
            uint8_t* p = At(f, record, element);
            size_t n = std::min(text.size(), static_cast<size_t>(f.nSize));
            std::memcpy(p, text.data(), n);
            std::memset(p + n, ' ', static_cast<size_t>(f.nSize) - n);
            break;
        }
        case FieldKind::Undescribed:
            break;
    }
}

bool FieldAccess::IsBlank(const FieldDef& f, const uint8_t* record) {
    for (int32_t e = 0; e < f.nElements; ++e) {
        switch (f.eKind) {
            case FieldKind::String:
            case FieldKind::CString:
            case FieldKind::PString:
                // Bytes behind a CString's terminator or beyond a PString's length do not count,
                // since ReadString leaves them out.
                if (!ReadString(f, record, e).empty()) {
                    return false;
                }
                break;
            case FieldKind::SReal:
            case FieldKind::Real:
            case FieldKind::BFloat4:
            case FieldKind::BFloat8:
                if (ReadReal(f, record, e) != 0.0) {
                    return false;
                }
                break;
            case FieldKind::Decimal:
            case FieldKind::PDecimal:
                // Looking only for a nonzero digit makes the sign and the number of places
                // irrelevant, so "-0.00" is blank. An unreadable field is blank as well, because
                // ReadDecimal returns zeros for it.
                if (ReadDecimal(f, record, e).find_first_of("123456789") != std::string::npos) {
                    return false;
                }
                break;
            default: {
                const uint8_t* p = At(f, record, e);
                for (int32_t i = 0; i < f.nSize; ++i) {
                    // Zero and space both count for the kinds judged by raw bytes, so a Byte
                    // holding 32, the code of a space, is blank too.
                    if (p[i] != 0 && p[i] != ' ') {
                        return false;
                    }
                }
                break;
            }
        }
    }
    return true;
}

void FieldAccess::Clear(const FieldDef& f, uint8_t* record) {
    for (int32_t e = 0; e < f.nElements; ++e) {
        uint8_t* p = At(f, record, e);
        switch (f.eKind) {
            case FieldKind::String:
                std::memset(p, ' ', static_cast<size_t>(f.nSize));
                break;
            case FieldKind::BFloat4:
                C::EncodeBfloat4(p, 0.0);
                break;
            case FieldKind::BFloat8:
                C::EncodeBfloat8(p, 0.0);
                break;
            case FieldKind::Group:
                break;  // its members are cleared as fields of their own
            default:
                // Zero bytes put a CString's terminator first and give a PString the length 0, so
                // both read as empty.
                std::memset(p, 0, static_cast<size_t>(f.nSize));
                break;
        }
    }
}

void FieldAccess::ClearRecord(const Catalog& c, uint8_t* record) {
    // Zeroing the whole record first gives a known value to bytes that no field covers; the loop
    // then sets the kinds whose blank form is not zero.
    std::memset(record, 0, static_cast<size_t>(c.RecordLength()));
    const auto& fields = c.Fields();
    for (const FieldDef& f : fields) {
        if (!f.IsGroup()) {
            Clear(f, record);
        }
    }
    // The members of a group array describe its first element only; the
    // later elements get the first one's bytes, inner groups before outer.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        const FieldDef& g = *it;
        // With an inner group of 2 inside an outer group of 3, the inner copy must complete outer
        // element 0 before that is copied to elements 1 and 2. The backward walk relies on the
        // catalog listing a group ahead of the groups inside it.
        if (g.IsGroup() && g.nElements > 1 && g.nSize > 0) {
            for (int32_t e = 1; e < g.nElements; ++e) {
                std::memcpy(At(g, record, e), At(g, record, 0), static_cast<size_t>(g.nSize));
            }
        }
    }
}

}  // namespace TavorenDrv
