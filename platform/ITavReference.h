// References to program values: what Bind stores and the callback reads.
#pragma once

#include <typeinfo>

namespace Tavoren {

class Value;

class ITavReference {
public:
    virtual ~ITavReference() = default;
    // The referenced value as it stands now.
    virtual Value GetValue() const = 0;
    // Assigns through the reference (converting where the target allows).
    virtual void SetValue(const Value& v) = 0;
    // The type the reference stands for.
    virtual const std::type_info& RefType() const = 0;
    // True when both refer to the same object.
    virtual bool RefEqual(const ITavReference& other) const { return this == &other; }
};

// A reference to a field of a group (or a file's record).
class ITavFieldReference : public ITavReference {
public:
    // The object that holds the field (a group, for record fields).
    virtual ITavReference* __GetTarget() const = 0;
};

}  // namespace Tavoren
