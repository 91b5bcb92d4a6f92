// The built-in functions of the expression language (names in upper case).
#pragma once

#include <string_view>
#include <vector>

#include "engine/expr/Value.h"

namespace TavorenDrv {

class Builtins {
public:
    // Whether `name` is a built-in; when it is, the argument counts it takes.
    static bool Find(std::string_view name, size_t& minArgs, size_t& maxArgs);
    // Every built-in but NULL, which needs its field (the evaluator does it).
    static Value Call(std::string_view name, const std::vector<Value>& args);
};

}  // namespace TavorenDrv
