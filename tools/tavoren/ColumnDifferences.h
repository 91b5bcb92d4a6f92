// The differences between the columns a declaration stores and the columns
// of the stored table, as `tavoren check` lists them. Names and types
// compare without regard to case, as SQL does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace TavorenTool {

struct Column {
    std::string sName;
    std::string sType;
};

struct ColumnDifference {
    enum class Kind { Missing, Extra, TypeChanged, Moved };
    Kind eKind;
    std::string sName;
    std::string sDeclared;  // Missing, TypeChanged: the declared type; Moved: its position
    std::string sStored;    // Extra, TypeChanged: the stored type; Moved: its position

    // One line: "missing  NAME  TEXT: declared, not stored" ...
    std::string Describe() const;
};

// One column a line, "name<TAB>type", as the engine answers them.
std::vector<Column> ParseColumnLines(std::string_view text);

// Missing (declared, not stored) and type changes in declaration order, then
// extra columns in table order, then columns both have in another order.
std::vector<ColumnDifference> CompareColumns(const std::vector<Column>& declared,
                                             const std::vector<Column>& stored);

}  // namespace TavorenTool
