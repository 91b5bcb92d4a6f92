// A described file's record as a row of texts: every field element (bare
// labels, "SCORES[2]"), then each MEMO and BLOB. What `dump` prints and what
// `copy` compares.
#pragma once

#include <string>
#include <vector>

#include "files/CDescribedFile.h"
#include "tools/tavoren/RecordWriter.h"

namespace TavorenTool {

std::vector<DumpColumn> RecordColumns(Tavoren::CDescribedFile& file);
// The current record's values, in the order of RecordColumns: field texts,
// MEMO texts without trailing blanks, BLOB bytes as they are. An element is
// null when its field or a group around it is (`nulls`: the file's null map,
// one '1' or '0' per field number).
RecordWriter::Values RecordValues(Tavoren::CDescribedFile& file, std::string_view nulls);

}  // namespace TavorenTool
