// The one text codec. Texts are UTF-8 std::string; the engine and the records
// speak one byte per character. No other code converts texts by hand.
//
// Two rules turn a text into bytes. Record text (STRING fields and MEMOs: what
// a program stores) uses the record code page, Windows-1252, so that the euro
// sign and the typographic quotes are stored as themselves. Everything that
// is no record content keeps one byte per character, the low 8 bits of each
// code point, byte-exact: the texts of the wire (names, owners, filters,
// expressions), descriptor texts and StrSet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "record/codecs/CodePage.h"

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

// A single-byte code page (record/codecs/CodePage.h). Decoding gives every
// byte a character (Windows-1252's five undefined bytes 81, 8D, 8F, 90 and 9D
// are U+0081 .. U+009D), so every byte round-trips. Encoding writes '?' for a
// character the code page lacks.
std::string DecodeCodePage(Codecs::CodePage page, const std::uint8_t* bytes, std::size_t length);
Bytes EncodeCodePage(Codecs::CodePage page, std::string_view text);
std::string DecodeCp1252(const std::uint8_t* bytes, std::size_t length);
Bytes EncodeCp1252(std::string_view text);

// Record text in the record code page.
Bytes RecordBytes(std::string_view text);
std::string RecordText(const std::uint8_t* bytes, std::size_t length);

// Upper-casing and character classes by the C++ global locale.
std::string ToUpper(std::string_view text);
char32_t ToUpper(char32_t c);
bool IsAlnum(char32_t c);
bool IsAlpha(char32_t c);
bool IsSpace(char32_t c);
// Collation of the global locale: <0, 0, >0.
int Collate(std::string_view a, std::string_view b);

}  // namespace Tavoren::TextCodec
