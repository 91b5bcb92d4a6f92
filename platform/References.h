// References to program variables: a plain variable, or a field of a group
// (which carries the group that holds it).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "ITavReference.h"
#include "Value.h"

namespace Tavoren {

using VariablePointer =
    std::variant<bool*, std::uint8_t*, std::int16_t*, std::uint16_t*, std::int32_t*, std::uint32_t*,
                 std::int64_t*, std::uint64_t*, float*, double*, std::string*, TavString*,
                 TavDecimal*, TavDate*, TavTime*, DateTime*>;

// Reads the variable into a Value / assigns a Value to it (numbers convert
// between numeric kinds, texts parse as numbers where the target is numeric;
// a value that cannot convert leaves the variable unchanged).
Value ReadVariable(const VariablePointer& p);
void WriteVariable(const VariablePointer& p, const Value& v);

// A reference to a program variable.
class CVariableReference : public ITavReference {
public:
    explicit CVariableReference(VariablePointer p) : m_p(p) {}
    Value GetValue() const override { return ReadVariable(m_p); }
    void SetValue(const Value& v) override { WriteVariable(m_p, v); }
    const std::type_info& RefType() const override;
    bool RefEqual(const ITavReference& other) const override;
    const VariablePointer& Target() const { return m_p; }

private:
    VariablePointer m_p;
};

// A reference to a field of a group; __GetTarget() gives the group.
class CFieldReference : public ITavFieldReference {
public:
    CFieldReference(VariablePointer field, ITavReference* holder) : m_p(field), m_holder(holder) {}
    Value GetValue() const override { return ReadVariable(m_p); }
    void SetValue(const Value& v) override { WriteVariable(m_p, v); }
    const std::type_info& RefType() const override;
    bool RefEqual(const ITavReference& other) const override;
    ITavReference* __GetTarget() const override { return m_holder; }
    const VariablePointer& Target() const { return m_p; }

private:
    VariablePointer m_p;
    ITavReference* m_holder;
};

}  // namespace Tavoren
