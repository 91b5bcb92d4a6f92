/*
 * Flattens a catalog's field tree into one column list. The constructor groups field numbers by
 * parent, then walks down from the top-level fields, passing each level the offset, name suffix
 * and owners gathered so far. Names are settled as columns are added, so an earlier column keeps
 * the plain name.
 */
#include "engine/driver/RecordColumns.h"

#include "engine/core/Text.h"

namespace TavorenDrv {

RecordColumns::RecordColumns(const Catalog& catalog)
    : m_aChildren(static_cast<size_t>(catalog.FieldCount()) + 1) {
    // Slot 0 collects the top-level fields; the other slots are indexed by field number, hence the
    // extra element.
    for (const FieldDef& f : catalog.Fields()) {
        m_aChildren[static_cast<size_t>(f.nParent)].push_back(f.nNumber);
    }
    for (int32_t number : m_aChildren[0]) {
        AddField(catalog, *catalog.Field(number), 0, {}, {});
    }
}

int32_t RecordColumns::Find(std::string_view name) const {
    for (size_t i = 0; i < m_aColumns.size(); ++i) {
        if (Text::EqualsNoCase(m_aColumns[i].sName, name)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void RecordColumns::AddField(const Catalog& catalog, const FieldDef& f, int32_t delta,
                             const std::string& suffix, std::vector<int32_t> owners) {
    if (f.eKind == FieldKind::Undescribed) {
        return;
    }
    owners.insert(owners.begin(), f.nNumber);
    for (int32_t e = 0; e < f.nElements; ++e) {
        const std::string elementSuffix =
            f.nElements > 1 ? suffix + "_" + std::to_string(e + 1) : suffix;
        // A member's own offset counts from the group's first element: member offset 4 in the
        // third element of a 10-byte group lands at 4 + 2 * 10 = 24.
        const int32_t offset = delta + e * f.nSize;
        if (f.IsGroup()) {
            for (int32_t member : m_aChildren[static_cast<size_t>(f.nNumber)]) {
                AddField(catalog, *catalog.Field(member), offset, elementSuffix, owners);
            }
            continue;
        }
        RecordColumn c;
        c.field = f;
        c.field.nOffset = f.nOffset + offset;
        c.field.nElements = 1;
        c.field.aDims.clear();
        c.aOwners = owners;
        std::string name =
            f.sLabel.empty() ? std::string() : std::string(f.BareLabel()) + elementSuffix;
        c.sName = UniqueName(std::move(name), f.nNumber);
        m_aColumns.push_back(std::move(c));
    }
}

std::string RecordColumns::UniqueName(std::string name, int32_t number) {
    const std::string tag = "F" + std::to_string(number);
    if (name.empty()) {
        name = tag;
    }
    // An unlabelled array field 7 yields F7, then F7_F7, then F7_F7_2, since each candidate is
    // tested against the columns already stored.
    const std::string tagged = name + "_" + tag;
    std::string candidate = Find(name) < 0 ? name : tagged;
    for (int n = 2; Find(candidate) >= 0; ++n) {
        candidate = tagged + "_" + std::to_string(n);
    }
    return candidate;
}

}  // namespace TavorenDrv
