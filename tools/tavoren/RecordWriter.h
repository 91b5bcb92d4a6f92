// The output formats of `tavoren dump`: an aligned table for people, CSV
// (RFC 4180, a header row) and JSON (an array of objects, one a record) for
// programs. Values arrive as texts; a column's kind says how each format
// spells them: numbers bare in JSON, bytes (BLOBs) as their size in the
// table and as hexadecimal digits in CSV and JSON. A null value (no text) is
// `(null)` in the table, an empty field in CSV and null in JSON.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace TavorenTool {

struct DumpColumn {
    enum class Kind { Number, Text, Bytes };
    std::string sLabel;
    Kind eKind = Kind::Text;
};

class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    // The formats by name: "table", "csv", "json"; null for another name.
    static std::unique_ptr<RecordWriter> For(std::string_view format, std::ostream& out,
                                             std::vector<DumpColumn> columns);
    static const std::vector<std::string>& FormatNames();

    // One value per column, in column order; none for a null value.
    using Values = std::vector<std::optional<std::string>>;
    virtual void Row(const Values& values) = 0;
    // Ends the output (the table is written only now: it needs every width).
    virtual void Finish() = 0;
};

}  // namespace TavorenTool
