/*
 * Turns one field of a record buffer into text and back, working directly on the field's bytes.
 * Format lets DateText spell dates and times and leaves the other kinds to FieldAccess. Parse
 * branches on the field's kind, returns false for a text that fails its checks of length, range,
 * places or form, and stores the rest through FieldAccess or DateText. Nothing is kept between
 * calls; the caller owns the record, which must be laid out as the column's field describes.
 */
#include "engine/drivers/text/TextCell.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/catalog/FieldAccess.h"
#include "engine/core/EngineError.h"
#include "engine/core/Text.h"
#include "engine/driver/DateText.h"

namespace TavorenDrv::TextCell {

namespace {

struct Range {
    int64_t low;
    int64_t high;
};

// Long takes the default and so has the range of a signed 32-bit integer. With these limits Parse
// refuses 256 for a Byte or -1 for a UShort before anything is stored.
Range IntegerRange(FieldKind k) {
    switch (k) {
        case FieldKind::Byte:
            return {0, 255};
        case FieldKind::Short:
            return {INT16_MIN, INT16_MAX};
        case FieldKind::UShort:
            return {0, UINT16_MAX};
        case FieldKind::ULong:
            return {0, UINT32_MAX};
        default:
            return {INT32_MIN, INT32_MAX};
    }
}

// The longest text a string field holds: a CSTRING keeps its terminator, a
// PSTRING its length byte.
size_t Capacity(const FieldDef& f) {
    // An nSize of 20 gives 20 characters for a String and 19 for the other string kinds.
    return static_cast<size_t>(f.eKind == FieldKind::String ? f.nSize : f.nSize - 1);
}

bool AllZero(const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// DateText stores zero for a text it cannot read; a non-empty text that
// leaves zero behind was not a date or time, unless it spells midnight.
template <typename ParseFn>
bool ParseCalendar(ParseFn parse, std::string_view t, uint8_t* p, size_t n) {
    // The parser writes straight into the record, so the old bytes are kept and put back when the
    // text is refused.
    std::vector<uint8_t> before(p, p + n);
    parse(t, p);
    // 00:00:00.00 is made of these characters alone, so its zero result is accepted. An empty text
    // passes too, as the search finds nothing in it; 0000-00-00 does not, because of its hyphens.
    const bool zeroText = t.find_first_not_of("0:.") == std::string_view::npos;
    if (!zeroText && AllZero(p, n)) {
        std::copy(before.begin(), before.end(), p);
        return false;
    }
    return true;
}

// Digits after the point, trailing zeros not counted.
int32_t Places(std::string_view t) {
    const size_t point = t.find('.');
    if (point == std::string_view::npos) {
        return 0;
    }
    // 12.500 has the fraction 500, cut back to 5, and counts as one place; 12.505 counts as three.
    std::string_view fraction = t.substr(point + 1);
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.remove_suffix(1);
    }
    return static_cast<int32_t>(fraction.size());
}

}  // namespace

bool IsString(const RecordColumn& c) { return c.field.IsString(); }

std::string Format(const RecordColumn& c, const uint8_t* record) {
    const FieldDef& f = c.field;
    char text[DateText::kMaxText];
    const uint8_t* p = FieldAccess::At(f, record);
    switch (f.eKind) {
        case FieldKind::Date:
            return std::string(text, DateText::FormatDate(p, text));
        case FieldKind::Time:
            return std::string(text, DateText::FormatTime(p, text));
        case FieldKind::DateTime:
            return std::string(text, DateText::FormatDateTime(p, text));
        default:
            return FieldAccess::ReadText(f, record);
    }
}

bool Parse(const RecordColumn& c, std::string_view text, uint8_t* record) {
    const FieldDef& f = c.field;
    if (f.IsString()) {
        if (text.size() > Capacity(f)) {
            return false;
        }
        FieldAccess::WriteString(f, record, text);
        return true;
    }
    const std::string_view t = Text::Trim(text);
    uint8_t* p = FieldAccess::At(f, record);
    switch (f.eKind) {
        case FieldKind::Byte:
        case FieldKind::Short:
        case FieldKind::UShort:
        case FieldKind::Long:
        case FieldKind::ULong: {
            // Read as 64 bits, so that a number too large for the field, such as 4294967296 for a
            // ULong, still arrives whole and fails the range test.
            const std::optional<int64_t> v =
                t.empty() ? std::optional<int64_t>(0) : Text::ParseInteger(t);
            const Range r = IntegerRange(f.eKind);
            if (!v || *v < r.low || *v > r.high) {
                return false;
            }
            FieldAccess::WriteInteger(f, record, *v);
            return true;
        }
        case FieldKind::SReal:
        case FieldKind::Real:
        case FieldKind::BFloat4:
        case FieldKind::BFloat8: {
            double v = 0;
            if (!t.empty()) {
                auto r = std::from_chars(t.data(), t.data() + t.size(), v);
                // from_chars stops at the first character it cannot use, so without the pointer
                // test 1.5x would pass as 1.5. It also reads inf and nan, which isfinite keeps out
                // of the record.
                if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) {
                    return false;
                }
            }
            FieldAccess::WriteReal(f, record, v);
            return true;
        }
        case FieldKind::Decimal:
        case FieldKind::PDecimal:
            if (Places(t) > f.nScale) {
                return false;  // would be rounded
            }
            try {
                FieldAccess::WriteDecimal(f, record, t.empty() ? std::string_view("0") : t);
            } catch (const EngineError&) {
                return false;
            }
            return true;
        case FieldKind::Date:
            return ParseCalendar(DateText::ParseDate, t, p, 4);
        case FieldKind::Time:
            return ParseCalendar(DateText::ParseTime, t, p, 4);
        case FieldKind::DateTime:
            return ParseCalendar(DateText::ParseDateTime, t, p, 8);
        default:
            // A kind without a case above accepts just an empty text, and nothing is stored.
            return t.empty();
    }
}

}  // namespace TavorenDrv::TextCell
