// One file object's view of a MEMORY table.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/driver/Driver.h"
#include "engine/drivers/memory/MemoryStore.h"

namespace TavorenDrv {

class MemoryTable : public ITable {
public:
    MemoryTable(std::shared_ptr<MemoryStore> store, OpenMode mode);
    ~MemoryTable() override;

    bool Fetch(const KeyDef* key, Direction dir, const Anchor& anchor, const ReadOptions& opt,
               Row& out) override;
    bool GetByKey(const KeyDef& key, const uint8_t* record, const ReadOptions& opt,
                  Row& out) override;
    bool GetByPointer(RecordPointer ptr, const ReadOptions& opt, Row& out) override;
    int64_t Count(const KeyDef* key) override;
    bool WouldDuplicate(const Row& row, const KeyDef* key, RecordPointer nSelf) override;

    void Insert(Row& row) override;
    void Update(Row& row, uint64_t nExpectedVersion, bool bKeepMemos, const Row* pBefore) override;
    void Erase(RecordPointer ptr, uint64_t nExpectedVersion) override;
    void EraseAll() override;
    void Pack() override;
    void BuildIndex(const KeyDef& key) override;

    bool LockRecord(RecordPointer ptr, Wait wait) override;
    void UnlockRecord(RecordPointer ptr) override;
    void UnlockRecords() override;
    bool LockTable(Wait wait) override;
    void UnlockTable() override;

    void BeginTransaction(Wait wait) override;
    void CommitTransaction() override;
    void RollbackTransaction() override;
    void BeginBatch() override {}
    void EndBatch() override {}
    void SetReadAhead(int32_t) override {}
    std::string Send(std::string_view command) override;

private:
    using Lock = std::unique_lock<std::mutex>;

    void CheckWritable(RecordPointer ptr) const;
    // The checks that Update and Erase describe on the record they replace
    // or delete.
    void Target(RecordPointer ptr, uint64_t nExpectedVersion) const;
    // Whether another file object holds the file lock, other than a partner
    // of this object's transaction. Callers hold the store's mutex.
    bool LockedByOther() const;
    void ReleaseFileLock();
    // Inside a transaction: what Rollback needs to undo a change of ptr.
    void Remember(RecordPointer ptr, bool existed);
    // Ends the thread's transaction on the table: undoes its changes, newest
    // first, when `undo`, and drops them from the log. Callers hold the
    // store's mutex.
    void EndTransaction(bool undo);
    bool FetchRecordOrder(Direction dir, const Anchor& anchor, const ReadOptions& opt, Row& out);
    bool FetchKeyOrder(const KeyDef& key, Direction dir, const Anchor& anchor,
                       const ReadOptions& opt, Row& out);
    // Where a walk in `dir` from `anchor` starts, found by searching.
    OrderedIndex::Place Seek(const MemoryStore::Index& index, Direction dir, const Anchor& anchor);
    bool WaitFor(Lock& lock, Wait wait, const std::function<bool()>& free);
    // The store's index for `key`, found without building its signature
    // while the key is unchanged.
    MemoryStore::Index& IndexOf(const KeyDef& key);

    std::shared_ptr<MemoryStore> m_pStore;
    OpenMode m_mode;
    std::set<RecordPointer> m_held;
    bool m_bInTransaction = false;
    bool m_bLockedByTransaction = false;  // this object's transaction took the file lock
    std::string m_sBusyTimeout = "0";

    // Where the last key-order fetch ended, so that a walk steps on without a
    // search while nothing changed.
    const MemoryStore::Index* m_pCacheIndex = nullptr;
    OrderedIndex::Place m_cachePlace;
    uint64_t m_nCacheGeneration = 0;
    RecordPointer m_nCachePointer = 0;
    // The row buffer that fetch filled. The place holds for an anchor on
    // that very row only: a read the engine could not deliver (the record
    // is held) leaves the anchor on an older copy, whose key may differ.
    const uint8_t* m_pCacheRecord = nullptr;
    std::string m_sScratch;
    // The store's index of each key this file object used, valid while the
    // key keeps the components it had then.
    struct IndexUse {
        const KeyDef* pKey;
        uint32_t nRevision;
        MemoryStore::Index* pIndex;
    };
    std::vector<IndexUse> m_indexCache;
};

}  // namespace TavorenDrv
