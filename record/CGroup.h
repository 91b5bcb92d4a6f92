// Base of every generated GROUP class, a file's record included. A generated
// class knows its fields, their offsets and its size and overrides the hooks
// it supports; the base gives the prefix, copying between groups, the text
// form, change notification and the answers to property-inspecting tools.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/ITavNotifyPropertyChanged.h"
#include "platform/ITavReference.h"
#include "platform/PropertyDescriptions.h"
#include "platform/Value.h"

namespace Tavoren {

class CFile;
class CGroupBuffer;

class CGroup : public ITavReference, public ITavNotifyPropertyChanged {
public:
    CGroup() = default;
    explicit CGroup(std::string pre) : m_Pre(std::move(pre)) {}
    // A copy has the source's prefix and listeners (what a clone needs).
    CGroup(const CGroup& other);
    // Assigning a group is __TAV_CopyFrom, which knows the fields.
    CGroup& operator=(const CGroup&) = delete;
    ~CGroup() override = default;

    const std::optional<std::string>& __TAV___GetPre() const { return m_Pre; }

    // ---- hooks of the generated classes ---------------------------------
    // Without an override a group cannot be stored, retrieved or sized: these
    // throw NotSupportedException("Serialization for the GROUP not supported").
    virtual void __TAV___Store(CGroupBuffer& buf) const;
    virtual void __TAV___Retrieve(CGroupBuffer& buf);
    virtual std::int32_t __TAV___GetSize() const;
    // A shallow copy of the same class, prefix and listeners included. A
    // generated class overrides it with `return CloneAs<MyGroup>();`; the base
    // copies a plain CGroup and throws NotSupportedException for any class
    // that did not override it, since it cannot know that class's fields.
    virtual std::unique_ptr<CGroup> __TAV____Clone() const;
    // The generated field-by-field copy; the base copies nothing.
    virtual void ___TAV_CopyFrom(const CGroup& grp);
    // The base compares nothing: cou = 0, result 0.
    virtual std::int32_t __TAV____Compare(std::int32_t idx, const CGroup& grp,
                                          std::int32_t& cou) const;
    // The file whose record this group is; none for a free-standing group.
    virtual CFile* __TAV____GetFile() const;
    // The property descriptions of class tp; the base has none.
    virtual PropertyDescriptionCollection __TAV___GetTypeProperties(const std::type_info& tp) const;
    // Whether grp is of this group's class or of a class derived from it,
    // which decides how __TAV_CopyFrom copies. The base knows the exact class
    // only; a generated class that other groups derive from overrides it with
    // `return IsOfClass<MyGroup>(grp);`.
    virtual bool IsOfThisClass(const CGroup& grp) const;

    // ---- copying and text ----------------------------------------------
    // From this group's class (or a derived one): the field copy, then one
    // OnPropertyChanged(""). From another class: through the stored bytes,
    // without notification.
    void __TAV_CopyFrom(const CGroup& grp);
    // Always through the stored bytes; no notification.
    void ___CopyFromSer(const CGroup& pGroup);
    // The stored bytes as code page 1252 text; the class's qualified name
    // when the group cannot be stored.
    virtual std::string ToString() const;
    [[noreturn]] static void err();
    [[noreturn]] static void err_sup();

    // ---- reference ------------------------------------------------------
    const std::type_info& RefType() const override { return typeid(CGroup); }
    // The group itself.
    Value GetValue() const override;
    // Copies a group in (__TAV_CopyFrom); any other value leaves this one
    // unchanged, as with every reference that cannot take a value.
    void SetValue(const Value& v) override;

    // ---- change notification -------------------------------------------
    HandlerId add_PropertyChanged(PropertyChangedHandler eh) override;
    void remove_PropertyChanged(HandlerId id) override;
    // Calls the listeners registered at this moment, in the order they were
    // added; a listener's exception stops the round and reaches the caller.
    void raise_PropertyChanged(CGroup& i1, const std::string& i2) const;
    void OnPropertyChanged(const std::string& name);
    void OnPropertyChanged() { OnPropertyChanged(std::string()); }

    // ---- property descriptions ------------------------------------------
    // The descriptions of the object's own class, after Subscribe. The
    // attributes are not used to filter.
    PropertyDescriptionCollection GetProperties();
    PropertyDescriptionCollection GetProperties(const PropertyAttributes& attributes);
    // Gives this group as the notifier to every description that subscribes.
    PropertyDescriptionCollection Subscribe(PropertyDescriptionCollection props);
    CGroup* GetPropertyOwner(const IPropertyDescription* pd);
    // The simple name of the object's class, without namespaces.
    std::string GetComponentName() const;
    std::string GetClassName() const;
    // Groups give none of these.
    ITypeConverter* GetConverter() const { return nullptr; }
    std::optional<EventDescriptionCollection> GetEvents() const { return std::nullopt; }
    std::optional<EventDescriptionCollection> GetEvents(const PropertyAttributes&) const {
        return std::nullopt;
    }
    std::optional<PropertyAttributes> GetAttributes() const { return std::nullopt; }
    ITypeEditor* GetEditor(const std::type_info&) const { return nullptr; }
    std::shared_ptr<IPropertyDescription> GetDefaultProperty() const { return nullptr; }
    std::shared_ptr<IEventDescription> GetDefaultEvent() const { return nullptr; }

protected:
    template <typename T>
    std::unique_ptr<CGroup> CloneAs() const {
        return std::make_unique<T>(static_cast<const T&>(*this));
    }
    template <typename T>
    bool IsOfClass(const CGroup& grp) const {
        // Inherited by a class that wrote no override of its own, the answer
        // for T would let a T-only source into that class's field copy.
        if (typeid(*this) != typeid(T)) {
            return CGroup::IsOfThisClass(grp);
        }
        return dynamic_cast<const T*>(&grp) != nullptr;
    }

private:
    struct Listener {
        HandlerId id;
        PropertyChangedHandler handler;
    };
    // Replaced, never changed in place, so that raising works on the list of
    // its moment while listeners come and go.
    using ListenerList = std::shared_ptr<const std::vector<Listener>>;

    ListenerList Listeners() const;
    // The class's name as the compiler spelled it, namespaces included.
    std::string QualifiedClassName() const;

    std::optional<std::string> m_Pre;
    mutable std::mutex m_mutex;
    ListenerList m_listeners;
};

}  // namespace Tavoren
