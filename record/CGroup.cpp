/*
 * Copies groups into one another, turns them into text and tells listeners about changes. A copy
 * asks IsOfThisClass whether the generated field copy applies; if not, the source is stored into a
 * scratch buffer and the target retrieves from it, which needs the store, retrieve and size hooks.
 * Listeners sit in a shared list that is not modified once published: adding or removing swaps in
 * a new one under m_mutex, and raising walks a snapshot.
 */
#include "record/CGroup.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/TextCodec.h"
#include "record/CGroupBuffer.h"
#include "record/RTLGroupSupport.h"

namespace Tavoren {

namespace {

const char* const kSerializationNotSupported = "Serialization for the GROUP not supported";
const char* const kCompareNotSupported = "The field of the type can't be compared ";

// Handles are unique across all groups, so one group's handle can never
// remove another's listener (clones share their source's handles).
ITavNotifyPropertyChanged::HandlerId NextHandlerId() {
    // Relaxed order is enough, because a handle only has to be unique and no other data is
    // published through this counter.
    static std::atomic<ITavNotifyPropertyChanged::HandlerId> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::string Demangle(const char* name) {
    int status = 0;
    // The result is allocated with malloc, hence the free below, which also accepts the null
    // returned on failure; the raw name is used then.
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && demangled != nullptr ? demangled : name;
    std::free(demangled);
    return result;
}

// The part after the last "::" that is not inside template arguments.
std::string SimpleName(const std::string& qualified) {
    // For "N::Box<N::Item>" start becomes 3 at the first "::"; the second lies at depth 1 and is
    // passed over, leaving "Box<N::Item>". With no "::" start stays 0 and the whole name returns.
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < qualified.size(); ++i) {
        const char c = qualified[i];
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            --depth;
        } else if (depth == 0 && c == ':' && i + 1 < qualified.size() && qualified[i + 1] == ':') {
            start = i + 2;
            ++i;
        }
    }
    return qualified.substr(start);
}

// A scratch buffer that the target can retrieve its whole size from, the
// bytes past the source's left zero.
void CopyThroughBytes(const CGroup& source, CGroup& target) {
    const std::int32_t sourceSize = source.__TAV___GetSize();
    const std::int32_t targetSize = target.__TAV___GetSize();
    // A 10-byte source and a 24-byte target give 24 bytes, the last 14 zero. The opposite case
    // also gives 24, because Store writes the source's full size. The 1 gives two empty groups a
    // real address.
    std::vector<std::uint8_t> scratch(
        static_cast<std::size_t>(std::max({sourceSize, targetSize, 1})), 0);
    CGroupBuffer buffer(scratch.data());
    source.__TAV___Store(buffer);
    target.__TAV___Retrieve(buffer);
}

}  // namespace

// The new group gets its own mutex; the source's list is read under the source's lock. Both share
// that list until one adds or removes, which replaces its own pointer and leaves the other group
// alone.
CGroup::CGroup(const CGroup& other)
    : ITavReference(other),
      ITavNotifyPropertyChanged(other),
      m_Pre(other.m_Pre),
      m_listeners(other.Listeners()) {}

void CGroup::__TAV___Store(CGroupBuffer&) const { err(); }
void CGroup::__TAV___Retrieve(CGroupBuffer&) { err(); }
std::int32_t CGroup::__TAV___GetSize() const { err(); }

std::unique_ptr<CGroup> CGroup::__TAV____Clone() const {
    // CloneAs<CGroup> on a derived object would slice it down to the base part, so the run-time
    // type is checked first.
    if (typeid(*this) != typeid(CGroup)) {
        throw NotSupportedException("The group class " + QualifiedClassName() +
                                    " does not override __TAV____Clone");
    }
    return CloneAs<CGroup>();
}

void CGroup::___TAV_CopyFrom(const CGroup&) {}

std::int32_t CGroup::__TAV____Compare(std::int32_t, const CGroup&, std::int32_t& cou) const {
    cou = 0;
    return 0;
}

CFile* CGroup::__TAV____GetFile() const { return nullptr; }

PropertyDescriptionCollection CGroup::__TAV___GetTypeProperties(const std::type_info&) const {
    return {};
}

bool CGroup::IsOfThisClass(const CGroup& grp) const { return typeid(grp) == typeid(*this); }

void CGroup::__TAV_CopyFrom(const CGroup& grp) {
    if (IsOfThisClass(grp)) {
        // Notifying after the field copy lets listeners see the new values; a copy that throws
        // raises nothing.
        ___TAV_CopyFrom(grp);
        OnPropertyChanged("");
    } else {
        CopyThroughBytes(grp, *this);
    }
}

void CGroup::___CopyFromSer(const CGroup& pGroup) { CopyThroughBytes(pGroup, *this); }

std::string CGroup::ToString() const {
    // Any std::exception ends in the class name, not just missing hooks: a decimal too wide for
    // its field throws std::out_of_range from Store and is caught here too.
    try {
        const TavString text = RTLGroupSupport::CastTavoren_CGroupToTavoren_TavString(*this);
        return TextCodec::RecordText(text.Data(), static_cast<std::size_t>(text.Length()));
    } catch (const std::exception&) {
        return QualifiedClassName();
    }
}

void CGroup::err() { throw NotSupportedException(kSerializationNotSupported); }
void CGroup::err_sup() { throw NotSupportedException(kCompareNotSupported); }

Value CGroup::GetValue() const { return Value(const_cast<CGroup*>(this)); }

void CGroup::SetValue(const Value& v) {
    // The first test fails when v holds no CGroup*, the second when it holds a null one.
    if (const auto* group = v.Get<CGroup*>(); group != nullptr && *group != nullptr) {
        __TAV_CopyFrom(**group);
    }
}

CGroup::ListenerList CGroup::Listeners() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_listeners;
}

ITavNotifyPropertyChanged::HandlerId CGroup::add_PropertyChanged(PropertyChangedHandler eh) {
    const HandlerId id = NextHandlerId();
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Work on a copy: a raise in progress keeps the old list, and an allocation failure leaves
    // m_listeners as it was.
    auto next = m_listeners ? std::make_shared<std::vector<Listener>>(*m_listeners)
                            : std::make_shared<std::vector<Listener>>();
    next->push_back(Listener{id, std::move(eh)});
    m_listeners = std::move(next);
    return id;
}

void CGroup::remove_PropertyChanged(HandlerId id) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_listeners) {
        return;
    }
    const auto found = std::find_if(m_listeners->rbegin(), m_listeners->rend(),
                                    [id](const Listener& l) { return l.id == id; });
    if (found == m_listeners->rend()) {
        return;
    }
    auto next = std::make_shared<std::vector<Listener>>(*m_listeners);
    // Turns the reverse position into a forward index: in a list of three, the newest entry gives
    // 3 - 0 - 1 = 2 and the oldest gives 1 - 1 = 0.
    next->erase(next->begin() + (m_listeners->rend() - found - 1));
    m_listeners = std::move(next);
}

void CGroup::raise_PropertyChanged(CGroup& i1, const std::string& i2) const {
    // Handlers run without m_mutex held, so one may add or remove listeners here without
    // deadlocking. A listener removed during the round is still called in it if its turn has not
    // come.
    const ListenerList snapshot = Listeners();
    if (!snapshot) {
        return;
    }
    for (const Listener& listener : *snapshot) {
        listener.handler(i1, i2);
    }
}

void CGroup::OnPropertyChanged(const std::string& name) { raise_PropertyChanged(*this, name); }

PropertyDescriptionCollection CGroup::GetProperties() {
    return Subscribe(__TAV___GetTypeProperties(typeid(*this)));
}

PropertyDescriptionCollection CGroup::GetProperties(const PropertyAttributes&) {
    return GetProperties();
}

PropertyDescriptionCollection CGroup::Subscribe(PropertyDescriptionCollection props) {
    for (const auto& description : props) {
        // Descriptions that do not implement IPropSubscriber stay in the collection untouched.
        if (auto* subscriber = dynamic_cast<IPropSubscriber*>(description.get());
            subscriber != nullptr) {
            subscriber->Subscribe(*this);
        }
    }
    return props;
}

CGroup* CGroup::GetPropertyOwner(const IPropertyDescription*) { return this; }

std::string CGroup::GetComponentName() const { return SimpleName(QualifiedClassName()); }

std::string CGroup::GetClassName() const { return GetComponentName(); }

std::string CGroup::QualifiedClassName() const { return Demangle(typeid(*this).name()); }

}  // namespace Tavoren
