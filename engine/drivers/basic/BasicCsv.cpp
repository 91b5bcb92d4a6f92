/*
 * Splits comma-separated text into records, one per call, and writes single cells in the same
 * form. The caller owns the cursor, a byte offset with a line number; Next moves the offset only
 * when it finds a record or the end of the text. AppendCell adds neither separators nor line ends,
 * so its caller has to.
 */
#include "engine/drivers/basic/BasicCsv.h"

namespace TavorenDrv::BasicCsv {

namespace {

std::string At(size_t line, std::string_view what) {
    return "line " + std::to_string(line) + ": " + std::string(what);
}

// A record ends at CRLF, LF or the end of the text.
bool AtRecordEnd(std::string_view bytes, size_t i) {
    // A lone CR is not an end; it stays in the cell as ordinary text.
    return i >= bytes.size() || bytes[i] == '\n' ||
           (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n');
}

void SkipRecordEnd(std::string_view bytes, size_t& i, size_t& line) {
    if (i < bytes.size()) {
        // AtRecordEnd accepts a CR only with an LF behind it, so stepping two bytes stays inside
        // the text.
        i += bytes[i] == '\r' ? 2 : 1;
        ++line;
    }
}

}  // namespace

// At the end of the text `error` is left untouched, so callers pass it in empty to tell that apart
// from a failure.
bool Next(std::string_view bytes, size_t& at, size_t& line, char separator, Record& out,
          std::string& error) {
    out.aCells.clear();
    size_t i = at;
    while (i < bytes.size() && AtRecordEnd(bytes, i)) {
        SkipRecordEnd(bytes, i, line);  // empty lines
    }
    if (i >= bytes.size()) {
        at = i;
        return false;
    }
    out.nLine = line;
    for (;;) {
        Cell cell;
        if (bytes[i] == '"') {
            cell.bQuoted = true;
            ++i;
            for (;;) {
                if (i >= bytes.size()) {
                    error = At(out.nLine, "a quoted cell is not closed");
                    return false;
                }
                const char c = bytes[i++];
                if (c == '"') {
                    // Two quotes in a row are one literal quote, a single one closes the cell:
                    // "a""b" reads as a"b.
                    if (i < bytes.size() && bytes[i] == '"') {
                        cell.sText += '"';
                        ++i;
                        continue;
                    }
                    break;
                }
                // Counted here so that later errors name the right line; out.nLine keeps the line
                // on which the record began.
                line += c == '\n' ? 1 : 0;
                cell.sText += c;
            }
            if (!AtRecordEnd(bytes, i) && bytes[i] != separator) {
                error = At(line, "text follows a quoted cell");
                return false;
            }
        } else {
            while (!AtRecordEnd(bytes, i) && bytes[i] != separator) {
                if (bytes[i] == '"') {
                    error = At(line, "a quote inside a cell that is not quoted");
                    return false;
                }
                cell.sText += bytes[i++];
            }
        }
        out.aCells.push_back(std::move(cell));
        if (AtRecordEnd(bytes, i)) {
            SkipRecordEnd(bytes, i, line);
            at = i;
            return true;
        }
        ++i;  // the separator
    }
}

void AppendCell(std::string& out, std::string_view text, char separator, bool quote) {
    quote = quote ||
            text.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string_view::npos;
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
}

}  // namespace TavorenDrv::BasicCsv
