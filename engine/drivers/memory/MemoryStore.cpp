/*
 * Stores, reads and removes rows in slots and keeps the indexes in step with them; the slots are
 * the source from which the indexes can be rebuilt. A write goes through Put: Reserve makes room,
 * the old entries leave the indexes while the slot still holds the old image, then the new image
 * is written and indexed. Entries are encoded in one shared buffer, so even const lookups need the
 * caller's lock. Put does not test for duplicates; CheckUnique has to run before it. Version 0
 * marks an empty slot, so versions start at 1.
 */
#include "engine/drivers/memory/MemoryStore.h"

#include <algorithm>
#include <cstring>

#include "engine/catalog/KeyEncoder.h"
#include "engine/core/EngineError.h"

namespace TavorenDrv {

namespace {

// A full chunk of slots: one huge page.
constexpr size_t kChunkBytes = ZeroedBlock::kHugePage;
// A table's first slots come in small steps, so that small tables stay small.
constexpr size_t kFirstSlots = 64;

// Memos that are all empty count as none, so they alone never cost a row an Extras block; Read
// supplies empty ones again.
bool AnyMemo(const std::vector<std::vector<uint8_t>>& memos) {
    return std::any_of(memos.begin(), memos.end(), [](const auto& m) { return !m.empty(); });
}

}  // namespace

// Ordered entries are 4 bytes wider than the key, for the record pointer: a 10-byte key gives
// 14-byte entries, while the exact table is keyed by the 10 bytes alone.
MemoryStore::Index::Index(const KeyDef& key, size_t keyWidth)
    : def(key), nKeyWidth(keyWidth), entries(keyWidth + 4) {
    // Only the index's own copy loses the filter, so what is encoded and left out here does not
    // depend on the filter of whoever asked first.
    def.sFilter.clear();
    if (def.IsUnique()) {
        exact.emplace(keyWidth);
    }
}

// With a record length of 13 the image takes 16 bytes and the stride is 24, which gives 87381
// slots per chunk. A record larger than a chunk still gets one slot.
MemoryStore::MemoryStore(const Catalog& catalog)
    : m_catalog(catalog),
      m_sLayout(catalog.LayoutSignature()),
      m_nRecLen(static_cast<size_t>(std::max(catalog.RecordLength(), 0))),
      m_nStride(kHeader + (m_nRecLen + kHeader - 1) / kHeader * kHeader),
      m_nChunkSlots(static_cast<uint32_t>(std::max<size_t>(kChunkBytes / m_nStride, 1))) {}

std::shared_ptr<MemoryStore> MemoryStore::Clone() const {
    auto copy = std::make_shared<MemoryStore>(m_catalog);
    // Indexes are made while the copy is empty, in their original order; each Put below then fills
    // them. Put also gives the copied rows new versions.
    for (const Index* index : m_aMade) {
        copy->IndexFor(index->def);
    }
    Row row;
    for (RecordPointer p = 1; p <= m_nMax; ++p) {
        if (Has(p)) {
            Read(p, true, row);
            copy->Put(row);
        }
    }
    // Covers removed rows at the end, so that the copy hands out the same next pointer as the
    // original.
    copy->Reserve(m_nMax);
    copy->m_nMax = m_nMax;
    return copy;
}

// ---- rows ------------------------------------------------------------------

void MemoryStore::Reserve(RecordPointer max) {
    const size_t need = static_cast<size_t>(max);
    // A full chunk takes a whole huge page; a partial one just its slots.
    const auto block = [this](size_t slots) {
        return ZeroedBlock(slots == m_nChunkSlots ? std::max(kChunkBytes, slots * m_nStride)
                                                  : slots * m_nStride);
    };
    // Each pass enlarges the last chunk or adds one, until enough slots exist. At stride 24, a
    // need of 100000 on an empty table first gives a chunk of 87381 slots, then one of 12619.
    for (;;) {
        const size_t full = m_aChunks.empty() ? 0 : (m_aChunks.size() - 1) * m_nChunkSlots;
        const size_t last =
            m_aChunks.empty()
                ? 0
                : std::min<size_t>(m_aChunks.back().Bytes() / m_nStride, m_nChunkSlots);
        if (full + last >= need) {
            return;
        }
        if (!m_aChunks.empty() && last < m_nChunkSlots) {
            // The last chunk grows until it is full size.
            const size_t slots = std::min<size_t>(m_nChunkSlots, std::max(need - full, 2 * last));
            ZeroedBlock grown = block(slots);
            std::memcpy(grown.Data(), m_aChunks.back().Data(), last * m_nStride);
            m_aChunks.back() = std::move(grown);
            continue;
        }
        const size_t slots =
            std::min<size_t>(m_nChunkSlots, std::max(need - full - last, kFirstSlots));
        m_aChunks.push_back(block(slots));
    }
}

const MemoryStore::Extras* MemoryStore::ExtrasOf(RecordPointer ptr) const {
    const auto i = static_cast<size_t>(ptr) - 1;
    // The array may be shorter than the highest pointer, or empty, so an index past its end means
    // no extras.
    return i < m_aExtras.size() ? m_aExtras[i].get() : nullptr;
}

void MemoryStore::Read(RecordPointer ptr, bool memos, Row& out) const {
    const uint8_t* slot = SlotOf(ptr);
    out.nPointer = ptr;
    std::memcpy(&out.nVersion, slot, sizeof out.nVersion);
    out.aRecord.resize(m_nRecLen);
    std::memcpy(out.aRecord.data(), slot + kHeader, m_nRecLen);
    const Extras* extras = ExtrasOf(ptr);
    if (extras != nullptr) {
        out.aNulls.assign(extras->aNulls.begin(), extras->aNulls.end());
    } else {
        out.aNulls.clear();
    }
    out.bMemosLoaded = memos;
    if (!memos) {
        out.aMemos.clear();
        return;
    }
    if (extras != nullptr && !extras->aMemos.empty()) {
        out.aMemos.resize(extras->aMemos.size());
        for (size_t i = 0; i < extras->aMemos.size(); ++i) {
            out.aMemos[i].assign(extras->aMemos[i].begin(), extras->aMemos[i].end());
        }
        return;
    }
    // Without stored memos the row still gets one empty memo for each the layout has; clearing
    // removes what a reused buffer held.
    out.aMemos.resize(m_catalog.Memos().size());
    for (auto& m : out.aMemos) {
        m.clear();
    }
}

void MemoryStore::Prefetch(RecordPointer ptr) const {
#if defined(__GNUC__)
    if (ptr >= 1 && ptr <= m_nMax) {
        const uint8_t* slot = SlotOf(ptr);
        __builtin_prefetch(slot);
        // The last byte is asked for too, because a slot may reach into another cache line.
        __builtin_prefetch(slot + m_nStride - 1);
    }
#else
    static_cast<void>(ptr);
#endif
}

// The result stays valid only until the next call. The pointer goes on after the resize, so it
// always fills the last 4 bytes, where OrderedIndex reads it.
void MemoryStore::Encode(const Index& index, const uint8_t* record, RecordPointer ptr) const {
    m_sEntry.clear();
    KeyEncoder::Append(m_catalog, index.def, record, m_sEntry);
    // Padding or cutting keeps the fixed width even for a key whose fields
    // the layout does not describe.
    m_sEntry.resize(index.nKeyWidth, '\0');
    if (ptr != 0) {
        KeyEncoder::AppendPointer(ptr, m_sEntry);
    }
}

bool MemoryStore::Duplicates(const Row& row, const Index& index, RecordPointer self) const {
    if (!index.exact || KeyEncoder::IsExcluded(m_catalog, index.def, row.aRecord.data())) {
        return false;
    }
    // Pointer 0 leaves the bare key, and comparing with self lets a replaced row keep its own key.
    Encode(index, row.aRecord.data(), 0);
    const RecordPointer found =
        index.exact->Find(reinterpret_cast<const uint8_t*>(m_sEntry.data()));
    return found != 0 && found != self;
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

// The exact table reads just the key bytes at the front of the entry. Assign replaces an earlier
// owner of the key.
void MemoryStore::AddEntries(Index& index, RecordPointer ptr, const uint8_t* record) {
    if (KeyEncoder::IsExcluded(m_catalog, index.def, record)) {
        return;
    }
    Encode(index, record, ptr);
    const auto* entry = reinterpret_cast<const uint8_t*>(m_sEntry.data());
    if (index.exact) {
        index.exact->Assign(entry, ptr);
    }
    index.entries.Insert(entry);
}

// Needs the image the entries were made from; a changed image would encode to other bytes and
// leave the old entries behind.
void MemoryStore::RemoveEntries(Index& index, RecordPointer ptr, const uint8_t* record) {
    if (KeyEncoder::IsExcluded(m_catalog, index.def, record)) {
        return;
    }
    Encode(index, record, ptr);
    const auto* entry = reinterpret_cast<const uint8_t*>(m_sEntry.data());
    if (index.exact) {
        index.exact->EraseIf(entry, ptr);
    }
    index.entries.Erase(entry);
}

void MemoryStore::Restore(Row& row) {
    const uint64_t version = row.nVersion;
    Put(row);
    row.nVersion = version;
    // The version is part of no index entry, so it can be overwritten after Put without touching
    // the indexes.
    std::memcpy(SlotOf(row.nPointer), &version, sizeof version);
}

// A change either happens whole or not at all: what may run out of memory
// (the slot room, the memo and null-map block, the copy of the slot) is
// made first; the index entries, whose changes may need memory too, are put
// back from the slots when one fails.
RecordPointer MemoryStore::Put(Row& row, bool bKeepMemos) {
    if (row.nPointer == 0) {
        row.nPointer = m_nMax + 1;
    }
    const RecordPointer ptr = row.nPointer;
    if (ptr > m_nMax) {
        Reserve(ptr);
        m_nMax = ptr;
    }
    // Taken after Reserve, which may have moved the last chunk.
    uint8_t* slot = SlotOf(ptr);
    const bool replacing = Has(ptr);
    const auto i = static_cast<size_t>(ptr) - 1;
    const bool keep = bKeepMemos && replacing;
    const Extras* old = i < m_aExtras.size() ? m_aExtras[i].get() : nullptr;
    const bool memos = keep ? old && AnyMemo(old->aMemos) : AnyMemo(row.aMemos);
    std::unique_ptr<Extras> extras;
    if (memos || !row.aNulls.empty()) {
        extras = std::make_unique<Extras>();
        if (!keep) {
            extras->aMemos = row.aMemos;
        }
        extras->aNulls = row.aNulls;
    }
    // Done before anything changes, since it may need memory; afterwards a row with extras is sure
    // to have its place in the array.
    if (extras && m_aExtras.size() < static_cast<size_t>(m_nMax)) {
        m_aExtras.resize(static_cast<size_t>(m_nMax));
    }
    // For a new pointer this copy is all zeros, so putting it back leaves the slot empty again.
    m_aSlotCopy.assign(slot, slot + m_nStride);

    const bool hadExtras = i < m_aExtras.size();
    std::unique_ptr<Extras> kept = hadExtras ? std::move(m_aExtras[i]) : nullptr;
    try {
        if (replacing) {
            for (auto& [sig, index] : m_indexes) {
                RemoveEntries(index, ptr, slot + kHeader);
            }
        }
        row.nVersion = ++m_nVersion;
        std::memcpy(slot, &row.nVersion, sizeof row.nVersion);
        const size_t n = std::min(m_nRecLen, row.aRecord.size());
        if (n > 0) {
            std::memcpy(slot + kHeader, row.aRecord.data(), n);
        }
        // A short record is filled up with zeros, so no bytes of the old row remain: 10 bytes
        // given for a length of 13 leave 3 to clear. A longer one is cut.
        std::memset(slot + kHeader + n, 0, m_nRecLen - n);
        for (auto& [sig, index] : m_indexes) {
            AddEntries(index, ptr, slot + kHeader);
        }
    } catch (...) {
        // The slot has to be put back first, because the rebuild reads its entries from it.
        std::memcpy(slot, m_aSlotCopy.data(), m_nStride);
        if (hadExtras) m_aExtras[i] = std::move(kept);
        RebuildIndexes();
        throw;
    }
    // Kept memos are moved only now, when nothing can fail any more; until then the old block
    // stays whole for the way back.
    if (extras && keep && kept) {
        extras->aMemos = std::move(kept->aMemos);
    }
    if (i < m_aExtras.size()) m_aExtras[i] = std::move(extras);
    if (!replacing) {
        ++m_nLive;
    }
    ++m_nGeneration;
    return ptr;
}

void MemoryStore::Remove(RecordPointer ptr) {
    if (!Has(ptr)) {
        return;
    }
    uint8_t* slot = SlotOf(ptr);
    try {
        for (auto& [sig, index] : m_indexes) {
            RemoveEntries(index, ptr, slot + kHeader);
        }
    } catch (...) {
        // The slot still holds the record: its entries come back from it.
        RebuildIndexes();
        throw;
    }
    // Zeroing the version makes the slot empty. The highest pointer stays as it is, so a removed
    // row's pointer is not handed out as a new one.
    std::memset(slot, 0, m_nStride);
    const auto i = static_cast<size_t>(ptr) - 1;
    if (i < m_aExtras.size()) {
        m_aExtras[i].reset();
    }
    --m_nLive;
    ++m_nGeneration;
}

void MemoryStore::RebuildIndexes() {
    // Bumped before the first index is emptied, so cursors notice the change even if the refill
    // throws.
    ++m_nGeneration;
    for (auto& [sig, index] : m_indexes) {
        index.entries.Clear();
        if (index.exact) {
            index.exact->Clear();
        }
        for (RecordPointer ptr = 1; ptr <= m_nMax; ++ptr) {
            if (Has(ptr)) {
                AddEntries(index, ptr, SlotOf(ptr) + kHeader);
            }
        }
    }
}

// Index definitions stay, and so do the addresses in m_aMade. The version counter runs on, so a
// new row under a reused pointer gets a higher version than the counter gave before.
void MemoryStore::Clear() {
    m_aChunks.clear();
    m_aExtras.clear();
    m_nMax = 0;
    m_nLive = 0;
    for (auto& [sig, index] : m_indexes) {
        index.entries.Clear();
        if (index.exact) {
            index.exact->Clear();
        }
    }
    ++m_nGeneration;
}

// ---- indexes -------------------------------------------------------------------

MemoryStore::Index& MemoryStore::IndexFor(const KeyDef& key) {
    std::string sig = key.Signature();
    auto it = m_indexes.find(sig);
    if (it != m_indexes.end()) {
        return it->second;
    }
    // Map nodes do not move, so this reference and the address kept in m_aMade outlast later
    // insertions.
    Index& made =
        m_indexes.try_emplace(std::move(sig), key, KeyEncoder::Width(m_catalog, key)).first->second;
    // Rows go in by ascending pointer; where rows share a unique key, the exact table ends up with
    // the highest one.
    for (RecordPointer p = 1; p <= m_nMax; ++p) {
        if (Has(p)) {
            AddEntries(made, p, RecordOf(p));
        }
    }
    ++m_nGeneration;
    m_aMade.push_back(&made);
    return made;
}

}  // namespace TavorenDrv
