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

// The unscaled form's words: 18 digits below, 13 above.
constexpr uint64_t kHighLimit = 10000000000000ULL;  // 10^13
// Digits go out in chunks of eight, four pairs, so that the arithmetic stays
// in 32 bits: 32-bit targets call out for every 64-bit division.
constexpr uint32_t kChunkLimit = 100000000;  // 10^8
constexpr uint64_t kTenToTheSixteen = 10000000000000000ULL;
// 10^6: the high word's digits that go into chunk 2, beside the low word's
// top two.
constexpr uint64_t kHighChunkBase = 1000000;
constexpr int kNibbleBits = 4;

// A field's nibbles as a 128-bit number, the last nibble of the field
// lowest: a field of n bytes fills the 2n nibbles at the bottom. Both ways
// go through it, so that the digits are converted with word arithmetic
// instead of nibble by nibble.
struct NibbleImage {
    uint64_t high = 0;
    uint64_t low = 0;

    void ShiftLeftOneNibble(uint8_t nibble) {
        high = (high << kNibbleBits) | (low >> (64 - kNibbleBits));
        low = (low << kNibbleBits) | nibble;
    }
    void ShiftRightOneNibble() {
        low = (low >> kNibbleBits) | (high << (64 - kNibbleBits));
        high >>= kNibbleBits;
    }
    // Flips bits of the field's first nibble, the top one of its image.
    void FlipFirstNibble(int n, uint8_t bits) {
        const uint64_t flipped = uint64_t{bits} << (8 * ((n - 1) % 8) + kNibbleBits);
        (n <= 8 ? low : high) ^= flipped;
    }
};

// Up to eight bytes as a big-endian number, in pieces of fixed sizes so
// that neither a byte loop nor a call to a copy routine is left.
[[gnu::always_inline]] inline uint64_t LoadBigEndianBytes(const uint8_t* p, int n) {
    if (n >= 8) {
        return ByteOrder::Load<uint64_t>(p, std::endian::big);
    }
    uint64_t v = 0;
    if ((n & 4) != 0) {
        v = ByteOrder::Load<uint32_t>(p, std::endian::big);
        p += 4;
    }
    if ((n & 2) != 0) {
        v = (v << 16) | ByteOrder::Load<uint16_t>(p, std::endian::big);
        p += 2;
    }
    if ((n & 1) != 0) {
        v = (v << 8) | *p;
    }
    return v;
}

// The low n bytes of v (n up to 8), most significant first.
[[gnu::always_inline]] inline void StoreBigEndianBytes(uint8_t* p, int n, uint64_t v) {
    if (n >= 8) {
        ByteOrder::Store(p, v, std::endian::big);
        return;
    }
    uint8_t* end = p + n;
    if ((n & 1) != 0) {
        *--end = static_cast<uint8_t>(v);
        v >>= 8;
    }
    if ((n & 2) != 0) {
        end -= 2;
        ByteOrder::Store(end, static_cast<uint16_t>(v), std::endian::big);
        v >>= 16;
    }
    if ((n & 4) != 0) {
        ByteOrder::Store(end - 4, static_cast<uint32_t>(v), std::endian::big);
    }
}

[[gnu::always_inline]] inline NibbleImage ReadImage(const uint8_t* p, int n) {
    if (n <= 8) {
        return NibbleImage{.high = 0, .low = LoadBigEndianBytes(p, n)};
    }
    return NibbleImage{.high = LoadBigEndianBytes(p, n - 8),
                       .low = ByteOrder::Load<uint64_t>(p + n - 8, std::endian::big)};
}

[[gnu::always_inline]] inline void WriteImage(uint8_t* p, int n, const NibbleImage& image) {
    if (n <= 8) {
        StoreBigEndianBytes(p, n, image.low);
        return;
    }
    StoreBigEndianBytes(p, n - 8, image.high);
    ByteOrder::Store(p + n - 8, image.low, std::endian::big);
}

// A nibble above 9 has its top bit and one of the two below it set.
[[gnu::always_inline]] inline bool AllDigitNibbles(uint64_t word) {
    constexpr uint64_t kTopBits = 0x8888888888888888ULL;
    return (word & ((word << 1) | (word << 2)) & kTopBits) == 0;
}

// Sixteen digit nibbles to their value: neighbouring digits, pairs, fours
// and eights are joined in every lane at once.
[[gnu::always_inline]] inline uint64_t ValueOfDigitNibbles(uint64_t word) {
    constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0FULL;
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFULL;
    constexpr uint64_t kLowHalves = 0x0000FFFF0000FFFFULL;
    const uint64_t pairs = (word & kLowNibbles) + ((word >> 4) & kLowNibbles) * 10;
    const uint64_t fours = (pairs & kLowBytes) + ((pairs >> 8) & kLowBytes) * 100;
    const uint64_t eights = (fours & kLowHalves) + ((fours >> 16) & kLowHalves) * 10000;
    return (eights & 0xFFFFFFFFU) + (eights >> 32) * kChunkLimit;
}

// Eight digits (x below 10^8) as eight digit nibbles, split the other way
// through the same lanes: fours, then pairs, then digits. Below 10^4,
// y / 100 is (y * 5243) >> 19; below 100, y / 10 is (y * 103) >> 10; every
// product stays inside its lane.
[[gnu::always_inline]] inline uint64_t DigitNibblesOfEight(uint32_t x) {
    constexpr uint64_t kQuotientIn32BitLanes = 0x0000007F0000007FULL;
    constexpr uint64_t kQuotientIn16BitLanes = 0x000F000F000F000FULL;
    const uint32_t upper = x / 10000;
    const uint64_t fours = (uint64_t{upper} << 32) | (x - upper * 10000);
    const uint64_t hundreds = ((fours * 5243) >> 19) & kQuotientIn32BitLanes;
    const uint64_t pairs = (fours - hundreds * 100) | (hundreds << 16);
    const uint64_t tens = ((pairs * 103) >> 10) & kQuotientIn16BitLanes;
    // Each 16-bit lane becomes tens * 16 + ones; then the lanes' low bytes
    // are drawn together.
    uint64_t digits = pairs + tens * 6;
    digits = (digits | (digits >> 8)) & 0x0000FFFF0000FFFFULL;
    return (digits | (digits >> 16)) & 0xFFFFFFFFU;
}

// The value's digits, nibble k the digit of 10^k.
NibbleImage DigitImage(const DecimalUnscaled& v) {
    NibbleImage image;
    if (v.high == 0 && v.low < kChunkLimit) {
        image.low = DigitNibblesOfEight(static_cast<uint32_t>(v.low));
        return image;
    }
    const uint64_t rest = v.low / kChunkLimit;  // below 10^10
    const auto chunk0 = static_cast<uint32_t>(v.low % kChunkLimit);
    const auto chunk1 = static_cast<uint32_t>(rest % kChunkLimit);
    const auto chunk2 = static_cast<uint32_t>(rest / kChunkLimit + (v.high % kHighChunkBase) * 100);
    const auto chunk3 = static_cast<uint32_t>(v.high / kHighChunkBase);
    image.low = (DigitNibblesOfEight(chunk1) << 32) | DigitNibblesOfEight(chunk0);
    image.high = (DigitNibblesOfEight(chunk3) << 32) | DigitNibblesOfEight(chunk2);
    return image;
}

// A field of up to eight bytes is one word of nibbles, its first nibble at
// this shift.
unsigned FirstNibbleShift(int n) { return 8 * static_cast<unsigned>(n) - kNibbleBits; }

// Up to fifteen digits (x below 10^16) as digit nibbles.
uint64_t DigitNibblesOfSixteen(uint64_t x) {
    if (x < kChunkLimit) {
        return DigitNibblesOfEight(static_cast<uint32_t>(x));
    }
    return (DigitNibblesOfEight(static_cast<uint32_t>(x / kChunkLimit)) << 32) |
           DigitNibblesOfEight(static_cast<uint32_t>(x % kChunkLimit));
}

void EncodeWord(uint8_t* p, int n, bool packed, uint64_t value, bool negative) {
    uint64_t image = DigitNibblesOfSixteen(value);
    if (packed) {
        image = (image << kNibbleBits) | (negative ? kPackedNegative : kPackedPositive);
    } else if (negative) {
        image |= uint64_t{kDecimalNegative} << FirstNibbleShift(n);
    }
    StoreBigEndianBytes(p, n, image);
}

// Fields of nine bytes and more, out of line: the two words they need would
// cost the one-word way its registers.
[[gnu::noinline]] DecimalStatus DecodeWide(const uint8_t* p, int n, bool packed,
                                           DecimalUnscaled& out) {
    NibbleImage digits = ReadImage(p, n);
    uint8_t sign = 0;
    if (packed) {
        sign = p[n - 1] & 0x0F;
        digits.ShiftRightOneNibble();
    } else {
        sign = p[0] >> kNibbleBits;
        digits.FlipFirstNibble(n, sign);
    }
    if (!AllDigitNibbles(digits.low) || !AllDigitNibbles(digits.high)) {
        return DecimalStatus::BadNibble;
    }
    // Sixteen digits from the low word, up to fifteen from the high one: the
    // unscaled form's low word takes two of those.
    const uint64_t below = ValueOfDigitNibbles(digits.low);
    uint64_t high = 0;
    uint64_t low = below;
    if (digits.high != 0) {
        const uint64_t above = ValueOfDigitNibbles(digits.high);
        high = above / 100;
        low = above % 100 * kTenToTheSixteen + below;
    }
    const bool negative = packed ? sign == kPackedNegative : sign != 0;
    out =
        DecimalUnscaled{.high = high, .low = low, .negative = negative && (high != 0 || low != 0)};
    return DecimalStatus::Ok;
}

[[gnu::noinline]] void EncodeWide(uint8_t* p, int n, bool packed, const DecimalUnscaled& v,
                                  bool negative) {
    NibbleImage image = DigitImage(v);
    if (packed) {
        image.ShiftLeftOneNibble(negative ? kPackedNegative : kPackedPositive);
    } else if (negative) {
        // The fit leaves the nibble above the digits zero: the sign's place.
        image.FlipFirstNibble(n, kDecimalNegative);
    }
    WriteImage(p, n, image);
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

// DECIMAL: a sign nibble, then the digits. PDECIMAL: the digits, then a sign
// nibble. Either way the digits are at most 31 nibbles of the field's image.
DecimalStatus DecodeDecimalWord(const uint8_t* p, int n, bool packed, int64_t& out) {
    uint64_t digits = LoadBigEndianBytes(p, n);
    uint64_t sign = 0;
    if (packed) {
        sign = digits & 0x0F;
        digits >>= kNibbleBits;
    } else {
        const unsigned shift = FirstNibbleShift(n);
        sign = digits >> shift;
        digits ^= sign << shift;
    }
    if (!AllDigitNibbles(digits)) {
        return DecimalStatus::BadNibble;
    }
    const auto magnitude = static_cast<int64_t>(ValueOfDigitNibbles(digits));
    const bool negative = packed ? sign == kPackedNegative : sign != 0;
    out = negative ? -magnitude : magnitude;
    return DecimalStatus::Ok;
}

DecimalStatus EncodeDecimalWord(uint8_t* p, int n, bool packed, int64_t v) {
    const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (magnitude >= kPowersOfTen[static_cast<size_t>(2 * n - 1)]) {
        return DecimalStatus::TooManyDigits;
    }
    EncodeWord(p, n, packed, magnitude, v < 0);
    return DecimalStatus::Ok;
}

DecimalStatus DecodeDecimalUnscaled(const uint8_t* p, int n, bool packed, DecimalUnscaled& out) {
    if (n > kDecimalWordBytes) {
        return DecodeWide(p, n, packed, out);
    }
    int64_t v = 0;
    const DecimalStatus status = DecodeDecimalWord(p, n, packed, v);
    if (status == DecimalStatus::Ok) {
        out =
            DecimalUnscaled{.high = 0,
                            .low = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v),
                            .negative = v < 0};
    }
    return status;
}

DecimalStatus EncodeDecimalUnscaled(uint8_t* p, int n, bool packed, const DecimalUnscaled& v) {
    if (v.high >= kHighLimit || v.low >= kDecimalLowLimit || !FitsDigits(v, 2 * n - 1)) {
        return DecimalStatus::TooManyDigits;
    }
    const bool negative = v.negative && (v.high != 0 || v.low != 0);
    if (n <= kDecimalWordBytes) {
        // The fit leaves at most fifteen digits, all in the low word.
        EncodeWord(p, n, packed, v.low, negative);
    } else {
        EncodeWide(p, n, packed, v, negative);
    }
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
