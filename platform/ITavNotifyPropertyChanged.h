// Change notification of groups: listeners hear which property changed, the
// empty name standing for the whole object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Tavoren {

class CGroup;

class ITavNotifyPropertyChanged {
public:
    using PropertyChangedHandler = std::function<void(CGroup& sender, const std::string& name)>;
    // Callables cannot be compared, so a listener is removed by the handle
    // that adding it gave.
    using HandlerId = std::uint64_t;

    virtual ~ITavNotifyPropertyChanged() = default;
    virtual HandlerId add_PropertyChanged(PropertyChangedHandler eh) = 0;
    // A handle that is not registered changes nothing.
    virtual void remove_PropertyChanged(HandlerId id) = 0;
};

}  // namespace Tavoren
