/*
 * Moves text between the engine's single-byte code pages and the server's UTF-8 by handing each
 * call to RecordText, appending to what `out` already holds.
 */
#include "engine/drivers/postgresql/PostgresqlText.h"

#include "engine/core/EngineError.h"

namespace TavorenDrv::PostgresqlText {

void AppendUtf8(std::string_view record, std::string& out) {
    RecordText::AppendUtf8(record, kRecordPage, out);
}

void AppendNameUtf8(std::string_view name, std::string& out) {
    RecordText::AppendUtf8(name, kNamePage, out);
}

void AppendRecordText(std::string_view utf8, std::string& out) {
    // ASCII bytes are the same in both encodings, so they are copied without conversion.
    if (RecordText::IsAscii(utf8)) {
        out.append(utf8);
        return;
    }
    size_t bad = 0;
    // `bad` counts from zero: offset 4 is reported as byte 5.
    if (!RecordText::AppendExactBytes(utf8, kRecordPage, out, bad)) {
        throw EngineError(ErrorCode::DriverFailure,
                          "a stored text has a character that the record code page (" +
                              std::string(Tavoren::Codecs::CodePageName(kRecordPage)) +
                              ") cannot hold, at byte " + std::to_string(bad + 1));
    }
}

}  // namespace TavorenDrv::PostgresqlText
