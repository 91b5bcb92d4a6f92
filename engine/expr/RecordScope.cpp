/*
 * Answers an expression's field references from raw record images. AddSource registers a catalog
 * with its record and null map, ResolveField turns a label into a handle, and ReadField,
 * FieldElements and IsNull take that handle back. A handle indexes m_aResolved, whose entry names
 * its source by number, so SetRecord can point a source at another record without resolving labels
 * again. Entries are only ever appended, which keeps earlier handles valid. The scope stores plain
 * pointers to catalogs, records and null maps, so they must stay alive while it is used.
 */
#include "engine/expr/RecordScope.h"

#include "engine/catalog/FieldAccess.h"
#include "engine/core/Calendar.h"
#include "engine/expr/BoundNames.h"

namespace TavorenDrv {

size_t RecordScope::AddSource(const Catalog& catalog, const uint8_t* record,
                              const std::vector<uint8_t>* nulls) {
    m_aSources.push_back({&catalog, record, nulls});
    return m_aSources.size() - 1;
}

void RecordScope::SetRecord(size_t source, const uint8_t* record,
                            const std::vector<uint8_t>* nulls) {
    m_aSources[source].pRecord = record;
    m_aSources[source].pNulls = nulls;
}

// Sources are searched in the order they were added, so a label found in two files belongs to the
// earlier one. Resolving the same label twice gives two handles to the same field; -1 means no
// source has it.
int32_t RecordScope::ResolveField(std::string_view label) {
    for (size_t s = 0; s < m_aSources.size(); ++s) {
        if (const FieldDef* f = m_aSources[s].pCatalog->FindLabel(label)) {
            m_aResolved.push_back({s, f});
            return static_cast<int32_t>(m_aResolved.size() - 1);
        }
    }
    return -1;
}

Value RecordScope::FieldValue(const FieldDef& f, const uint8_t* record, int32_t element) {
    switch (f.eKind) {
        case FieldKind::Byte:
        case FieldKind::Short:
        case FieldKind::UShort:
        case FieldKind::Long:
        case FieldKind::ULong:
            return Value::Number(FieldAccess::ReadInteger(f, record, element));
        case FieldKind::SReal:
        case FieldKind::BFloat4:
            return Value::Number(
                Decimal::FromDouble(static_cast<float>(FieldAccess::ReadReal(f, record, element))));
        case FieldKind::Real:
        case FieldKind::BFloat8:
            return Value::Number(Decimal::FromDouble(FieldAccess::ReadReal(f, record, element)));
        case FieldKind::Decimal:
        case FieldKind::PDecimal:
            return Value::Number(
                Decimal::Parse(FieldAccess::ReadDecimal(f, record, element)).value_or(Decimal{}));
        case FieldKind::Date:
        // Both kinds give only the day's serial number; the time part of a DateTime does not reach
        // the expression.
        case FieldKind::DateTime: {
            auto d = FieldAccess::ReadDate(f, record, element);
            return Value::Number(Calendar::Serial(d.year, d.month, d.day));
        }
        case FieldKind::Time:
            return Value::Number(FieldAccess::ReadTime(f, record, element));
        case FieldKind::String:
        case FieldKind::Group:
            // The text takes all nSize bytes of the field, trailing padding included.
            return Value::Text(
                std::string(reinterpret_cast<const char*>(FieldAccess::At(f, record, element)),
                            static_cast<size_t>(f.nSize)));
        case FieldKind::CString:
        case FieldKind::PString:
            return Value::Text(FieldAccess::ReadString(f, record, element));
        case FieldKind::Undescribed:
            return Value::Text({});
    }
    return Value::Text({});
}

Value RecordScope::ReadField(int32_t handle, int32_t element) {
    const Resolved& r = m_aResolved[static_cast<size_t>(handle)];
    const uint8_t* record = m_aSources[r.nSource].pRecord;
    // A source without a record still gives a value of the field's type: an empty text for a
    // string field, 0 for the others.
    if (record == nullptr) {
        return r.pField->IsString() ? Value::Text({}) : Value::Number(0);
    }
    return FieldValue(*r.pField, record, element);
}

int32_t RecordScope::FieldElements(int32_t handle) {
    return m_aResolved[static_cast<size_t>(handle)].pField->nElements;
}

bool RecordScope::IsNull(int32_t handle) {
    const Resolved& r = m_aResolved[static_cast<size_t>(handle)];
    const std::vector<uint8_t>* nulls = m_aSources[r.nSource].pNulls;
    // Field numbers start at 1 and the map at 0, so field 3 reads byte 2. A missing map, or one
    // too short for the field, means not null.
    const auto i = static_cast<size_t>(r.pField->nNumber - 1);
    return nulls != nullptr && i < nulls->size() && (*nulls)[i] != 0;
}

bool RecordScope::IsBound(std::string_view name) { return IBoundNames::Current().IsBound(name); }

Value RecordScope::CallBound(std::string_view name, const std::vector<std::string>& args) {
    return IBoundNames::Current().CallBound(std::string(name), args);
}

}  // namespace TavorenDrv
