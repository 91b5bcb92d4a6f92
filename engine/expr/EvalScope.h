// What an expression needs from the place it is evaluated in: the field
// labels it may name (of the view's files, or of the files bound with 1011)
// and the bound names it may call through the library's callback.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/Value.h"

namespace TavorenDrv {

class IEvalScope {
public:
    virtual ~IEvalScope() = default;

    // A handle (>= 0) for a field label (case-insensitive), -1 when the
    // scope has no such field.
    virtual int32_t ResolveField(std::string_view label) = 0;
    // The field's current value; element counts from 0 (array fields).
    virtual Value ReadField(int32_t handle, int32_t element) = 0;
    virtual int32_t FieldElements(int32_t handle) = 0;
    virtual bool IsNull(int32_t handle) = 0;
    // Names registered with 1000..1009 in the current scope (upper case).
    virtual bool IsBound(std::string_view name) = 0;
    // Asks the library for the value of a bound name; args are the texts of
    // the call's remaining arguments.
    virtual Value CallBound(std::string_view name, const std::vector<std::string>& args) = 0;
};

}  // namespace TavorenDrv
