// The one place where record text meets SQL text. Records hold single-byte
// text in the engine's record code page (Windows-1252); the server's texts
// are UTF-8. Every byte of the page round-trips.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/CodePage.h"

namespace TavorenDrv::PostgresqlText {

inline constexpr CodePage kPage = CodePage::Windows1252;

void AppendUtf8(std::string_view record, std::string& out);
// Throws EngineError(DriverFailure) for a character the page has no byte
// for (text another program stored).
void AppendRecordText(std::string_view utf8, std::string& out);

}  // namespace TavorenDrv::PostgresqlText
