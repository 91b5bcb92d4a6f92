#include "engine/drivers/memory/MemoryStore.h"

#include "engine/catalog/KeyEncoder.h"
#include "engine/core/EngineError.h"

namespace TavorenDrv {

MemoryStore::MemoryStore(const Catalog& catalog)
    : m_catalog(catalog), m_sLayout(catalog.LayoutSignature()) {}

std::shared_ptr<MemoryStore> MemoryStore::Clone() const {
    auto copy = std::make_shared<MemoryStore>(m_catalog);
    for (const Index* index : m_aMade) {
        copy->IndexFor(index->def);
    }
    for (const auto& row : m_aRows) {
        if (row) {
            copy->Put(*row);
        }
    }
    copy->m_aRows.resize(m_aRows.size());
    return copy;
}

const Row* MemoryStore::Find(RecordPointer ptr) const {
    if (ptr < 1 || ptr > MaxPointer()) {
        return nullptr;
    }
    return m_aRows[static_cast<size_t>(ptr) - 1].get();
}

std::string MemoryStore::EntryKey(const Index& index, const Row& row) const {
    return KeyEncoder::Encode(m_catalog, index.def, row.aRecord.data());
}

bool MemoryStore::Duplicates(const Row& row, const Index& index, RecordPointer self) const {
    if (!index.def.IsUnique() || KeyEncoder::IsExcluded(m_catalog, index.def, row.aRecord.data())) {
        return false;
    }
    auto it = index.exact.find(EntryKey(index, row));
    return it != index.exact.end() && it->second != self;
}

void MemoryStore::CheckUnique(const Row& row, RecordPointer self) const {
    for (const Index* index : m_aMade) {
        if (Duplicates(row, *index, self)) {
            throw EngineError(
                ErrorCode::DuplicateKey,
                "key " + (index->def.sLabel.empty() ? index->def.Signature() : index->def.sLabel));
        }
    }
}

void MemoryStore::AddEntries(Index& index, const Row& row) {
    if (KeyEncoder::IsExcluded(m_catalog, index.def, row.aRecord.data())) {
        return;
    }
    std::string key = EntryKey(index, row);
    if (index.def.IsUnique()) {
        index.exact[key] = row.nPointer;
    }
    KeyEncoder::AppendPointer(row.nPointer, key);
    index.entries.insert(std::move(key));
}

void MemoryStore::RemoveEntries(Index& index, const Row& row) {
    if (KeyEncoder::IsExcluded(m_catalog, index.def, row.aRecord.data())) {
        return;
    }
    std::string key = EntryKey(index, row);
    if (index.def.IsUnique()) {
        auto it = index.exact.find(key);
        if (it != index.exact.end() && it->second == row.nPointer) {
            index.exact.erase(it);
        }
    }
    KeyEncoder::AppendPointer(row.nPointer, key);
    index.entries.erase(key);
}

const Row& MemoryStore::Put(Row row) {
    if (row.nPointer == 0) {
        m_aRows.emplace_back();
        row.nPointer = MaxPointer();
    } else if (row.nPointer > MaxPointer()) {
        m_aRows.resize(static_cast<size_t>(row.nPointer));
    }
    auto& slot = m_aRows[static_cast<size_t>(row.nPointer) - 1];
    if (slot) {
        for (auto& [sig, index] : m_indexes) {
            RemoveEntries(index, *slot);
        }
    } else {
        ++m_nLive;
    }
    row.nVersion = ++m_nVersion;
    row.bMemosLoaded = true;
    slot = std::make_unique<Row>(std::move(row));
    for (auto& [sig, index] : m_indexes) {
        AddEntries(index, *slot);
    }
    ++m_nGeneration;
    return *slot;
}

Row MemoryStore::Take(RecordPointer ptr) {
    auto& slot = m_aRows[static_cast<size_t>(ptr) - 1];
    for (auto& [sig, index] : m_indexes) {
        RemoveEntries(index, *slot);
    }
    Row row = std::move(*slot);
    slot.reset();
    --m_nLive;
    ++m_nGeneration;
    return row;
}

void MemoryStore::Clear() {
    m_aRows.clear();
    m_nLive = 0;
    for (auto& [sig, index] : m_indexes) {
        index.entries.clear();
        index.exact.clear();
    }
    ++m_nGeneration;
}

MemoryStore::Index* MemoryStore::FindIndex(const KeyDef& key) {
    auto it = m_indexes.find(key.Signature());
    return it == m_indexes.end() ? nullptr : &it->second;
}

MemoryStore::Index& MemoryStore::IndexFor(const KeyDef& key) {
    std::string sig = key.Signature();
    auto it = m_indexes.find(sig);
    if (it != m_indexes.end()) {
        return it->second;
    }
    Index index;
    index.def = key;
    index.def.sFilter.clear();
    for (const auto& row : m_aRows) {
        if (row) {
            AddEntries(index, *row);
        }
    }
    ++m_nGeneration;
    Index& made = m_indexes.emplace(std::move(sig), std::move(index)).first->second;
    m_aMade.push_back(&made);
    return made;
}

}  // namespace TavorenDrv
