/*
 * Exact-name lookup, replacement and removal on one hash map; a pointer from Find points into the
 * map and dies when its entry is removed.
 */
#include "eval/NameTable.h"

namespace Tavoren {

const Binding* NameTable::Find(std::string_view name) const {
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second;
}

void NameTable::Set(std::string_view name, Binding binding) {
    m_entries.insert_or_assign(std::string(name), std::move(binding));
}

void NameTable::Remove(std::string_view name) {
    if (const auto it = m_entries.find(name); it != m_entries.end()) m_entries.erase(it);
}

}  // namespace Tavoren
