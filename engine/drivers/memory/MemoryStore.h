// One MEMORY table: its rows, its indexes and who has it open, shared by
// every MemoryTable that opened the same NAME. Every member is guarded by
// m_mutex; the methods below expect the caller to hold it.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Driver.h"

namespace TavorenDrv {

class MemoryStore {
public:
    // One key order. Entries are the key's encoding followed by the record
    // pointer (4 bytes, big-endian), so the set's order is the key order.
    struct Index {
        KeyDef def;
        std::set<std::string> entries;
        // Unique keys only: encoding without the pointer -> record pointer.
        std::unordered_map<std::string, RecordPointer> exact;
    };

    struct Opener {
        const void* pOwner;
        OpenMode mode;
    };

    explicit MemoryStore(const Catalog& catalog);
    // A copy of the rows and index definitions, with nobody holding it.
    std::shared_ptr<MemoryStore> Clone() const;

    const Catalog& Layout() const { return m_catalog; }
    const std::string& LayoutSignature() const { return m_sLayout; }

    // ---- rows -----------------------------------------------------------
    const Row* Find(RecordPointer ptr) const;
    int64_t LiveCount() const { return m_nLive; }
    RecordPointer MaxPointer() const { return static_cast<RecordPointer>(m_aRows.size()); }
    // Throws DuplicateKey (naming the key) when a unique index has the
    // row's value under another pointer.
    void CheckUnique(const Row& row, RecordPointer self) const;
    bool Duplicates(const Row& row, const Index& index, RecordPointer self) const;
    // Stores the row under row.nPointer (0: a new pointer), gives it a new
    // version and indexes it.
    const Row& Put(Row row);
    // Removes the row and its index entries; returns it.
    Row Take(RecordPointer ptr);
    void Clear();

    // ---- indexes -----------------------------------------------------------
    Index& IndexFor(const KeyDef& key);  // made and filled on first use
    Index* FindIndex(const KeyDef& key);
    const std::map<std::string, Index>& Indexes() const { return m_indexes; }
    // Bumps whenever a row or an index changes; cursors check it.
    uint64_t Generation() const { return m_nGeneration; }

    // ---- openers and locks ---------------------------------------------------
    std::vector<Opener> m_aOpeners;
    std::unordered_map<RecordPointer, const void*> m_holds;
    const void* m_pLocker = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;  // a lock or hold was released

private:
    void AddEntries(Index& index, const Row& row);
    void RemoveEntries(Index& index, const Row& row);
    std::string EntryKey(const Index& index, const Row& row) const;

    Catalog m_catalog;
    std::string m_sLayout;
    std::vector<std::unique_ptr<Row>> m_aRows;  // pointer - 1; null once deleted
    int64_t m_nLive = 0;
    uint64_t m_nGeneration = 1;
    uint64_t m_nVersion = 0;
    std::map<std::string, Index> m_indexes;  // by KeyDef::Signature()
    std::vector<const Index*> m_aMade;       // in the order they were made, for stable messages
};

}  // namespace TavorenDrv
