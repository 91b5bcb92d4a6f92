// One scope of bound names. The table keeps the program's own objects, not
// copies of their values: the engine callback reads the current value each
// time it is asked.
//
// Ownership: a variable bound by reference and a bound array are borrowed
// (the program keeps them alive for as long as they are bound); a variable
// bound through a shared_ptr is kept alive by every table that holds it.
// Copying a table (PushBind with a copy) shares all of them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "eval/BoundFunction.h"
#include "platform/ITavReference.h"
#include "platform/Value.h"

namespace Tavoren {

struct BoundVariable {
    std::shared_ptr<ITavReference> reference;
};

// Read as one-dimensional; elements are numbered from 1 by the engine.
struct BoundArray {
    const std::vector<Value>* values = nullptr;
};

// Known to the pre-parser only; the engine never hears of it.
struct BoundExpression {
    std::string text;
};

using Binding = std::variant<BoundVariable, BoundArray, BoundFunction, BoundExpression>;

class NameTable {
public:
    // Names compare exactly, letter case included.
    const Binding* Find(std::string_view name) const;
    // Replaces an entry already bound under the name.
    void Set(std::string_view name, Binding binding);
    void Remove(std::string_view name);
    void Clear() { m_entries.clear(); }
    std::size_t Size() const { return m_entries.size(); }

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, Binding, NameHash, std::equal_to<>> m_entries;
};

}  // namespace Tavoren
