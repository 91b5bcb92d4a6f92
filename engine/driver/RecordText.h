// Engine texts are single-byte; the texts drivers store are UTF-8, which is
// what SQL clients, spreadsheets and every other tool expect to find. These
// convert between the two in a code page: the file's page (Windows-1252
// unless its CODEPAGE option says otherwise) for record text, ISO 8859-1 for
// the texts of the wire (table names, labels), whose bytes are the low 8 bits
// of the program's characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "record/codecs/CodePage.h"

namespace TavorenDrv::RecordText {

// True when no byte needs converting (pure ASCII reads the same either way).
bool IsAscii(std::string_view s);
using Tavoren::Codecs::CodePage;

// Appends the UTF-8 form of one byte, or of a single-byte text.
void AppendUtf8Char(unsigned char byte, CodePage page, std::string& out);
void AppendUtf8(std::string_view bytes, CodePage page, std::string& out);
// The code point that starts at s[i]; advances i past it. A byte that does
// not start a well-formed sequence counts as the code point of its value.
uint32_t NextCodePoint(std::string_view s, size_t& i);
// Appends the single-byte form of a UTF-8 text; '?' for a character the page
// lacks.
void AppendBytes(std::string_view utf8, CodePage page, std::string& out);
// The same without a stand-in: false at the first character the page lacks,
// with its position in `utf8` at `bad` (`out` then holds the bytes before it).
bool AppendExactBytes(std::string_view utf8, CodePage page, std::string& out, size_t& bad);

}  // namespace TavorenDrv::RecordText
