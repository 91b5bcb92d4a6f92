// The workload on the standard containers a C++ programmer would use to
// keep the records in memory: the flat records in a std::map (or a
// std::unordered_map) by id, a std::set of (case-folded name, id) for the
// NOCASE key, and the lines in a std::map by (customer id, line id) for the
// join. A std::unordered_map has no order, so it takes part only in the
// keyed operations.
#pragma once

#include <map>
#include <set>
#include <unordered_map>

#include "WorkloadSide.h"

namespace TavorenWorkload {

// The NOCASE key's entry: the name folded to upper case, then the id.
struct NameEntry {
    FixedText<40> folded;
    std::int32_t id = 0;
    bool operator<(const NameEntry& o) const {
        const int c = folded.View().compare(o.folded.View());
        return c != 0 ? c < 0 : id < o.id;
    }
};
NameEntry NameEntryOf(const Customer& c);

template <typename Map>
class ContainerSide : public WorkloadSide {
public:
    static constexpr bool kOrdered =
        !std::is_same_v<Map, std::unordered_map<std::int32_t, Customer>>;

    void Load(const std::vector<Customer>& customers, const std::vector<Line>& lines) override {
        for (const Customer& c : customers) {
            Add(m_customers, m_names, c);
        }
        for (const Line& l : lines) {
            m_lines.emplace(std::pair{l.customerId, l.id}, l);
        }
    }

    void PrepareInsert() override {
        m_insert.clear();
        m_insertNames.clear();
    }

    void InsertAll(std::span<const Customer> rows) override {
        if constexpr (!kOrdered) {
            m_insert.reserve(rows.size());
        }
        for (const Customer& c : rows) {
            Add(m_insert, m_insertNames, c);
        }
    }

    std::uint64_t Get(std::int32_t id) override { return Fold(0, Find(id)); }

    std::uint64_t GetInTransaction(std::span<const std::int32_t> ids) override {
        std::uint64_t h = 0;
        for (std::int32_t id : ids) {
            h = Fold(h, Find(id));
        }
        return h;
    }

    std::uint64_t Scan(std::size_t& rows) override {
        std::uint64_t h = 0;
        rows = 0;
        if constexpr (kOrdered) {
            for (const auto& [id, c] : m_customers) {
                const Customer copy = c;
                h = Fold(h, copy);
                ++rows;
            }
        }
        return h;
    }

    std::uint64_t Page(std::int32_t start) override {
        std::uint64_t h = 0;
        if constexpr (kOrdered) {
            auto it = m_customers.lower_bound(start);
            for (std::int32_t i = 0; i < kPageRows && it != m_customers.end(); ++i, ++it) {
                const Customer copy = it->second;
                h = Fold(h, copy);
            }
        }
        return h;
    }

    void Update(std::int32_t id) override {
        Customer copy = Find(id);
        copy.qty += 1;
        m_customers.find(id)->second = copy;
    }

    std::uint64_t View(std::size_t& rows) override {
        std::uint64_t h = 0;
        rows = 0;
        if constexpr (kOrdered) {
            for (const auto& [id, c] : m_customers) {
                for (auto it = m_lines.lower_bound({id, 0});
                     it != m_lines.end() && it->first.first == id; ++it) {
                    if (ViewKeeps(c, it->second)) {
                        const Customer customer = c;
                        const Line line = it->second;
                        h = Fold(Fold(h, customer), line);
                        ++rows;
                    }
                }
            }
        }
        return h;
    }

    bool HasOrder() const override { return kOrdered; }

private:
    static void Add(Map& map, std::set<NameEntry>& names, const Customer& c) {
        if (!map.emplace(c.id, c).second) {
            throw WorkloadError("duplicate id " + std::to_string(c.id));
        }
        names.insert(NameEntryOf(c));
    }

    // The program's own copy of the record, as a read from a store gives.
    Customer Find(std::int32_t id) const {
        const auto it = m_customers.find(id);
        if (it == m_customers.end()) {
            throw WorkloadError("no customer " + std::to_string(id));
        }
        return it->second;
    }

    Map m_customers;
    std::set<NameEntry> m_names;
    Map m_insert;
    std::set<NameEntry> m_insertNames;
    std::map<std::pair<std::int32_t, std::int32_t>, Line> m_lines;
};

using OrderedMapSide = ContainerSide<std::map<std::int32_t, Customer>>;
using HashMapSide = ContainerSide<std::unordered_map<std::int32_t, Customer>>;

}  // namespace TavorenWorkload
