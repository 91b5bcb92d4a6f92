// Single-byte code pages for record text that leaves the engine as Unicode
// (UTF-8 text files, SQL text). Windows-1252 is the default page of record
// text; ISO 8859-1 and ISO 8859-15 may be chosen per file. Windows-1252's
// five unassigned bytes (81 8D 8F 90 9D) stand for the C1 controls of the same
// value, so every byte of every page round-trips.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace TavorenDrv {

enum class CodePage { Windows1252, Latin1, Latin9 };

namespace CodePages {

// "1252", "WINDOWS-1252", "CP1252", "8859-1", "ISO-8859-1", "LATIN1",
// "8859-15", "ISO-8859-15", "LATIN9" (any case); null for anything else.
std::optional<CodePage> FromName(std::string_view name);
std::string_view Name(CodePage page);

// Record bytes as UTF-8.
void AppendUtf8(CodePage page, std::string_view bytes, std::string& out);
std::string ToUtf8(CodePage page, std::string_view bytes);
// UTF-8 as record bytes. A byte that is not part of a valid UTF-8 sequence
// stands for the code point of its own value. Null when a character has no
// byte in the page; `bad` then receives its position in `utf8`.
std::optional<std::string> FromUtf8(CodePage page, std::string_view utf8, size_t* bad = nullptr);

}  // namespace CodePages

}  // namespace TavorenDrv
