// The single-byte code pages of record text. A record's STRING fields and
// MEMOs hold one byte per character; the record code page says which
// character each byte is, both where a program's text becomes record bytes
// and back (the library) and where the SQL drivers turn record bytes into the
// UTF-8 text of a database and back (the engine).
//
// Windows-1252 is the record code page. It leaves five bytes (81, 8D, 8F, 90,
// 9D) undefined; they stand for the C1 control characters of their own value,
// so that every byte reads as some character and round-trips. A character
// that a page lacks has no byte: callers write kMissingByte ('?') for it,
// never a byte that reads as another letter.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Tavoren::Codecs {

enum class CodePage : std::uint8_t {
    Windows1252,  // the record code page
    Iso8859_1,    // byte b is code point b
    Iso8859_15    // ISO 8859-1 with the euro sign and seven other letters
};

inline constexpr CodePage kRecordCodePage = CodePage::Windows1252;
inline constexpr std::uint8_t kMissingByte = '?';

// The character that byte b stands for.
char32_t CodePageChar(CodePage page, std::uint8_t b);
// The byte of character c; nothing when the page lacks it.
std::optional<std::uint8_t> CodePageByte(CodePage page, char32_t c);

// A page by name, without regard to ASCII case: "WINDOWS-1252" or "CP1252",
// "ISO-8859-1" or "LATIN1", "ISO-8859-15" or "LATIN9" (the hyphens and the
// "ISO" may be left out). Nothing for any other name.
std::optional<CodePage> CodePageNamed(std::string_view name);
// The first of the names above.
std::string_view CodePageName(CodePage page);

}  // namespace Tavoren::Codecs
