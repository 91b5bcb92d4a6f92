// The one place where record text meets SQL text. Records hold single-byte
// text; the server's texts are UTF-8. Until the engine has a record code page
// of its own, byte b is code point b (ISO 8859-1), so that every byte comes
// back as it was written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace TavorenDrv::PostgresqlText {

void AppendUtf8(std::string_view record, std::string& out);
void AppendRecordText(std::string_view utf8, std::string& out);

}  // namespace TavorenDrv::PostgresqlText
