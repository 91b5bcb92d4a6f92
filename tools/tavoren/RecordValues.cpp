/*
 * Turns a described file's current record into one row of optional texts, with matching columns.
 * RecordColumns and RecordValues both walk the elements first and the memos second, and writers
 * pair them by index, so a change to one walk must be made in the other.
 */
#include "tools/tavoren/RecordValues.h"

namespace TavorenTool {

namespace {

// Cuts the label after its first colon: "CUS:NAME" becomes "NAME", and a label without a colon
// stays whole.
std::string Bare(const std::string& label) {
    const std::size_t colon = label.find(':');
    return colon == std::string::npos ? label : label.substr(colon + 1);
}

DumpColumn::Kind KindOf(const Tavoren::RecordField& field) {
    switch (field.nType) {
        case TAV_TYPE_STRING:
        case TAV_TYPE_CSTRING:
        case TAV_TYPE_PSTRING:
        case TAV_TYPE_DATE:
        case TAV_TYPE_TIME:
        case TAV_TYPE_DATE_TIME_PAIR:
            return DumpColumn::Kind::Text;
        // A type not listed above is a number, which JSON output writes without quotes, so a new
        // text-like type must be added to the list.
        default:
            return DumpColumn::Kind::Number;
    }
}

// Climbs from the field through its enclosing groups until nParent is 0. Field numbers start at 1
// and index the map less one: with nulls "01000", field 5 in group 2 reads '0' at index 4, then
// '1' at index 1, and is null. A number beyond the end of the map counts as not null.
bool IsNull(const Tavoren::CDescribedFile& file, const Tavoren::RecordField& field,
            std::string_view nulls) {
    for (const Tavoren::RecordField* f = &field; f != nullptr;
         f = f->nParent == 0 ? nullptr : &file.Layout().Fields()[f->nParent - 1]) {
        const auto at = static_cast<std::size_t>(f->nNumber) - 1;
        if (f->nNumber > 0 && at < nulls.size() && nulls[at] == '1') return true;
    }
    return false;
}

}  // namespace

std::vector<DumpColumn> RecordColumns(Tavoren::CDescribedFile& file) {
    std::vector<DumpColumn> columns;
    for (const Tavoren::DescribedField& element : file.Elements()) {
        columns.push_back({Bare(element.Label()), KindOf(element.Layout())});
    }
    for (const auto& memo : file.Memos()) {
        columns.push_back({Bare(file.MemoLabel(*memo)),
                           memo->IsBlob() ? DumpColumn::Kind::Bytes : DumpColumn::Kind::Text});
    }
    return columns;
}

RecordWriter::Values RecordValues(Tavoren::CDescribedFile& file, std::string_view nulls) {
    RecordWriter::Values values;
    for (const Tavoren::DescribedField& element : file.Elements()) {
        if (IsNull(file, element.Layout(), nulls)) {
            // Adds an empty optional, which writers tell apart from an empty text.
            values.emplace_back();
        } else {
            values.push_back(element.Text());
        }
    }
    for (const auto& memo : file.Memos()) {
        const std::vector<std::uint8_t> bytes = file.MemoBytes(*memo);
        if (memo->IsBlob()) {
            // Blob bytes are kept untrimmed, since a trailing 0x20 may be data.
            values.push_back(std::string(bytes.begin(), bytes.end()));
            continue;
        }
        Tavoren::TavString text;
        text.AssignString(bytes);
        std::string content = text.ToString();
        // "AB  " is cut from index 2. For a text of blanks alone the search gives npos, and npos +
        // 1 wraps to 0, so the whole text goes.
        content.erase(content.find_last_not_of(' ') + 1);
        values.push_back(std::move(content));
    }
    return values;
}

}  // namespace TavorenTool
