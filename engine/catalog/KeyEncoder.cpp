/*
 * Builds index keys by turning field values into bytes that sort as the values do. Write walks the
 * key's components, PutField encodes each field at a fixed width, and a descending component is
 * then inverted in place. FieldWidth and PutField must agree for every kind, because Width sizes
 * the buffer from FieldWidth and Write moves forward by it. Append and Encode wrap Write for
 * strings, and AppendPointer adds the tie-breaker, so it has to come after the key.
 */
#include "engine/catalog/KeyEncoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/catalog/FieldAccess.h"
#include "engine/core/Text.h"

namespace TavorenDrv {

namespace C = Tavoren::Codecs;

namespace {

// The low `bytes` bytes of v, most significant first.
inline void PutBigEndian(uint64_t v, int bytes, uint8_t* out) {
    // The shift moves the wanted bytes to the top and drops any above them; the swap then puts the
    // highest first in memory, so 2024 in 2 bytes gives 07 E8. The count must be 1 to 8, since a
    // shift by 64 is undefined.
    uint64_t top = v << (8 * (8 - bytes));
    if constexpr (std::endian::native == std::endian::little) {
        top = __builtin_bswap64(top);
    }
    std::memcpy(out, &top, static_cast<size_t>(bytes));
}

void PutSigned(int64_t v, uint8_t* out) {
    // Flipping the sign bit puts negative numbers first in an unsigned comparison: -1 starts with
    // 7F, while 0 and 1 start with 80.
    PutBigEndian(static_cast<uint64_t>(v) ^ 0x8000000000000000ULL, 8, out);
}

void PutDouble(double v, uint8_t* out) {
    if (v == 0.0) {
        v = 0.0;  // -0 and +0 are one value
    }
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    // A negative double has all its bits inverted, because a larger magnitude must sort lower; a
    // positive one only gets its sign bit flipped. The leading bytes become 3F FF for -2.0, 40 0F
    // for -1.0 and BF F0 for 1.0, which is the right order.
    bits = (bits & 0x8000000000000000ULL) ? ~bits : bits ^ 0x8000000000000000ULL;
    PutBigEndian(bits, 8, out);
}

constexpr uint8_t kPackedNegative = 0xD;

uint8_t Nibble(const uint8_t* p, int i) {
    const uint8_t b = p[i / 2];
    return i % 2 == 0 ? static_cast<uint8_t>(b >> 4) : static_cast<uint8_t>(b & 0x0F);
}

// A sign byte, then the 2n-1 digits as characters (complemented below zero),
// read straight from the nibbles; an unreadable field orders as zero.
void PutDecimal(const FieldDef& f, const uint8_t* p, uint8_t* out) {
    const bool packed = f.eKind == FieldKind::PDecimal;
    const int digits = 2 * f.nSize - 1;
    // A packed field holds its digits and then a sign nibble; the other kind has the sign nibble
    // first. Packed bytes 12 3D hold -123 and give a zero byte and "876", while -124 gives "875"
    // and so sorts below it.
    const int first = packed ? 0 : 1;
    bool valid = true;
    bool zero = true;
    for (int i = 0; i < digits && valid; ++i) {
        const uint8_t d = Nibble(p, first + i);
        valid = d <= 9;
        zero = zero && d == 0;
    }
    const uint8_t sign = packed ? Nibble(p, digits) : Nibble(p, 0);
    // A zero is not treated as negative whatever its sign nibble says, so both zeros give one key.
    const bool negative = valid && !zero && (packed ? sign == kPackedNegative : sign != 0);
    *out++ = negative ? '\0' : '\1';
    for (int i = 0; i < digits; ++i) {
        const uint8_t d = valid ? Nibble(p, first + i) : 0;
        *out++ = static_cast<uint8_t>(negative ? '9' - d : '0' + d);
    }
}

void PutString(const FieldDef& f, const uint8_t* record, bool nocase, uint8_t* out) {
    const std::string_view s = FieldAccess::StringContent(f, record);
    const size_t width = static_cast<size_t>(f.nSize);
    const size_t n = std::min(s.size(), width);
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        out[i] = nocase ? Text::Upper(c) : c;
    }
    // Padding to the full field size keeps the width fixed and makes up for the blanks
    // StringContent trimmed, so "AB" and "AB " give the same key.
    std::fill(out + n, out + width, static_cast<uint8_t>(' '));
}

// Writes exactly FieldWidth(f) bytes.
void PutField(const FieldDef& f, const uint8_t* record, bool nocase, uint8_t* out) {
    const uint8_t* p = FieldAccess::At(f, record);
    switch (f.eKind) {
        case FieldKind::Byte:
        case FieldKind::Short:
        case FieldKind::UShort:
        case FieldKind::Long:
        case FieldKind::ULong:
            PutSigned(FieldAccess::ReadInteger(f, record), out);
            break;
        case FieldKind::SReal:
        case FieldKind::Real:
        case FieldKind::BFloat4:
        case FieldKind::BFloat8:
            PutDouble(FieldAccess::ReadReal(f, record), out);
            break;
        case FieldKind::Decimal:
        case FieldKind::PDecimal:
            PutDecimal(f, p, out);
            break;
        case FieldKind::String:
        case FieldKind::CString:
        case FieldKind::PString:
            PutString(f, record, nocase, out);
            break;
        case FieldKind::Date: {
            C::DateParts d = C::DecodeDate(p);
            // Year, month and day go out in that order so that the year decides first: 15 March
            // 2024 gives 07 E8 03 0F.
            PutBigEndian(static_cast<uint16_t>(d.year), 2, out);
            PutBigEndian(static_cast<uint8_t>(d.month), 1, out + 2);
            PutBigEndian(static_cast<uint8_t>(d.day), 1, out + 3);
            break;
        }
        case FieldKind::Time:
            PutBigEndian(static_cast<uint32_t>(C::DecodeTime(p)), 4, out);
            break;
        case FieldKind::DateTime: {
            C::DateParts d = C::DecodeDate(p);
            PutBigEndian(static_cast<uint16_t>(d.year), 2, out);
            PutBigEndian(static_cast<uint8_t>(d.month), 1, out + 2);
            PutBigEndian(static_cast<uint8_t>(d.day), 1, out + 3);
            PutBigEndian(static_cast<uint32_t>(C::DecodeTime(p + 4)), 4, out + 4);
            break;
        }
        case FieldKind::Group:
            std::memcpy(out, p, static_cast<size_t>(f.nSize));
            break;
        case FieldKind::Undescribed:
            break;
    }
}

size_t FieldWidth(const FieldDef& f) {
    switch (f.eKind) {
        case FieldKind::Byte:
        case FieldKind::Short:
        case FieldKind::UShort:
        case FieldKind::Long:
        case FieldKind::ULong:
        case FieldKind::SReal:
        case FieldKind::Real:
        case FieldKind::BFloat4:
        case FieldKind::BFloat8:
        case FieldKind::DateTime:
            return 8;
        case FieldKind::Decimal:
        case FieldKind::PDecimal:
            return 2 * static_cast<size_t>(f.nSize);
        case FieldKind::Date:
        case FieldKind::Time:
            return 4;
        case FieldKind::String:
        case FieldKind::CString:
        case FieldKind::PString:
        case FieldKind::Group:
            return static_cast<size_t>(f.nSize);
        case FieldKind::Undescribed:
            return 0;
    }
    return 0;
}

}  // namespace

void KeyEncoder::Append(const Catalog& c, const KeyDef& key, const uint8_t* record,
                        std::string& out, size_t nComps) {
    const size_t start = out.size();
    out.resize(start + Width(c, key, nComps));
    Write(c, key, record, reinterpret_cast<uint8_t*>(out.data()) + start, nComps);
}

void KeyEncoder::Write(const Catalog& c, const KeyDef& key, const uint8_t* record, uint8_t* out,
                       size_t nComps) {
    const size_t n = std::min(nComps, key.aComps.size());
    for (size_t i = 0; i < n; ++i) {
        const KeyComponent& comp = key.aComps[i];
        const FieldDef* f = c.Field(comp.nField);
        // A component whose field is not found adds no bytes. Width skips it in the same way,
        // which keeps the buffer size and the bytes written equal.
        if (f == nullptr) {
            continue;
        }
        const size_t width = FieldWidth(*f);
        PutField(*f, record, key.IsNoCase(), out);
        // Inverting the bytes reverses their order, and the fixed width keeps the change inside
        // this component, so the ones after it still sort by their own direction.
        if (comp.bDescending) {
            for (size_t j = 0; j < width; ++j) {
                out[j] = static_cast<uint8_t>(~out[j]);
            }
        }
        out += width;
    }
}

void KeyEncoder::AppendPointer(int32_t ptr, std::string& out) {
    uint8_t b[4];
    // Highest byte first, so 258 gives 00 00 01 02 and sorts after 2. The sign bit is not flipped
    // as in PutSigned, so this order holds for pointers that are not negative.
    PutBigEndian(static_cast<uint32_t>(ptr), 4, b);
    out.append(reinterpret_cast<const char*>(b), sizeof b);
}

std::string KeyEncoder::Encode(const Catalog& c, const KeyDef& key, const uint8_t* record,
                               size_t nComps) {
    std::string s;
    // The extra 4 bytes leave room for a later AppendPointer without a new allocation.
    s.reserve(Width(c, key, nComps) + 4);
    Append(c, key, record, s, nComps);
    return s;
}

bool KeyEncoder::IsExcluded(const Catalog& c, const KeyDef& key, const uint8_t* record) {
    if (!key.IsOpt()) {
        return false;
    }
    for (const KeyComponent& comp : key.aComps) {
        const FieldDef* f = c.Field(comp.nField);
        // One field that is not blank is enough to keep the record in the key.
        if (f != nullptr && !FieldAccess::IsBlank(*f, record)) {
            return false;
        }
    }
    return true;
}

size_t KeyEncoder::Width(const Catalog& c, const KeyDef& key, size_t nComps) {
    size_t w = 0;
    const size_t n = std::min(nComps, key.aComps.size());
    for (size_t i = 0; i < n; ++i) {
        if (const FieldDef* f = c.Field(key.aComps[i].nField)) {
            w += FieldWidth(*f);
        }
    }
    return w;
}

}  // namespace TavorenDrv
