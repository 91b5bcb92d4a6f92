/*
 * Serves one opener's reads, writes, locks and batches on records kept in a store that several
 * openers share. Calls that use the store take its mutex, while CheckWrite and Copy rely on their
 * caller holding it. A read refreshes the store, picks a row and copies it out before the mutex is
 * released. A write passes CheckWrite, goes to the store and then marks the share as changed, so a
 * write that throws marks nothing.
 */
#include "engine/drivers/text/TextTable.h"

#include <chrono>
#include <thread>

#include "engine/core/EngineError.h"

namespace TavorenDrv {

namespace {

constexpr std::chrono::milliseconds kPoll(5);

[[noreturn]] void NoKeys() {
    throw EngineError(ErrorCode::NotSupported, "a text file has no keys: use record order");
}

}  // namespace

TextTable::TextTable(std::shared_ptr<TextStore> store, OpenMode mode)
    : m_pStore(std::move(store)), m_mode(mode) {
    Lock lock(m_pStore->m_mutex);
    m_pStore->Refresh();  // the store may be older than the file
    if (mode.CanWrite() && !m_pStore->Writable()) {
        throw EngineError(ErrorCode::AccessDenied, m_pStore->Path() + " cannot be written");
    }
    if (mode.CanWrite() && !m_pStore->WriteRefusal().empty()) {
        throw EngineError(ErrorCode::DeclarationMismatch,
                          m_pStore->Path() + ": " + m_pStore->WriteRefusal());
    }
    // Admission comes last: when a constructor throws, the destructor does not run, so an entry
    // made before a failing check would stay in the share.
    m_pStore->Share().Admit(this, mode);
}

TextTable::~TextTable() {
    Lock lock(m_pStore->m_mutex);
    try {
        while (m_nBatches > 0) {
            --m_nBatches;
            m_pStore->EndBatch();
        }
    } catch (const EngineError&) {
        // Close cannot report: what the batch could not write is lost with
        // it, as a failed Flush would have said.
    }
    m_pStore->Share().Leave(this);
}

// Tries at least once, even with a wait of 0, and tests the deadline after a failed attempt: with
// 12 ms the attempts fall at about 0, 5, 10 and 15 ms. The inner block frees the mutex before the
// sleep; otherwise no other opener could release what is being waited for.
template <typename Attempt>
bool TextTable::Retry(Wait wait, Attempt attempt) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        {
            Lock lock(m_pStore->m_mutex);
            if (attempt()) {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

void TextTable::Copy(const Row& from, const ReadOptions& opt, Row& out) {
    out.nPointer = from.nPointer;
    out.nVersion = from.nVersion;
    out.aRecord = from.aRecord;
    out.aNulls = from.aNulls;
    out.bMemosLoaded = opt.bMemos;
    if (opt.bMemos) {
        out.aMemos = from.aMemos;
    } else {
        // Keeps one empty entry for each memo, so the number of memos stays right while their
        // contents are left out.
        out.aMemos.assign(from.aMemos.size(), {});
    }
}

bool TextTable::Fetch(const KeyDef* key, Direction dir, const Anchor& anchor,
                      const ReadOptions& opt, Row& out) {
    if (key != nullptr) {
        NoKeys();
    }
    Lock lock(m_pStore->m_mutex);
    m_pStore->Refresh();
    const std::vector<Row>& rows = m_pStore->Rows();
    const bool fwd = dir == Direction::Forward;
    size_t i = 0;  // one past the row to deliver going backward
    // LowerBound gives the first row at or after a pointer, so adding 1 steps past an exact match.
    // With pointers 10, 20 and 30, AtKey 20 backward gives i = 2 and delivers 20; After 20
    // backward gives i = 1 and delivers 10; After 20 forward gives i = 2 and delivers 30. AtKey
    // with pointer 0 going backward starts from the end.
    switch (anchor.eKind) {
        case Anchor::Kind::Edge:
            i = fwd ? 0 : rows.size();
            break;
        case Anchor::Kind::AtKey:
            i = fwd ? m_pStore->LowerBound(anchor.nPointer)
                    : (anchor.nPointer == 0 ? rows.size()
                                            : m_pStore->LowerBound(anchor.nPointer + 1));
            break;
        case Anchor::Kind::After:
            i = fwd ? m_pStore->LowerBound(anchor.nPointer + 1)
                    : m_pStore->LowerBound(anchor.nPointer);
            break;
    }
    if (fwd ? i >= rows.size() : i == 0) {
        // Past the last readable record stands the unreadable one, if any.
        m_pStore->CheckReadable();
        return false;
    }
    if (!fwd && anchor.eKind == Anchor::Kind::Edge) {
        m_pStore->CheckReadable();  // the file's last record is not among the rows
    }
    Copy(rows[fwd ? i : i - 1], opt, out);
    return true;
}

bool TextTable::GetByKey(const KeyDef&, const uint8_t*, const ReadOptions&, Row&) { NoKeys(); }

bool TextTable::GetByPointer(RecordPointer ptr, const ReadOptions& opt, Row& out) {
    Lock lock(m_pStore->m_mutex);
    m_pStore->Refresh();
    const Row* row = m_pStore->Find(ptr);
    if (row == nullptr) {
        return false;
    }
    Copy(*row, opt, out);
    return true;
}

int64_t TextTable::Count(const KeyDef* key) {
    if (key != nullptr) {
        NoKeys();
    }
    Lock lock(m_pStore->m_mutex);
    m_pStore->Refresh();
    // A file with an unreadable record throws here instead of answering a count that stops short
    // of it.
    m_pStore->CheckReadable();
    return static_cast<int64_t>(m_pStore->Rows().size());
}

bool TextTable::WouldDuplicate(const Row&, const KeyDef*, RecordPointer) { NoKeys(); }

void TextTable::BuildIndex(const KeyDef&) { NoKeys(); }

void TextTable::CheckWrite(RecordPointer ptr, uint64_t nExpectedVersion) {
    if (!m_mode.CanWrite()) {
        throw EngineError(ErrorCode::AccessDenied, "the file is open for reading only");
    }
    TableShare& share = m_pStore->Share();
    if (share.LockedByOther(this)) {
        throw EngineError(ErrorCode::FileLocked, m_pStore->Path());
    }
    // Pointer 0, passed by Insert and EraseAll, ends the checks after the mode and the file lock.
    if (ptr == 0) {
        return;
    }
    if (share.HeldByOther(ptr, this)) {
        throw EngineError(ErrorCode::RecordHeld, "record " + std::to_string(ptr));
    }
    // Refreshing first lets a change made by another program show before versions are compared.
    // Expected version 0 skips the comparison. If the caller read version 7 and the row is now at
    // 9, or gone, the answer is RecordChanged; a missing row is RecordNotFound when no version was
    // expected.
    m_pStore->Refresh();
    const Row* stored = m_pStore->Find(ptr);
    if (nExpectedVersion != 0 && (stored == nullptr || stored->nVersion != nExpectedVersion)) {
        throw EngineError(ErrorCode::RecordChanged, "record " + std::to_string(ptr));
    }
    if (stored == nullptr) {
        throw EngineError(ErrorCode::RecordNotFound, "record " + std::to_string(ptr));
    }
}

void TextTable::Insert(Row& row) {
    Lock lock(m_pStore->m_mutex);
    CheckWrite(0, 0);
    m_pStore->Append(row);
    m_pStore->Share().Changed();
}

void TextTable::Update(Row& row, uint64_t nExpectedVersion, bool bKeepMemos,
                       const Row* /*pBefore*/) {
    Lock lock(m_pStore->m_mutex);
    CheckWrite(row.nPointer, nExpectedVersion);
    // Replace stores the given row over the old record, so memos the caller did not load are first
    // taken from the stored row.
    if (bKeepMemos) {
        row.aMemos = m_pStore->Find(row.nPointer)->aMemos;
        row.bMemosLoaded = true;
    }
    // The caller's row takes the new version, which can then serve as the expected version of its
    // next Update.
    row.nVersion = m_pStore->Replace(row);
    m_pStore->Share().Changed();
}

void TextTable::Erase(RecordPointer ptr, uint64_t nExpectedVersion) {
    Lock lock(m_pStore->m_mutex);
    if (!m_pStore->CanDelete()) {
        throw EngineError(ErrorCode::NotSupported,
                          "records of this file cannot be deleted: its lines have fixed places");
    }
    CheckWrite(ptr, nExpectedVersion);
    m_pStore->Erase(ptr);
    m_pStore->Share().Forget(ptr);
    m_pStore->Share().Changed();
}

void TextTable::EraseAll() {
    Lock lock(m_pStore->m_mutex);
    CheckWrite(0, 0);
    m_pStore->EraseAll();
    m_pStore->Share().ForgetAll();
    m_pStore->Share().Changed();
}

bool TextTable::LockRecord(RecordPointer ptr, Wait wait) {
    return Retry(wait, [&] { return m_pStore->Share().TryHold(ptr, this); });
}

void TextTable::UnlockRecord(RecordPointer ptr) {
    Lock lock(m_pStore->m_mutex);
    m_pStore->Share().Release(ptr, this);
}

void TextTable::UnlockRecords() {
    Lock lock(m_pStore->m_mutex);
    m_pStore->Share().ReleaseAll(this);
}

bool TextTable::LockTable(Wait wait) {
    return Retry(wait, [&] { return m_pStore->Share().TryLock(this); });
}

void TextTable::UnlockTable() {
    Lock lock(m_pStore->m_mutex);
    m_pStore->Share().Unlock(this);
}

void TextTable::BeginTransaction(Wait) {
    throw EngineError(ErrorCode::NotSupported,
                      "a text file takes no part in a transaction: use Stream and Flush");
}

void TextTable::CommitTransaction() { BeginTransaction(Wait(0)); }

void TextTable::RollbackTransaction() { BeginTransaction(Wait(0)); }

void TextTable::BeginBatch() {
    Lock lock(m_pStore->m_mutex);
    m_pStore->BeginBatch();
    ++m_nBatches;
}

void TextTable::EndBatch() {
    Lock lock(m_pStore->m_mutex);
    // The store is shared, so an unmatched call has to stop here: passed on, it could end a batch
    // another opener began.
    if (m_nBatches == 0) {
        return;
    }
    // Lowered before the call, so that the destructor does not repeat an EndBatch that threw.
    --m_nBatches;
    m_pStore->EndBatch();
}

std::string TextTable::Send(std::string_view command) {
    throw EngineError(ErrorCode::InvalidOption, std::string(command));
}

}  // namespace TavorenDrv
