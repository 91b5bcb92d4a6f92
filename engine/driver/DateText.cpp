#include "engine/driver/DateText.h"

#include <array>
#include <charconv>
#include <cstring>
#include <optional>

#include "record/codecs/FieldCodecs.h"

namespace TavorenDrv::DateText {

namespace C = Tavoren::Codecs;

namespace {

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
        auto r = std::from_chars(begin, s.data() + s.size(), parts[k]);
        if (r.ec != std::errc() || r.ptr == begin) {
            return std::nullopt;
        }
        i = static_cast<size_t>(r.ptr - s.data());
    }
    return i == s.size() ? std::optional(parts) : std::nullopt;
}

void Zero(uint8_t* p) { std::memset(p, 0, 4); }

}  // namespace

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
    if (std::memcmp(pair, kZero, sizeof kZero) == 0) {
        return 0;
    }
    size_t n = FormatDate(pair, out);
    if (n == 0) {
        static constexpr char kNoDate[] = "0000-00-00";
        n = sizeof kNoDate - 1;
        std::memcpy(out, kNoDate, n);
    }
    out[n++] = ' ';
    return n + FormatTime(pair + 4, out + n);
}

void ParseDate(std::string_view text, uint8_t* date) {
    Zero(date);
    const auto parts = Parts(text, std::array{'-', '-'});
    if (parts && (*parts)[0] <= 0xFFFF && (*parts)[1] <= 0xFF && (*parts)[2] <= 0xFF) {
        C::EncodeDate(date, {static_cast<int>((*parts)[2]), static_cast<int>((*parts)[1]),
                             static_cast<int>((*parts)[0])});
    }
}

void ParseTime(std::string_view text, uint8_t* time) {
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
            const char c = i < fraction.size() ? fraction[i] : '0';
            if (c < '0' || c > '9') {
                return;
            }
            hundredths = hundredths * 10 + static_cast<unsigned>(c - '0');
        }
    }
    auto hms = Parts(whole, std::array{':', ':'});
    if (!hms) {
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
    const size_t split = text.find_first_of(" T");
    ParseDate(text.substr(0, split), pair);
    if (split == std::string_view::npos) {
        Zero(pair + 4);
    } else {
        ParseTime(text.substr(split + 1), pair + 4);
    }
}

}  // namespace TavorenDrv::DateText
