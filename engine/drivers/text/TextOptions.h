// The driver-string options of the text drivers: a list of NAME=VALUE items
// separated by blanks, commas or semicolons, each optionally led by a slash
// (as for every driver). Names and values are case-insensitive.
//   LINEEND=LF|CRLF        how written lines end (both are read); LF by default
//   CRLF                   the same as LINEEND=CRLF
// BASIC only:
//   SEPARATOR=COMMA|SEMICOLON|TAB|PIPE   the cell separator; COMMA by default
//   HEADER=ON|OFF          whether the first line names the columns; ON
//   CODEPAGE=WINDOWS-1252|ISO-8859-1|ISO-8859-15   the page of record text;
//                          WINDOWS-1252 by default
// Anything else is InvalidOption naming the item.
#pragma once

#include <string>
#include <string_view>

#include "record/codecs/CodePage.h"

namespace TavorenDrv {

struct TextOptions {
    std::string sLineEnd = "\n";
    char cSeparator = ',';
    bool bHeader = true;
    Tavoren::Codecs::CodePage eCodePage = Tavoren::Codecs::kRecordCodePage;

    // bCsv: the BASIC options are allowed too.
    static TextOptions Parse(std::string_view driverString, bool bCsv);
};

}  // namespace TavorenDrv
