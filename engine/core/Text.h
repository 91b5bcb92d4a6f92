// Text helpers of the engine. Engine texts are single-byte (the library sends
// one byte per character); upper-casing follows ISO 8859-1 so that it does not
// depend on the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace TavorenDrv::Text {

unsigned char Upper(unsigned char c);
unsigned char Lower(unsigned char c);
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string_view TrimRight(std::string_view s);  // trailing blanks
std::string_view Trim(std::string_view s);       // blanks and tabs on both sides
// A zero-terminated text of at most maxLen bytes (a null pointer reads as
// empty).
std::string FromC(const char* p, size_t maxLen = 65536);
// Whole-text decimal integer with optional blanks and sign.
std::optional<int64_t> ParseInteger(std::string_view s);
// Shortest text that reads back as the same double ("0.5", "1e+20").
std::string FormatDouble(double v);

}  // namespace TavorenDrv::Text
