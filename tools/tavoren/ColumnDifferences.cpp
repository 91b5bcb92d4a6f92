/*
 * Parses column lists, pairs the columns of two lists by name and words each difference as one
 * line. ParseColumnLines runs once per list, CompareColumns takes both results, and Describe only
 * joins the texts that CompareColumns stored, whose meaning depends on the kind. Each name lookup
 * goes through SameText, so a name one helper finds is found by the others too. Nothing is kept
 * between calls.
 */
#include "tools/tavoren/ColumnDifferences.h"

#include <algorithm>

#include "platform/TextCodec.h"

namespace TavorenTool {

namespace {

bool SameText(std::string_view a, std::string_view b) {
    return Tavoren::TextCodec::ToUpper(a) == Tavoren::TextCodec::ToUpper(b);
}

// The result points into `columns`, so it holds only while that vector lives unchanged. A repeated
// name gives its first column.
const Column* Find(const std::vector<Column>& columns, std::string_view name) {
    const auto it = std::find_if(columns.begin(), columns.end(),
                                 [&](const Column& c) { return SameText(c.sName, name); });
    return it == columns.end() ? nullptr : &*it;
}

// The names `columns` shares with `other`, in the order of `columns`.
std::vector<std::string> Shared(const std::vector<Column>& columns,
                                const std::vector<Column>& other) {
    std::vector<std::string> names;
    for (const Column& c : columns) {
        if (Find(other, c.sName) != nullptr) names.push_back(c.sName);
    }
    return names;
}

// Counts from 1. An absent name would give size + 1, so callers pass only names the list holds.
std::size_t PositionOf(const std::vector<Column>& columns, std::string_view name) {
    return static_cast<std::size_t>(
               std::find_if(columns.begin(), columns.end(),
                            [&](const Column& c) { return SameText(c.sName, name); }) -
               columns.begin()) +
           1;
}

}  // namespace

std::string ColumnDifference::Describe() const {
    switch (eKind) {
        case Kind::Missing:
            return "missing  " + sName + " " + sDeclared + ": declared, not stored";
        case Kind::Extra:
            return "extra    " + sName + " " + sStored + ": stored, not declared";
        case Kind::TypeChanged:
            return "changed  " + sName + ": stored " + sStored + ", declared " + sDeclared;
        case Kind::Moved:
            return "moved    " + sName + ": stored as column " + sStored + ", declared as column " +
                   sDeclared;
    }
    // Each kind returns above; only a value outside the enum gets here.
    return {};
}

std::vector<Column> ParseColumnLines(std::string_view text) {
    std::vector<Column> columns;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        const std::size_t tab = line.find('\t');
        if (!line.empty()) {
            // Without a tab the whole line is the name and the type stays empty.
            columns.push_back({std::string(line.substr(0, tab)),
                               tab == std::string_view::npos ? std::string()
                                                             : std::string(line.substr(tab + 1))});
        }
        // Must come before the removal: npos + 1 wraps to 0, so a last line without a newline
        // would be parsed forever.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return columns;
}

std::vector<ColumnDifference> CompareColumns(const std::vector<Column>& declared,
                                             const std::vector<Column>& stored) {
    using Kind = ColumnDifference::Kind;
    std::vector<ColumnDifference> differences;
    for (const Column& d : declared) {
        const Column* s = Find(stored, d.sName);
        if (s == nullptr) {
            differences.push_back({Kind::Missing, d.sName, d.sType, {}});
        } else if (!SameText(s->sType, d.sType)) {
            differences.push_back({Kind::TypeChanged, d.sName, d.sType, s->sType});
        }
    }
    for (const Column& s : stored) {
        if (Find(declared, s.sName) == nullptr) {
            differences.push_back({Kind::Extra, s.sName, {}, s.sType});
        }
    }
    // Among the columns both have, one out of place moves every column
    // between its two positions; each of those is listed.
    const std::vector<std::string> declaredOrder = Shared(declared, stored);
    // Leaving out unshared columns keeps an extra one from counting as a move: declared A, B
    // against stored X, A, B gives A, B twice, so only X is reported.
    const std::vector<std::string> storedOrder = Shared(stored, declared);
    for (std::size_t i = 0; i < declaredOrder.size(); ++i) {
        if (!SameText(declaredOrder[i], storedOrder[i])) {
            // Positions count in the full lists: declared A, B against stored B, X, A reports A as
            // declared 1, stored 3.
            differences.push_back({Kind::Moved, declaredOrder[i],
                                   std::to_string(PositionOf(declared, declaredOrder[i])),
                                   std::to_string(PositionOf(stored, declaredOrder[i]))});
        }
    }
    return differences;
}

}  // namespace TavorenTool
