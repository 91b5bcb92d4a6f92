// The record as a list of stored values, for drivers that keep one value per
// field element (a column of a text file, a CSV cell): every field that is not
// a group, each element of an array field on its own, the members of a group
// (and of each element of a group array) in their place. Names are the labels
// without prefix, array elements suffixed _1, _2 ..., made unique without
// regard to case (a repeated or missing label gets its field number).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/catalog/Catalog.h"

namespace TavorenDrv {

struct RecordColumn {
    std::string sName;  // record bytes (the label's own bytes)
    // This element alone: its own offset, one element, no dimensions.
    FieldDef field;
    // The field and every group around it, innermost first: the stored value
    // is null when any of them is null.
    std::vector<int32_t> aOwners;
};

class RecordColumns {
public:
    explicit RecordColumns(const Catalog& catalog);

    const std::vector<RecordColumn>& Columns() const { return m_aColumns; }
    // Index of the column named `name` (case-insensitive); -1 when none.
    int32_t Find(std::string_view name) const;

private:
    void AddField(const Catalog& catalog, const FieldDef& f, int32_t delta,
                  const std::string& suffix, std::vector<int32_t> owners);
    std::string UniqueName(std::string name, int32_t number);

    std::vector<std::vector<int32_t>> m_aChildren;  // field number -> member numbers
    std::vector<RecordColumn> m_aColumns;
};

}  // namespace TavorenDrv
