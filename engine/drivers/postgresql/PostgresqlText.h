// The one place where engine text meets SQL text. The server's texts are
// UTF-8; records hold single-byte text in the record code page
// (Windows-1252), names (NAME, labels) the wire's ISO 8859-1. Every byte of
// either page round-trips.
#pragma once

#include <string>
#include <string_view>

#include "engine/driver/RecordText.h"

namespace TavorenDrv::PostgresqlText {

inline constexpr RecordText::CodePage kRecordPage = RecordText::CodePage::Windows1252;
inline constexpr RecordText::CodePage kNamePage = RecordText::CodePage::Iso8859_1;

void AppendUtf8(std::string_view record, std::string& out);
void AppendNameUtf8(std::string_view name, std::string& out);
// Throws EngineError(DriverFailure) for a character the record page has no
// byte for (text another program stored).
void AppendRecordText(std::string_view utf8, std::string& out);

}  // namespace TavorenDrv::PostgresqlText
