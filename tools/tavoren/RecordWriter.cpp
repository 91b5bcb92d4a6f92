/*
 * Writes rows of optional texts as a table, CSV or JSON. For picks the writer by name; the caller
 * then passes each record to Row and calls Finish once at the end. CSV and JSON go out row by row,
 * while the table holds its rows until Finish. The writers keep a reference to the stream, which
 * must outlive them, and index the columns by value position, so a row must not be longer than the
 * column list.
 */
#include "tools/tavoren/RecordWriter.h"

#include <algorithm>
#include <cstdio>

#include "platform/TextCodec.h"

namespace TavorenTool {

namespace {

using Kind = DumpColumn::Kind;

// Gives two lower-case digits a byte, high half first: 0x4f becomes "4f". The cast to unsigned
// keeps bytes from 0x80 up from becoming negative indexes.
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// Control characters would break the table's lines.
std::string Visible(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// Counts decoded characters, not UTF-8 bytes, so a two-byte letter takes one place and the columns
// stay aligned.
std::size_t Width(std::string_view text) { return Tavoren::TextCodec::DecodeUtf8(text).size(); }

// Keeps finished cell texts in memory until Finish, so its memory use grows with the number of
// records.
class TableWriter final : public RecordWriter {
public:
    TableWriter(std::ostream& out, std::vector<DumpColumn> columns)
        : m_out(out), m_columns(std::move(columns)) {}

    void Row(const Values& values) override {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!values[i]) {
                cells.emplace_back("(null)");
            } else if (m_columns[i].eKind == Kind::Bytes) {
                // Shows the size alone, as raw bytes could upset the terminal or the lines.
                cells.push_back("<" + std::to_string(values[i]->size()) + " bytes>");
            } else {
                cells.push_back(Visible(*values[i]));
            }
        }
        m_rows.push_back(std::move(cells));
    }

    void Finish() override {
        std::vector<std::size_t> widths;
        // Widths start from the labels, so a column is never narrower than its heading, even with
        // no rows.
        for (const DumpColumn& c : m_columns) widths.push_back(Width(c.sLabel));
        for (const auto& row : m_rows) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                widths[i] = std::max(widths[i], Width(row[i]));
            }
        }
        std::vector<std::string> header;
        std::vector<std::string> rule;
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            header.push_back(m_columns[i].sLabel);
            rule.push_back(std::string(widths[i], '-'));
        }
        Line(header, widths);
        Line(rule, widths);
        for (const auto& row : m_rows) Line(row, widths);
        m_out << "(" << m_rows.size() << " records)\n";
    }

private:
    // Numbers are right-aligned, everything else left-aligned.
    void Line(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Cannot go below zero: Finish has made each width at least that of the widest cell in
            // its column.
            const std::string pad(widths[i] - Width(cells[i]), ' ');
            if (i > 0) line += "  ";
            // With width 5, the number "42" becomes "   42" and the text "ab" becomes "ab   ".
            line += m_columns[i].eKind == Kind::Number ? pad + cells[i] : cells[i] + pad;
        }
        // Drops the padding after the last cell. If the line is all blanks, npos + 1 wraps to 0
        // and an empty line is left.
        line.erase(line.find_last_not_of(' ') + 1);
        m_out << line << '\n';
    }

    std::ostream& m_out;
    std::vector<DumpColumn> m_columns;
    std::vector<std::vector<std::string>> m_rows;
};

// Writes its header on construction, so an output without records still has one.
class CsvWriter final : public RecordWriter {
public:
    CsvWriter(std::ostream& out, std::vector<DumpColumn> columns)
        : m_out(out), m_columns(std::move(columns)) {
        std::vector<std::string> header;
        for (const DumpColumn& c : m_columns) header.push_back(c.sLabel);
        Line(header);
    }

    void Row(const Values& values) override {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // CSV has no null, so a null and an empty text both come out as an empty field.
            const std::string value = values[i].value_or("");
            cells.push_back(m_columns[i].eKind == Kind::Bytes ? Hex(value) : value);
        }
        Line(cells);
    }

    void Finish() override { m_out.flush(); }

private:
    void Line(const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) m_out << ',';
            m_out << Quoted(cells[i]);
        }
        m_out << "\r\n";
    }
    // Quotes just the cells that hold a comma, a quote or a line break, and doubles inner quotes:
    // say "hi" becomes "say ""hi""".
    static std::string Quoted(std::string_view cell) {
        if (cell.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(cell);
        std::string quoted = "\"";
        for (const char c : cell) {
            if (c == '"') quoted += '"';
            quoted += c;
        }
        return quoted + "\"";
    }

    std::ostream& m_out;
    std::vector<DumpColumn> m_columns;
};

// Streams one array: the first row opens it, each later row begins with the comma that separates
// it from the one before, and Finish closes it. No comma is left at the end this way, and the row
// count tells Finish whether the array was ever opened.
class JsonWriter final : public RecordWriter {
public:
    JsonWriter(std::ostream& out, std::vector<DumpColumn> columns)
        : m_out(out), m_columns(std::move(columns)) {}

    void Row(const Values& values) override {
        m_out << (m_rows++ == 0 ? "[\n  {" : ",\n  {");
        for (std::size_t i = 0; i < values.size(); ++i) {
            m_out << (i == 0 ? "" : ", ") << String(m_columns[i].sLabel) << ": "
                  << (values[i] ? Value(m_columns[i].eKind, *values[i]) : "null");
        }
        m_out << '}';
    }

    // Without rows no bracket has been written yet, so both are written here.
    void Finish() override { m_out << (m_rows == 0 ? "[]\n" : "\n]\n"); }

private:
    // Bytes become a quoted hexadecimal text. A number passes bare unless it holds an 'i' or an
    // 'n', which catches "inf", "-inf" and "nan" but lets 12.5 and 1e5 through.
    static std::string Value(Kind kind, const std::string& value) {
        switch (kind) {
            case Kind::Bytes:
                return String(Hex(value));
            case Kind::Number:
                // JSON has no infinities or NaN: those stay texts.
                if (value.find_first_of("in") == std::string::npos) return value;
                return String(value);
            default:
                return String(value);
        }
    }
    static std::string String(std::string_view text) {
        std::string s = "\"";
        for (const char c : text) {
            // Where char is signed, UTF-8 bytes from 0x80 up would be negative and wrongly pass
            // the test for control characters; as unsigned they are copied unchanged.
            const auto b = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                s += '\\';
                s += c;
            } else if (b < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
                s += escaped;
            } else {
                s += c;
            }
        }
        return s + "\"";
    }

    std::ostream& m_out;
    std::vector<DumpColumn> m_columns;
    std::size_t m_rows = 0;
};

}  // namespace

// The names must match those For compares with; a new format belongs in both.
const std::vector<std::string>& RecordWriter::FormatNames() {
    static const std::vector<std::string> names = {"table", "csv", "json"};
    return names;
}

std::unique_ptr<RecordWriter> RecordWriter::For(std::string_view format, std::ostream& out,
                                                std::vector<DumpColumn> columns) {
    if (format == "table") return std::make_unique<TableWriter>(out, std::move(columns));
    if (format == "csv") return std::make_unique<CsvWriter>(out, std::move(columns));
    if (format == "json") return std::make_unique<JsonWriter>(out, std::move(columns));
    return nullptr;
}

}  // namespace TavorenTool
