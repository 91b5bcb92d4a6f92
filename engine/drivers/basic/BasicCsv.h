// Comma-separated text as RFC 4180 has it: records of cells split by a
// separator; a cell that holds the separator, a quote or a line break is
// quoted, a quote inside it doubled. Records end with CRLF or LF (both are
// read); a line break inside quotes belongs to the cell. Lines with nothing on
// them are passed over.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace TavorenDrv::BasicCsv {

struct Cell {
    std::string sText;
    bool bQuoted = false;  // tells an empty quoted cell ("") from an empty one
};

struct Record {
    std::vector<Cell> aCells;
    size_t nLine = 0;  // the line it starts on, from 1
};

// Reads the record at `at` of `bytes` (`at` and `line` advanced past it).
// False at the end of the text, and when the text is not well formed:
// `error` then says where ("line 7: ...").
bool Next(std::string_view bytes, size_t& at, size_t& line, char separator, Record& out,
          std::string& error);

// Appends one cell, quoted when it must be (or when `quote` asks for it).
void AppendCell(std::string& out, std::string_view text, char separator, bool quote);

}  // namespace TavorenDrv::BasicCsv
