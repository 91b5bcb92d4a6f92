#include "tools/tavoren/RecordValues.h"

namespace TavorenTool {

namespace {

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
        default:
            return DumpColumn::Kind::Number;
    }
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

std::vector<std::string> RecordValues(Tavoren::CDescribedFile& file) {
    std::vector<std::string> values;
    for (const Tavoren::DescribedField& element : file.Elements()) {
        values.push_back(element.Text());
    }
    for (const auto& memo : file.Memos()) {
        const std::vector<std::uint8_t> bytes = file.MemoBytes(*memo);
        if (memo->IsBlob()) {
            values.emplace_back(bytes.begin(), bytes.end());
            continue;
        }
        Tavoren::TavString text;
        text.AssignString(bytes);
        std::string content = text.ToString();
        content.erase(content.find_last_not_of(' ') + 1);
        values.push_back(std::move(content));
    }
    return values;
}

}  // namespace TavorenTool
