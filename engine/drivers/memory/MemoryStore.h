// One MEMORY table: its rows, its indexes and who has it open, shared by
// every MemoryTable that opened the same NAME. Every member is guarded by
// m_mutex; the methods below expect the caller to hold it.
//
// Rows live in fixed-size slots, the record pointer's slot holding the
// row's version and its record image side by side, so that finding a
// record is arithmetic and reading it touches one place in memory. Memos
// and null maps, which most rows do not have, are kept apart.
#pragma once

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/driver/Driver.h"
#include "engine/drivers/memory/MemoryIndex.h"

namespace TavorenDrv {

class MemoryStore {
public:
    // One key order and, for a unique key, its exact lookup.
    struct Index {
        Index(const KeyDef& key, size_t keyWidth);
        KeyDef def;
        size_t nKeyWidth;  // the key's encoding, without the pointer
        OrderedIndex entries;
        std::optional<ExactIndex> exact;  // unique keys only
    };

    struct Opener {
        const void* pOwner = nullptr;
        OpenMode mode;
    };

    explicit MemoryStore(const Catalog& catalog);
    MemoryStore(const MemoryStore&) = delete;
    MemoryStore& operator=(const MemoryStore&) = delete;

    // A copy of the rows and index definitions, with nobody holding it.
    std::shared_ptr<MemoryStore> Clone() const;

    const Catalog& Layout() const { return m_catalog; }
    const std::string& LayoutSignature() const { return m_sLayout; }

    // ---- rows -----------------------------------------------------------
    bool Has(RecordPointer ptr) const { return VersionOf(ptr) != 0; }
    // 0 when there is no record under ptr.
    uint64_t VersionOf(RecordPointer ptr) const {
        if (ptr < 1 || ptr > m_nMax) {
            return 0;
        }
        uint64_t v = 0;
        std::memcpy(&v, SlotOf(ptr), sizeof v);
        return v;
    }
    // The record image of a live row.
    const uint8_t* RecordOf(RecordPointer ptr) const { return SlotOf(ptr) + kHeader; }
    // Copies a live row into `out`, reusing its buffers; memos only when
    // asked for (bMemosLoaded tells which).
    void Read(RecordPointer ptr, bool memos, Row& out) const;
    // Asks the memory system for a row that is about to be read. Not inline:
    // inlined into its callers, GCC 12 dropped the prefetch instructions.
    void Prefetch(RecordPointer ptr) const;
    int64_t LiveCount() const { return m_nLive; }
    RecordPointer MaxPointer() const { return m_nMax; }

    // Throws DuplicateKey (naming the key) when a unique index has the
    // row's value under another pointer.
    void CheckUnique(const Row& row, RecordPointer self) const;
    bool Duplicates(const Row& row, const Index& index, RecordPointer self) const;
    // Stores the row under row.nPointer (0: a new pointer) with a new
    // version and indexes it; answers the pointer and sets both in `row`.
    // bKeepMemos: a replaced row keeps the memos it had.
    RecordPointer Put(Row& row, bool bKeepMemos = false);
    // Puts a row back as a rollback found it, with the version it had then:
    // a Watch armed before the transaction sees the record unchanged.
    void Restore(Row& row);
    // Removes the row and its index entries.
    void Remove(RecordPointer ptr);
    void Clear();

    // ---- indexes -----------------------------------------------------------
    Index& IndexFor(const KeyDef& key);  // made and filled on first use
    const std::map<std::string, Index>& Indexes() const { return m_indexes; }
    // Bumps whenever a row or an index changes; cursors check it.
    uint64_t Generation() const { return m_nGeneration; }

    // ---- openers and locks ---------------------------------------------------
    std::vector<Opener> m_aOpeners;
    std::unordered_map<RecordPointer, const void*> m_holds;
    const void* m_pLocker = nullptr;
    // The thread whose transaction took the file lock; the other file objects
    // of that transaction share it. Empty for a lock taken by Lock.
    std::thread::id m_lockTransaction;
    std::mutex m_mutex;
    std::condition_variable m_changed;  // a lock or hold was released

    // ---- transactions ----------------------------------------------------------
    // What Rollback needs to undo one change: the row as it was before it
    // (none for an added record). The log is the table's, not a file
    // object's, so that the changes several file objects of one transaction
    // made are undone in the reverse of the order they were made in. A
    // transaction belongs to a thread; its entries carry that thread.
    struct Undo {
        std::thread::id transaction;
        RecordPointer nPointer;
        std::unique_ptr<Row> pBefore;
    };
    std::vector<Undo> m_undo;

private:
    // What most rows lack: memo contents and a null map.
    struct Extras {
        std::vector<std::vector<uint8_t>> aMemos;
        std::vector<uint8_t> aNulls;
    };

    static constexpr size_t kHeader = sizeof(uint64_t);  // the version, before the image

    uint8_t* SlotOf(RecordPointer ptr) const {
        const auto i = static_cast<uint32_t>(ptr - 1);
        return m_aChunks[i / m_nChunkSlots].Data() + (i % m_nChunkSlots) * m_nStride;
    }
    // Makes slots 1..max addressable; new slots are empty.
    void Reserve(RecordPointer max);
    // Every index made again from the slots: after a change that failed
    // half way through its entries.
    void RebuildIndexes();
    const Extras* ExtrasOf(RecordPointer ptr) const;
    void AddEntries(Index& index, RecordPointer ptr, const uint8_t* record);
    void RemoveEntries(Index& index, RecordPointer ptr, const uint8_t* record);
    // The key's encoding in m_sEntry, with the pointer when ptr is not 0.
    void Encode(const Index& index, const uint8_t* record, RecordPointer ptr) const;

    Catalog m_catalog;
    std::string m_sLayout;
    size_t m_nRecLen;
    size_t m_nStride;        // header and image, rounded up to keep headers aligned
    uint32_t m_nChunkSlots;  // slots of a full chunk; only the last chunk may have fewer
    std::vector<ZeroedBlock> m_aChunks;
    std::vector<std::unique_ptr<Extras>> m_aExtras;  // pointer - 1; empty until a row needs one
    RecordPointer m_nMax = 0;
    int64_t m_nLive = 0;
    uint64_t m_nGeneration = 1;
    uint64_t m_nVersion = 0;
    std::map<std::string, Index> m_indexes;  // by KeyDef::Signature()
    std::vector<Index*> m_aMade;             // in the order they were made, for stable messages
    mutable std::string m_sEntry;
    std::vector<uint8_t> m_aSlotCopy;  // the slot a Put replaces, until it is done
};

}  // namespace TavorenDrv
