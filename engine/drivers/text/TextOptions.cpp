#include "engine/drivers/text/TextOptions.h"

#include <optional>

#include "engine/core/EngineError.h"
#include "engine/core/Text.h"

namespace TavorenDrv {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }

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
    size_t i = 0;
    while (i < driverString.size()) {
        while (i < driverString.size() && IsSeparator(driverString[i])) {
            ++i;
        }
        size_t end = i;
        while (end < driverString.size() && !IsSeparator(driverString[end])) {
            ++end;
        }
        if (end == i) {
            break;
        }
        std::string_view item = driverString.substr(i, end - i);
        i = end;
        const std::string upper = Text::Upper(item.front() == '/' ? item.substr(1) : item);
        const size_t eq = upper.find('=');
        const std::string name = upper.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : upper.substr(eq + 1);
        bool known = false;
        if (name == "CRLF" && eq == std::string::npos) {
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
            if (auto page = CodePages::FromName(value)) {
                options.eCodePage = *page;
                known = true;
            }
        }
        if (!known) {
            throw EngineError(ErrorCode::InvalidOption, std::string(item));
        }
    }
    return options;
}

}  // namespace TavorenDrv
