// One file object's view of a text file (TextStore.h). Text files keep their
// records in the order they stand in the file and have no keys: every keyed
// request answers NotSupported, and so does a transaction (Logout): a text
// file is written as each request goes, or at the end of a Stream batch.
#pragma once

#include <memory>
#include <set>

#include "engine/driver/Driver.h"
#include "engine/drivers/text/TextStore.h"

namespace TavorenDrv {

class TextTable : public ITable {
public:
    // `store` is shared by every file object of this process on the file;
    // Open admits the mode and throws FileInUse on a sharing conflict.
    TextTable(std::shared_ptr<TextStore> store, OpenMode mode);
    ~TextTable() override;

    bool SupportsKeys() const override { return false; }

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
    void Pack() override {}
    void BuildIndex(const KeyDef& key) override;

    bool LockRecord(RecordPointer ptr, Wait wait) override;
    void UnlockRecord(RecordPointer ptr) override;
    void UnlockRecords() override;
    bool LockTable(Wait wait) override;
    void UnlockTable() override;

    void BeginTransaction(Wait wait) override;
    void CommitTransaction() override;
    void RollbackTransaction() override;
    void BeginBatch() override;
    void EndBatch() override;
    void SetReadAhead(int32_t) override {}
    std::string Send(std::string_view command) override;

private:
    using Lock = std::unique_lock<std::mutex>;

    // The checks of a write on record `ptr` (0: a new record).
    void CheckWrite(RecordPointer ptr, uint64_t nExpectedVersion);
    static void Copy(const Row& from, const ReadOptions& opt, Row& out);
    // Polls `attempt` (called with the store's mutex held) until it succeeds
    // or `wait` has passed.
    template <typename Attempt>
    bool Retry(Wait wait, Attempt attempt);

    std::shared_ptr<TextStore> m_pStore;
    OpenMode m_mode;
    int m_nBatches = 0;
};

}  // namespace TavorenDrv
