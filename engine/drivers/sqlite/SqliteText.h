// Engine texts are single-byte (ISO 8859-1: byte b is code point b); SQLite
// texts are UTF-8, which is what the sqlite3 client and every other tool
// expect to find in a TEXT column. These convert between the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace TavorenDrv::SqliteText {

// True when no byte needs converting (pure ASCII reads the same either way).
bool IsAscii(std::string_view s);
// Appends the UTF-8 form of a single-byte text.
void AppendUtf8(std::string_view latin1, std::string& out);
// The code point that starts at s[i]; advances i past it. A byte that does
// not start a well-formed sequence counts as the code point of its value.
uint32_t NextCodePoint(std::string_view s, size_t& i);
// Appends the single-byte form of a UTF-8 text: the low 8 bits of each code
// point.
void AppendLatin1(std::string_view utf8, std::string& out);

}  // namespace TavorenDrv::SqliteText
