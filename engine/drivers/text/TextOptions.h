// The driver-string options of the text drivers: a list of NAME=VALUE items
// separated by blanks, commas or semicolons, each optionally led by a slash
// (as for every driver). Names and values are case-insensitive.
//   LINEEND=LF|CRLF        how written lines end (both are read); LF by default
//   CRLF                   the same as LINEEND=CRLF
// BASIC only:
//   SEPARATOR=COMMA|SEMICOLON|TAB|PIPE   the cell separator; COMMA by default
//   HEADER=ON|OFF          whether the first line names the columns; ON
//   CODEPAGE=1252|8859-1|8859-15         the page record text is read in; 1252
// Anything else is InvalidOption naming the item.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/CodePage.h"

namespace TavorenDrv {

struct TextOptions {
    std::string sLineEnd = "\n";
    char cSeparator = ',';
    bool bHeader = true;
    CodePage eCodePage = CodePage::Windows1252;

    // bCsv: the BASIC options are allowed too.
    static TextOptions Parse(std::string_view driverString, bool bCsv);
};

}  // namespace TavorenDrv
