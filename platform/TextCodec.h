// The one text codec. Texts are UTF-8 std::string; the engine and the records
// speak one byte per character. No other code converts texts by hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tavoren::TextCodec {

using Bytes = std::vector<std::uint8_t>;

// Code points of a UTF-8 text; a byte that is not part of a valid sequence
// counts as the code point of its own value.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view codePoints);

// One byte per character, the low 8 bits of each code point.
std::string Narrow(std::string_view text);
Bytes NarrowBytes(std::string_view text);
// Number of bytes Narrow gives (the number of code points).
std::size_t NarrowLength(std::string_view text);
// Writes Narrow(text) to `out` (NarrowLength bytes, no terminator).
void NarrowInto(std::string_view text, std::uint8_t* out);

// Bytes from the engine, decoded with the platform's default single-byte code
// page (ISO 8859-1 here: byte b is code point b).
std::string Widen(std::string_view bytes);
std::string Widen(const std::uint8_t* bytes, std::size_t length);

// Windows code page 1252. Decoding maps the five undefined bytes 81, 8D, 8F,
// 90 and 9D to U+0081 .. U+009D so that every byte round-trips. Encoding maps
// a character the code page lacks to '?'.
std::string DecodeCp1252(const std::uint8_t* bytes, std::size_t length);
Bytes EncodeCp1252(std::string_view text);

// Upper-casing and character classes by the C++ global locale.
std::string ToUpper(std::string_view text);
char32_t ToUpper(char32_t c);
bool IsAlnum(char32_t c);
bool IsAlpha(char32_t c);
bool IsSpace(char32_t c);
// Collation of the global locale: <0, 0, >0.
int Collate(std::string_view a, std::string_view b);

}  // namespace Tavoren::TextCodec
