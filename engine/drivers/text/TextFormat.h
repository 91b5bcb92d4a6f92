// How one kind of text file (fixed-layout lines, comma-separated values) lays
// out its records. A format is made for one file at Open, from the catalog and
// the driver string, and knows nothing of where the bytes come from: the
// store (TextStore.h) reads and writes the file and keeps the rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/driver/Driver.h"

namespace TavorenDrv {

class TextFormat {
public:
    virtual ~TextFormat() = default;

    // Reads every record of the file's text `bytes` into `rows` (cleared
    // first), giving each its record pointer. Stops at the first record that
    // cannot be read: `error` then says which line and why, and the rows
    // before it are kept. Throws EngineError(DeclarationMismatch) when the
    // file as a whole does not fit the declaration (a missing column).
    virtual void Read(std::string_view bytes, std::vector<Row>& rows, std::string& error) = 0;
    // The text of a file without records: a header row, or nothing.
    virtual std::string Empty() const = 0;
    // One record's text without its line end. Throws EngineError
    // (InvalidArgument) when the record cannot be written in this format.
    virtual std::string Encode(const Row& row) const = 0;
    // Makes a row that was just written read as it will when the file is
    // read again (what the format does not keep, dropped).
    virtual void Normalize(Row& row) const = 0;
    virtual std::string_view LineEnd() const = 0;
    // The pointer of a record appended at byte `end` of a file whose last
    // record has pointer `last` (0 when it has none).
    virtual RecordPointer AppendedPointer(int64_t end, RecordPointer last) const = 0;
    // True when a record's text is at byte (pointer - 1) and keeps its length,
    // so that an update can overwrite it there; otherwise updates and
    // deletes rewrite the whole file.
    virtual bool UpdatesInPlace() const = 0;
    virtual bool CanDelete() const = 0;
    // Why the file as read cannot be written; empty when it can.
    virtual std::string WriteRefusal() const { return {}; }
};

}  // namespace TavorenDrv
