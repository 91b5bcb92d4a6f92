/*
 * Converts between packed four-byte date and time fields and their text forms. Parsing first tries
 * a quick path that accepts just the exact layout the formatters normally write, then falls back
 * to a slower reader that allows missing padding and other variations. Text that neither path can
 * read leaves the field all zero, and a zero date formats as empty text. A combined value holds
 * the date in its first four bytes and the time in the next four.
 */
#include "engine/driver/DateText.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>

#include "record/codecs/FieldCodecs.h"

namespace TavorenDrv::DateText {

namespace C = Tavoren::Codecs;

namespace {

// Pads with zeros on the left and returns the position after the last digit, so calls can be
// chained. A number wider than width is written in full: hour 123 takes three characters.
char* PutNumber(char* p, unsigned v, int width) {
    char digits[8];
    auto r = std::to_chars(digits, digits + sizeof digits, v);
    const auto n = static_cast<int>(r.ptr - digits);
    for (int i = n; i < width; ++i) {
        *p++ = '0';
    }
    std::memcpy(p, digits, static_cast<size_t>(n));
    return p + n;
}

// Reads the parts of a text like "2024-03-15" (separators given), each a
// run of digits; null when the text has another shape.
template <size_t N>
std::optional<std::array<unsigned, N + 1>> Parts(std::string_view s,
                                                 const std::array<char, N>& separators) {
    std::array<unsigned, N + 1> parts{};
    size_t i = 0;
    for (size_t k = 0; k <= N; ++k) {
        if (k > 0) {
            if (i >= s.size() || s[i] != separators[k - 1]) {
                return std::nullopt;
            }
            ++i;
        }
        const char* begin = s.data() + i;
        // from_chars for an unsigned type takes no sign or blank, and it reports an error for an
        // empty run or a value too large. Padding is not required, so "2024-3-5" is read too.
        auto r = std::from_chars(begin, s.data() + s.size(), parts[k]);
        if (r.ec != std::errc() || r.ptr == begin) {
            return std::nullopt;
        }
        i = static_cast<size_t>(r.ptr - s.data());
    }
    // Text left over after the last number makes the whole result null.
    return i == s.size() ? std::optional(parts) : std::nullopt;
}

void Zero(uint8_t* p) { std::memset(p, 0, 4); }

// Eight characters of the form a driver writes ('D' a digit, anything else
// itself), checked a word at a time: the texts read back are nearly always
// the driver's own.
struct Shape {
    uint64_t nSeparators = 0;  // all ones under each separator
    uint64_t nExpected = 0;    // the separators, digits as zero
};

// The array size of 9 admits only eight-character patterns plus their terminator. Building both
// words from bytes with bit_cast gives them the byte order that memcpy gives the text in HasShape,
// so the comparison works on any endianness.
constexpr Shape ShapeOf(const char (&pattern)[9]) {
    std::array<unsigned char, 8> mask{};
    std::array<unsigned char, 8> expected{};
    for (size_t i = 0; i < 8; ++i) {
        if (pattern[i] != 'D') {
            mask[i] = 0xFF;
            expected[i] = static_cast<unsigned char>(pattern[i]);
        }
    }
    return {std::bit_cast<uint64_t>(mask), std::bit_cast<uint64_t>(expected)};
}

constexpr uint64_t kZeros = 0x3030303030303030ULL;  // '0' in every byte

bool HasShape(const char* p, const Shape& shape) {
    uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    if ((w & shape.nSeparators) != shape.nExpected) {
        return false;
    }
    // Every byte now 0x30 to 0x39: the high nibble is 3, and adding 6 keeps it so.
    w = (w & ~shape.nSeparators) | (kZeros & shape.nSeparators);
    // Separator bytes were replaced by '0' above, so one test covers all eight. For ':' (0x3A) the
    // first comparison passes, but adding 6 gives 0x40 and the second fails. No byte can carry
    // into the next, since the first comparison limits each to 0x3F.
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
    return (w & kHigh) == kZeros && ((w + 0x0606060606060606ULL) & kHigh) == kZeros;
}

unsigned Digits2(const char* p) {
    return static_cast<unsigned>(p[0] - '0') * 10 + static_cast<unsigned>(p[1] - '0');
}

// 'YYYY-MM-DD' and 'HH:MM:SS.hh' exactly, as two overlapping words each.
bool QuickDate(std::string_view s, uint8_t* date) {
    static constexpr Shape kHead = ShapeOf("DDDD-DD-");
    static constexpr Shape kTail = ShapeOf("DD-DD-DD");
    // The length is tested first, since HasShape reads eight bytes unconditionally. The words
    // cover characters 0-7 and 2-9. Only the shape is tested, not whether the month or day exists.
    if (s.size() != 10 || !HasShape(s.data(), kHead) || !HasShape(s.data() + 2, kTail)) {
        return false;
    }
    C::EncodeDate(date,
                  {static_cast<int>(Digits2(s.data() + 8)), static_cast<int>(Digits2(s.data() + 5)),
                   static_cast<int>(Digits2(s.data()) * 100 + Digits2(s.data() + 2))});
    return true;
}

bool QuickTime(std::string_view s, uint8_t* time) {
    static constexpr Shape kHead = ShapeOf("DD:DD:DD");
    static constexpr Shape kTail = ShapeOf("DD:DD.DD");
    // The words cover characters 0-7 and 3-10, which together make up all eleven.
    if (s.size() != 11 || !HasShape(s.data(), kHead) || !HasShape(s.data() + 3, kTail)) {
        return false;
    }
    // The bytes run from hundredths at index 0 up to hours at index 3, so the text is stored back
    // to front.
    time[3] = static_cast<uint8_t>(Digits2(s.data()));
    time[2] = static_cast<uint8_t>(Digits2(s.data() + 3));
    time[1] = static_cast<uint8_t>(Digits2(s.data() + 6));
    time[0] = static_cast<uint8_t>(Digits2(s.data() + 9));
    return true;
}

}  // namespace

// Returns the number of characters written and adds no terminator. The buffer must have room for
// the unpadded width of large values too.
size_t FormatDate(const uint8_t* date, char* out) {
    const C::DateParts d = C::DecodeDate(date);
    if (d.day == 0 && d.month == 0 && d.year == 0) {
        return 0;
    }
    char* p = PutNumber(out, static_cast<unsigned>(d.year), 4);
    *p++ = '-';
    p = PutNumber(p, static_cast<unsigned>(d.month), 2);
    *p++ = '-';
    p = PutNumber(p, static_cast<unsigned>(d.day), 2);
    return static_cast<size_t>(p - out);
}

size_t FormatTime(const uint8_t* time, char* out) {
    char* p = PutNumber(out, time[3], 2);
    *p++ = ':';
    p = PutNumber(p, time[2], 2);
    *p++ = ':';
    p = PutNumber(p, time[1], 2);
    *p++ = '.';
    p = PutNumber(p, time[0], 2);
    return static_cast<size_t>(p - out);
}

size_t FormatDateTime(const uint8_t* pair, char* out) {
    static constexpr uint8_t kZero[8] = {};
    // Only when all eight bytes are zero is the value empty; a zero date beside a real time is
    // still written out.
    if (std::memcmp(pair, kZero, sizeof kZero) == 0) {
        return 0;
    }
    size_t n = FormatDate(pair, out);
    if (n == 0) {
        // FormatDate wrote nothing, so a placeholder keeps the time in its usual place.
        // ParseDateTime reads "0000-00-00" back as a date of zeros.
        static constexpr char kNoDate[] = "0000-00-00";
        n = sizeof kNoDate - 1;
        std::memcpy(out, kNoDate, n);
    }
    out[n++] = ' ';
    return n + FormatTime(pair + 4, out + n);
}

void ParseDate(std::string_view text, uint8_t* date) {
    if (QuickDate(text, date)) {
        return;
    }
    Zero(date);
    const auto parts = Parts(text, std::array{'-', '-'});
    // A year above 65535, or a month or day above 255, leaves the zeros written before.
    if (parts && (*parts)[0] <= 0xFFFF && (*parts)[1] <= 0xFF && (*parts)[2] <= 0xFF) {
        C::EncodeDate(date, {static_cast<int>((*parts)[2]), static_cast<int>((*parts)[1]),
                             static_cast<int>((*parts)[0])});
    }
}

void ParseTime(std::string_view text, uint8_t* time) {
    if (QuickTime(text, time)) {
        return;
    }
    // Cleared up front so that each early return below leaves a zero time.
    Zero(time);
    // Hundredths are the first two fraction digits; tools may write fewer or
    // more, or none at all.
    std::string_view whole = text;
    unsigned hundredths = 0;
    const size_t dot = text.find('.');
    if (dot != std::string_view::npos) {
        whole = text.substr(0, dot);
        std::string_view fraction = text.substr(dot + 1);
        for (size_t i = 0; i < 2; ++i) {
            // A missing digit counts as '0', so ".5" gives 50 hundredths. Later digits are dropped
            // without rounding or checking: ".129" gives 12.
            const char c = i < fraction.size() ? fraction[i] : '0';
            if (c < '0' || c > '9') {
                return;
            }
            hundredths = hundredths * 10 + static_cast<unsigned>(c - '0');
        }
    }
    auto hms = Parts(whole, std::array{':', ':'});
    if (!hms) {
        // A text without seconds, such as "12:30", is accepted and gets 0 for them.
        auto hm = Parts(whole, std::array{':'});
        if (!hm) {
            return;
        }
        hms = std::array<unsigned, 3>{(*hm)[0], (*hm)[1], 0};
    }
    if ((*hms)[0] <= 0xFF && (*hms)[1] <= 0xFF && (*hms)[2] <= 0xFF) {
        time[3] = static_cast<uint8_t>((*hms)[0]);
        time[2] = static_cast<uint8_t>((*hms)[1]);
        time[1] = static_cast<uint8_t>((*hms)[2]);
        time[0] = static_cast<uint8_t>(hundredths);
    }
}

void ParseDateTime(std::string_view text, uint8_t* pair) {
    // Either a blank or the 'T' of ISO 8601 separates date and time. With neither, substr takes
    // the whole text as the date and the time is zeroed.
    const size_t split = text.find_first_of(" T");
    ParseDate(text.substr(0, split), pair);
    if (split == std::string_view::npos) {
        Zero(pair + 4);
    } else {
        ParseTime(text.substr(split + 1), pair + 4);
    }
}

}  // namespace TavorenDrv::DateText
