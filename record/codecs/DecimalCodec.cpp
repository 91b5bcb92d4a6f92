// DECIMAL (sign nibble first) and PDECIMAL (sign nibble last) over digit
// strings and over unscaled integers. Both forms share one nibble layout
// routine; only the position and the values of the sign nibble differ.
#include <algorithm>
#include <array>
#include <vector>

#include "record/codecs/FieldCodecs.h"

namespace Tavoren::Codecs {

namespace {

constexpr uint8_t kDecimalNegative = 0xF;
constexpr uint8_t kPackedPositive = 0xF;
constexpr uint8_t kPackedNegative = 0xD;

// The unscaled form's low word holds 18 digits: nine bytes of digit pairs.
constexpr int kLowPairs = 9;
constexpr uint64_t kHighLimit = 10000000000000ULL;  // 10^13
constexpr uint64_t kTenToTheSeventeen = 100000000000000000ULL;
// Digits go out in chunks of eight, four pairs, so that the arithmetic stays
// in 32 bits: 32-bit targets call out for every 64-bit division.
constexpr uint32_t kChunkLimit = 100000000;  // 10^8
constexpr uint32_t kChunkTop = 10000000;     // 10^7
constexpr int kChunks = 4;
constexpr int kPairsPerChunk = 4;
// 10^6: the high word's digits that go into chunk 2, beside the low word's
// top two.
constexpr uint64_t kHighChunkBase = 1000000;

// A byte of two digit nibbles read as a number 0-99, or kNotDigits when
// either nibble is above 9; and the other way.
constexpr uint8_t kNotDigits = 0xFF;
constexpr std::array<uint8_t, 256> kPairValue = [] {
    std::array<uint8_t, 256> t{};
    for (size_t b = 0; b < t.size(); ++b) {
        const size_t high = b >> 4;
        const size_t low = b & 0x0F;
        t[b] = high > 9 || low > 9 ? kNotDigits : static_cast<uint8_t>(high * 10 + low);
    }
    return t;
}();
constexpr std::array<uint8_t, 100> kPairByte = [] {
    std::array<uint8_t, 100> t{};
    for (size_t v = 0; v < t.size(); ++v) {
        t[v] = static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
    }
    return t;
}();
constexpr std::array<uint64_t, 19> kPowersOfTen = [] {
    std::array<uint64_t, 19> t{};
    uint64_t p = 1;
    for (uint64_t& entry : t) {
        entry = p;
        p *= 10;
    }
    return t;
}();

// Appends `count` bytes of digit pairs to acc, most significant first.
bool AccumulatePairs(const uint8_t* p, int count, uint64_t& acc) {
    for (int k = 0; k < count; ++k) {
        const uint8_t pair = kPairValue[p[k]];
        if (pair == kNotDigits) {
            return false;
        }
        acc = acc * 100 + pair;
    }
    return true;
}

// Whether a value inside the unscaled form's range has at most `digits`
// digits (zero has none).
bool FitsDigits(const DecimalUnscaled& v, int digits) {
    if (digits >= 31) {
        return true;
    }
    if (digits <= 18) {
        return v.high == 0 && v.low < kPowersOfTen[static_cast<size_t>(digits)];
    }
    return v.high < kPowersOfTen[static_cast<size_t>(digits - 18)];
}

// The value's digits in chunks of eight, least significant first.
std::array<uint32_t, kChunks> Chunks(const DecimalUnscaled& v) {
    std::array<uint32_t, kChunks> c{};
    if (v.high == 0 && v.low < kChunkLimit) {
        c[0] = static_cast<uint32_t>(v.low);
        return c;
    }
    c[0] = static_cast<uint32_t>(v.low % kChunkLimit);
    const uint64_t rest = v.low / kChunkLimit;  // below 10^10
    c[1] = static_cast<uint32_t>(rest % kChunkLimit);
    c[2] = static_cast<uint32_t>(rest / kChunkLimit + (v.high % kHighChunkBase) * 100);
    c[3] = static_cast<uint32_t>(v.high / kHighChunkBase);
    return c;
}

// Writes the value's first `count` digit pairs as bytes backwards from
// `end` (exclusive), least significant first, and returns the pair after
// them. Past the value's last nonzero chunk every pair is zero.
uint32_t WritePairs(uint8_t* end, int count, const std::array<uint32_t, kChunks>& chunks) {
    int top = kChunks - 1;
    while (top >= 0 && chunks[static_cast<size_t>(top)] == 0) {
        --top;
    }
    int left = count;
    for (int c = 0; c <= top; ++c) {
        uint32_t x = chunks[static_cast<size_t>(c)];
        const int k = std::min(kPairsPerChunk, left);
        if (k == kPairsPerChunk) {
            const uint32_t low = x % 10000;
            const uint32_t high = x / 10000;
            end[-1] = kPairByte[low % 100];
            end[-2] = kPairByte[low / 100];
            end[-3] = kPairByte[high % 100];
            end[-4] = kPairByte[high / 100];
            end -= kPairsPerChunk;
        } else {
            for (int i = 0; i < k; ++i) {
                *--end = kPairByte[x % 100];
                x /= 100;
            }
        }
        left -= k;
        if (left == 0) {
            if (k < kPairsPerChunk) {
                return x % 100;
            }
            return c + 1 < kChunks ? chunks[static_cast<size_t>(c) + 1] % 100 : 0;
        }
    }
    for (; left > 0; --left) {
        *--end = 0;
    }
    return 0;
}

bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AllZeros(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == '0'; });
}

uint8_t Nibble(const uint8_t* p, int i) {
    const uint8_t b = p[i / 2];
    return i % 2 == 0 ? static_cast<uint8_t>(b >> 4) : static_cast<uint8_t>(b & 0x0F);
}

void WriteNibbles(uint8_t* p, const std::vector<uint8_t>& nibbles) {
    for (size_t i = 0; i < nibbles.size(); i += 2) {
        p[i / 2] = static_cast<uint8_t>((nibbles[i] << 4) | nibbles[i + 1]);
    }
}

DecimalStatus Encode(uint8_t* p, int n, std::string_view digits, bool negative, bool packed) {
    if (!AllDigits(digits)) {
        return DecimalStatus::BadNibble;
    }
    const size_t capacity = static_cast<size_t>(2 * n - 1);
    // The integer zero of a value below 1 carries no information, so it is
    // the one digit that may give way to a field that is full.
    if (digits.size() == capacity + 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    if (digits.size() > capacity) {
        return DecimalStatus::TooManyDigits;
    }
    if (AllZeros(digits)) {
        negative = false;
    }
    std::vector<uint8_t> nibbles(static_cast<size_t>(2 * n), 0);
    const size_t firstDigit = packed ? 0 : 1;
    const size_t start = firstDigit + capacity - digits.size();
    for (size_t i = 0; i < digits.size(); ++i) {
        nibbles[start + i] = static_cast<uint8_t>(digits[i] - '0');
    }
    if (packed) {
        nibbles.back() = negative ? kPackedNegative : kPackedPositive;
    } else {
        nibbles.front() = negative ? kDecimalNegative : 0;
    }
    WriteNibbles(p, nibbles);
    return DecimalStatus::Ok;
}

DecimalStatus Decode(const uint8_t* p, int n, std::string& digits, bool& negative, bool packed) {
    const int firstDigit = packed ? 0 : 1;
    std::string read;
    read.reserve(static_cast<size_t>(2 * n - 1));
    for (int i = firstDigit; i < firstDigit + 2 * n - 1; ++i) {
        const uint8_t nibble = Nibble(p, i);
        if (nibble > 9) {
            return DecimalStatus::BadNibble;
        }
        read.push_back(static_cast<char>('0' + nibble));
    }
    negative = packed ? Nibble(p, 2 * n - 1) == kPackedNegative : Nibble(p, 0) != 0;
    digits = std::move(read);
    return DecimalStatus::Ok;
}

// Adds one unit in the last place of a digit string, growing it on carry.
void IncrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// Leading zeros go, but the integer part keeps at least one digit.
std::string_view TrimIntegerZeros(std::string_view digits, int scale) {
    const size_t keep = static_cast<size_t>(scale) + 1;
    while (digits.size() > keep && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    return digits;
}

}  // namespace

DecimalStatus EncodeDecimal(uint8_t* p, int n, std::string_view digits, bool negative) {
    return Encode(p, n, digits, negative, false);
}

DecimalStatus EncodePackedDecimal(uint8_t* p, int n, std::string_view digits, bool negative) {
    return Encode(p, n, digits, negative, true);
}

DecimalStatus DecodeDecimal(const uint8_t* p, int n, std::string& digits, bool& negative) {
    return Decode(p, n, digits, negative, false);
}

DecimalStatus DecodePackedDecimal(const uint8_t* p, int n, std::string& digits, bool& negative) {
    return Decode(p, n, digits, negative, true);
}

// DECIMAL: the low nibble of byte 0, then whole bytes of pairs. PDECIMAL:
// whole bytes of pairs, then the high nibble of the last byte. Fields of up
// to nine bytes fit the low word alone.
DecimalStatus DecodeDecimalUnscaled(const uint8_t* p, int n, bool packed, DecimalUnscaled& out) {
    uint64_t high = 0;
    uint64_t low = 0;
    bool negative = false;
    if (!packed) {
        const uint8_t first = p[0] & 0x0F;
        if (first > 9) {
            return DecimalStatus::BadNibble;
        }
        // With nine pairs or more the first digit is past the low word's 18.
        const bool split = n - 1 >= kLowPairs;
        const int highPairs = split ? n - 1 - kLowPairs : 0;
        uint64_t& lead = split ? high : low;
        lead = first;
        if (!AccumulatePairs(p + 1, highPairs, lead) ||
            !AccumulatePairs(p + 1 + highPairs, n - 1 - highPairs, low)) {
            return DecimalStatus::BadNibble;
        }
        negative = (p[0] >> 4) != 0;
    } else {
        const uint8_t last = static_cast<uint8_t>(p[n - 1] >> 4);
        if (last > 9) {
            return DecimalStatus::BadNibble;
        }
        const int highPairs = std::max(0, n - 1 - kLowPairs);
        uint64_t pairsHigh = 0;
        uint64_t pairsLow = 0;
        if (!AccumulatePairs(p, highPairs, pairsHigh) ||
            !AccumulatePairs(p + highPairs, n - 1 - highPairs, pairsLow)) {
            return DecimalStatus::BadNibble;
        }
        // The pairs' value times ten, plus the last digit.
        if (highPairs == 0 && pairsLow < kTenToTheSeventeen) {
            low = pairsLow * 10 + last;
        } else {
            high = pairsHigh * 10 + pairsLow / kTenToTheSeventeen;
            low = pairsLow % kTenToTheSeventeen * 10 + last;
        }
        negative = (p[n - 1] & 0x0F) == kPackedNegative;
    }
    out =
        DecimalUnscaled{.high = high, .low = low, .negative = negative && (high != 0 || low != 0)};
    return DecimalStatus::Ok;
}

DecimalStatus EncodeDecimalUnscaled(uint8_t* p, int n, bool packed, const DecimalUnscaled& v) {
    if (v.high >= kHighLimit || v.low >= kDecimalLowLimit || !FitsDigits(v, 2 * n - 1)) {
        return DecimalStatus::TooManyDigits;
    }
    const bool negative = v.negative && (v.high != 0 || v.low != 0);
    std::array<uint32_t, kChunks> chunks = Chunks(v);
    if (!packed) {
        // The fit leaves the upper digit of the pair after the bytes zero.
        const uint32_t first = WritePairs(p + n, n - 1, chunks);
        p[0] = static_cast<uint8_t>(((negative ? kDecimalNegative : 0) << 4) | first);
        return DecimalStatus::Ok;
    }
    // The last digit shares its byte with the sign; the pairs before it are
    // those of the value without it.
    const auto last = static_cast<uint8_t>(chunks[0] % 10);
    for (size_t c = 0; c < chunks.size(); ++c) {
        const uint32_t carried = c + 1 < chunks.size() ? chunks[c + 1] % 10 : 0;
        chunks[c] = chunks[c] / 10 + carried * kChunkTop;
    }
    p[n - 1] = static_cast<uint8_t>((last << 4) | (negative ? kPackedNegative : kPackedPositive));
    static_cast<void>(WritePairs(p + n - 1, n - 1, chunks));
    return DecimalStatus::Ok;
}

bool DecimalFieldToText(const uint8_t* p, int n, int scale, bool packed, std::string& text) {
    std::string digits;
    bool negative = false;
    if (Decode(p, n, digits, negative, packed) != DecimalStatus::Ok) {
        return false;
    }
    if (digits.size() < static_cast<size_t>(scale) + 1) {
        digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
    }
    const std::string_view trimmed = TrimIntegerZeros(digits, scale);
    const size_t integerDigits = trimmed.size() - static_cast<size_t>(scale);
    std::string result = negative && !AllZeros(trimmed) ? "-" : "";
    result.append(trimmed.substr(0, integerDigits));
    if (scale > 0) {
        result.push_back('.');
        result.append(trimmed.substr(integerDigits));
    }
    text = std::move(result);
    return true;
}

DecimalStatus TextToDecimalField(uint8_t* p, int n, int scale, bool packed, std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    const std::string_view integerPart = text.substr(0, point);
    const std::string_view fractionPart =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (integerPart.empty() && fractionPart.empty()) {
        return DecimalStatus::BadNibble;
    }
    if (!AllDigits(integerPart) || !AllDigits(fractionPart)) {
        return DecimalStatus::BadNibble;
    }
    const size_t places = static_cast<size_t>(scale);
    std::string digits(integerPart);
    digits.append(fractionPart.substr(0, places));
    digits.append(places - std::min(places, fractionPart.size()), '0');
    if (fractionPart.size() > places && fractionPart[places] >= '5') {
        IncrementDigits(digits);
    }
    return Encode(p, n, TrimIntegerZeros(digits, scale), negative, packed);
}

}  // namespace Tavoren::Codecs
