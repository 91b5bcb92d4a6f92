/*
 * Turns a driver string into a TextOptions value. Parse starts from the struct's defaults, applies
 * the items in the order given and throws at the first one that no branch accepts, so a value is
 * returned only when the whole string was understood.
 */
#include "engine/drivers/text/TextOptions.h"

#include <optional>

#include "engine/core/EngineError.h"
#include "engine/driver/DriverString.h"

namespace TavorenDrv {

namespace {

std::optional<char> SeparatorNamed(std::string_view v) {
    if (v == "COMMA" || v == ",") {
        return ',';
    }
    if (v == "SEMICOLON" || v == ";") {
        return ';';
    }
    if (v == "TAB") {
        return '\t';
    }
    if (v == "PIPE" || v == "|") {
        return '|';
    }
    return std::nullopt;
}

}  // namespace

TextOptions TextOptions::Parse(std::string_view driverString, bool bCsv) {
    TextOptions options;
    for (const DriverString::Item& item : DriverString::Items(driverString)) {
        const std::string& name = item.sName;
        // A missing value becomes an empty text, which is no line end, separator or header
        // setting. The CRLF branch looks at item.sValue itself, so CRLF=ON is refused.
        const std::string value = item.sValue.value_or(std::string());
        // Stays false for an unknown name, a bad value and a CSV option while bCsv is false. Of
        // two items for one setting the later wins: LINEEND=LF CRLF gives CRLF.
        bool known = false;
        if (name == "CRLF" && !item.sValue) {
            options.sLineEnd = "\r\n";
            known = true;
        } else if (name == "LINEEND" && (value == "LF" || value == "CRLF")) {
            options.sLineEnd = value == "LF" ? "\n" : "\r\n";
            known = true;
        } else if (bCsv && name == "SEPARATOR") {
            if (auto c = SeparatorNamed(value)) {
                options.cSeparator = *c;
                known = true;
            }
        } else if (bCsv && name == "HEADER" && (value == "ON" || value == "OFF")) {
            options.bHeader = value == "ON";
            known = true;
        } else if (bCsv && name == "CODEPAGE") {
            if (auto page = Tavoren::Codecs::CodePageNamed(value)) {
                options.eCodePage = *page;
                known = true;
            }
        }
        if (!known) {
            throw EngineError(ErrorCode::InvalidOption, std::string(item.sText));
        }
    }
    return options;
}

}  // namespace TavorenDrv
