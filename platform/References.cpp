/*
 * Reads, writes and compares program variables held as a variant of typed pointers. Visiting the
 * variant selects the conversion for the pointed-to type at compile time, and both reference
 * classes share these helpers, so they differ only in the holder a field carries.
 */
#include "platform/References.h"

#include <type_traits>

#include "platform/ValueConversions.h"

namespace Tavoren {

namespace {

template <typename T>
void Write(T* p, const Value& v) {
    // Must come before the integral branch: bool is an integral type too and would otherwise be
    // converted as a number.
    if constexpr (std::is_same_v<T, bool>) {
        if (const auto b = ValueConversions::ToBool(v)) *p = *b;
    } else if constexpr (std::is_integral_v<T>) {
        if (const auto n = ValueConversions::ToInteger<T>(v)) *p = *n;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (const auto d = ValueConversions::ToDouble(v)) *p = static_cast<T>(*d);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (const auto s = ValueConversions::ToText(v)) *p = *s;
    } else if constexpr (std::is_same_v<T, DateTime>) {
        if (const auto dt = ValueConversions::ToDateTime(v)) *p = *dt;
    } else {
        // TavString, TavDecimal, TavDate and TavTime apply their own assignment rules.
        p->SetValue(v);
    }
}

const VariablePointer* TargetOf(const ITavReference& r) {
    if (const auto* v = dynamic_cast<const CVariableReference*>(&r)) return &v->Target();
    if (const auto* f = dynamic_cast<const CFieldReference*>(&r)) return &f->Target();
    return nullptr;
}

const std::type_info& PointeeType(const VariablePointer& p) {
    // The variable's declared type: the pointer may be null, and a string
    // variable stays a string when it holds a derived object.
    return std::visit(
        [](auto* x) -> const std::type_info& { return typeid(std::remove_pointer_t<decltype(x)>); },
        p);
}

// Variants compare the pointer type first, then the address, so a variable reference and a field
// reference to one int32_t match, while a uint32_t pointer to the same address does not.
bool SameVariable(const VariablePointer& p, const ITavReference& other) {
    const VariablePointer* q = TargetOf(other);
    return q != nullptr && *q == p;
}

}  // namespace

// A null pointer reads as a default Value, and WriteVariable ignores it.
Value ReadVariable(const VariablePointer& p) {
    return std::visit([](auto* x) -> Value { return x != nullptr ? Value(*x) : Value(); }, p);
}

void WriteVariable(const VariablePointer& p, const Value& v) {
    std::visit(
        [&](auto* x) {
            if (x != nullptr) Write(x, v);
        },
        p);
}

const std::type_info& CVariableReference::RefType() const { return PointeeType(m_p); }

bool CVariableReference::RefEqual(const ITavReference& other) const {
    return SameVariable(m_p, other);
}

const std::type_info& CFieldReference::RefType() const { return PointeeType(m_p); }

bool CFieldReference::RefEqual(const ITavReference& other) const {
    return SameVariable(m_p, other);
}

}  // namespace Tavoren
