#include "engine/drivers/postgresql/PostgresqlText.h"

#include "engine/core/EngineError.h"

namespace TavorenDrv::PostgresqlText {

void AppendUtf8(std::string_view record, std::string& out) {
    CodePages::AppendUtf8(kPage, record, out);
}

void AppendRecordText(std::string_view utf8, std::string& out) {
    bool ascii = true;
    for (char c : utf8) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii) {
        out.append(utf8);
        return;
    }
    const std::optional<std::string> bytes = CodePages::FromUtf8(kPage, utf8);
    if (!bytes) {
        throw EngineError(ErrorCode::DriverFailure,
                          "a stored text has a character that the record code page (" +
                              std::string(CodePages::Name(kPage)) + ") cannot hold");
    }
    out.append(*bytes);
}

}  // namespace TavorenDrv::PostgresqlText
