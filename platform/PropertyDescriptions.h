// What property-inspecting tools ask a component for: descriptions of its
// properties, and the hook through which a description learns which object
// to watch for changes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/ITavNotifyPropertyChanged.h"
#include "platform/Value.h"

namespace Tavoren {

// One property of a component.
class IPropertyDescription {
public:
    virtual ~IPropertyDescription() = default;
    virtual std::string Name() const = 0;
    virtual const std::type_info& PropertyType() const = 0;
    virtual bool IsReadOnly() const = 0;
    virtual Value GetValue(const ITavReference& component) const = 0;
    virtual void SetValue(ITavReference& component, const Value& v) const = 0;
};

using PropertyDescriptionCollection = std::vector<std::shared_ptr<IPropertyDescription>>;

// A description that wants the change notifications of the object it
// describes (to refresh a tool's view of it).
class IPropSubscriber {
public:
    virtual ~IPropSubscriber() = default;
    virtual void Subscribe(ITavNotifyPropertyChanged& notifier) = 0;
};

// Names of the attributes a tool filters descriptions by.
using PropertyAttributes = std::vector<std::string>;

// The remaining kinds of answer a tool may ask for. Groups give none of them,
// so only their names are needed.
class ITypeConverter;
class ITypeEditor;
class IEventDescription;
using EventDescriptionCollection = std::vector<std::shared_ptr<IEventDescription>>;

}  // namespace Tavoren
