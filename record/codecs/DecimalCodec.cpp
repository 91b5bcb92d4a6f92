// DECIMAL (sign nibble first) and PDECIMAL (sign nibble last) over digit
// strings. Both forms share one nibble layout routine; only the position and
// the values of the sign nibble differ.
#include <algorithm>
#include <vector>

#include "record/codecs/FieldCodecs.h"

namespace Tavoren::Codecs {

namespace {

constexpr uint8_t kDecimalNegative = 0xF;
constexpr uint8_t kPackedPositive = 0xF;
constexpr uint8_t kPackedNegative = 0xD;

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
