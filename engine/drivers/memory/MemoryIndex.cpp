/*
 * Provides two in-memory indexes over fixed-width byte keys. OrderedIndex keeps entries in memcmp
 * order in leaves of packed bytes, with a parallel array of fences that repeat the first entry of
 * each filled leaf; a search picks a leaf by fence and then a slot inside it. ExactIndex is a hash
 * table from key to record pointer whose slots live in a ZeroedBlock, because a zero pointer marks
 * a free slot. Insert and Erase shift slots and leaves, so a Place taken before a change must be
 * looked up again.
 */
#include "engine/drivers/memory/MemoryIndex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace TavorenDrv {

// ---- ZeroedBlock -------------------------------------------------------------

ZeroedBlock::ZeroedBlock(size_t bytes) : m_nBytes(bytes) {
#if !defined(_WIN32)
    if (bytes >= kHugePage) {
        // aligned_alloc wants a size that is a multiple of the alignment, so one byte more than a
        // huge page takes two.
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        m_p = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, rounded));
        if (m_p != nullptr) {
            m_nBytes = rounded;
#if defined(MADV_HUGEPAGE)
            ::madvise(m_p, rounded, MADV_HUGEPAGE);
#endif
            // Clearing comes after the advice because the first write is what makes the kernel
            // supply the pages.
            std::memset(m_p, 0, rounded);
            return;
        }
    }
#endif
    // Also reached when the aligned allocation fails. At least one byte is requested because
    // calloc(0) may return null, which would look like a failure here.
    m_p = static_cast<uint8_t*>(std::calloc(std::max<size_t>(bytes, 1), 1));
    if (m_p == nullptr) {
        throw std::bad_alloc();
    }
}

ZeroedBlock::~ZeroedBlock() { std::free(m_p); }

ZeroedBlock::ZeroedBlock(ZeroedBlock&& other) noexcept
    : m_p(std::exchange(other.m_p, nullptr)), m_nBytes(std::exchange(other.m_nBytes, 0)) {}

ZeroedBlock& ZeroedBlock::operator=(ZeroedBlock&& other) noexcept {
    if (this != &other) {
        std::free(m_p);
        m_p = std::exchange(other.m_p, nullptr);
        m_nBytes = std::exchange(other.m_nBytes, 0);
    }
    return *this;
}

namespace {

// A leaf of about this many bytes: big enough that a walk rarely leaves it,
// small enough that an insert moves little.
constexpr size_t kLeafBytes = 4096;
// Keeps wide entries from making tiny leaves: a width of 20 gives 4096 / 20 = 204 entries, a width
// of 512 would give 8 and gets 16.
constexpr size_t kMinLeafEntries = 16;

}  // namespace

// ---- OrderedIndex ----------------------------------------------------------

OrderedIndex::OrderedIndex(size_t width)
    : m_nWidth(width), m_nLeafCapacity(std::max(kMinLeafEntries, kLeafBytes / width)) {
    Clear();
}

// One empty leaf always remains, so searches have a leaf to look in. Its fence is a placeholder,
// as LeafFor starts at leaf 1.
void OrderedIndex::Clear() {
    m_aLeaves.assign(1, {});
    m_aFences.assign(m_nWidth, 0);
    m_nSize = 0;
}

// `length` may not exceed the entry width. A shorter probe that matches sorts before the entries
// it is a prefix of, so LowerBound and UpperBound then give the same place, the first entry with
// that prefix. A length of 0 leads to the first entry of the index.
int OrderedIndex::Compare(const uint8_t* entry, const uint8_t* probe, size_t length) const {
    const int c = length == 0 ? 0 : std::memcmp(entry, probe, length);
    if (c != 0) {
        return c;
    }
    return length < m_nWidth ? 1 : 0;
}

size_t OrderedIndex::LeafFor(const uint8_t* probe, size_t length, bool orEqual) const {
    // The last leaf from 1 on whose fence passes; leaf 0 takes what none does.
    size_t lo = 1;
    // With fences 10 and 20 on leaves 1 and 2, a probe of 20 gives leaf 2 with orEqual and leaf 1
    // without. In the second case SlotIn runs off the end of leaf 1, and Normalize moves on to
    // leaf 2, slot 0.
    size_t hi = m_aLeaves.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = Compare(Fence(mid), probe, length);
        if (c < 0 || (orEqual && c == 0)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo - 1;
}

// Binary search for the first entry not below the probe, or with `upper` the first above it. The
// result equals the leaf's size when there is none.
size_t OrderedIndex::SlotIn(size_t leaf, const uint8_t* probe, size_t length, bool upper) const {
    const uint8_t* base = m_aLeaves[leaf].data();
    size_t lo = 0;
    size_t hi = LeafSize(leaf);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = Compare(base + mid * m_nWidth, probe, length);
        if (c < 0 || (upper && c == 0)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// Turns a slot past the end of a leaf into the start of the next filled one, or into a default
// Place when nothing follows.
OrderedIndex::Place OrderedIndex::Normalize(size_t leaf, size_t slot) const {
    while (leaf < m_aLeaves.size() && slot >= LeafSize(leaf)) {
        ++leaf;
        slot = 0;
    }
    return leaf < m_aLeaves.size() ? Place{leaf, slot} : Place{};
}

OrderedIndex::Place OrderedIndex::LowerBound(const uint8_t* probe, size_t length) const {
    const size_t leaf = LeafFor(probe, length, false);
    return Normalize(leaf, SlotIn(leaf, probe, length, false));
}

OrderedIndex::Place OrderedIndex::UpperBound(const uint8_t* probe, size_t length) const {
    const size_t leaf = LeafFor(probe, length, true);
    return Normalize(leaf, SlotIn(leaf, probe, length, true));
}

OrderedIndex::Place OrderedIndex::First() const { return Normalize(0, 0); }

OrderedIndex::Place OrderedIndex::Last() const {
    if (m_nSize == 0) {
        return {};
    }
    // With entries present the last leaf is not empty, because MergeSmall joins or removes a leaf
    // that runs out; otherwise the subtraction would wrap.
    const size_t leaf = m_aLeaves.size() - 1;
    return {leaf, LeafSize(leaf) - 1};
}

// Forward works from any slot. Backward goes straight to the last entry of the previous leaf, so
// it expects a place at slot 0.
void OrderedIndex::StepAcross(Place& place, Direction dir) const {
    if (place.AtEnd()) {
        return;
    }
    if (dir == Direction::Forward) {
        place = Normalize(place.nLeaf, place.nSlot + 1);
        return;
    }
    // Leaves other than a lone one are never empty.
    if (place.nLeaf == 0) {
        place = {};
        return;
    }
    --place.nLeaf;
    place.nSlot = LeafSize(place.nLeaf) - 1;
}

// Looks no further than the neighbouring leaf; a longer distance gives a default Place even if
// entries exist there. With leaves of 10, slot 7 and 5 forward is slot 2 of the next leaf, and
// slot 2 and 5 back is slot 7 of the previous one.
OrderedIndex::Place OrderedIndex::Ahead(Place place, Direction dir, size_t distance) const {
    if (place.AtEnd()) {
        return {};
    }
    if (dir == Direction::Forward) {
        size_t slot = place.nSlot + distance;
        const size_t here = LeafSize(place.nLeaf);
        if (slot < here) {
            return {place.nLeaf, slot};
        }
        slot -= here;
        const size_t next = place.nLeaf + 1;
        return next < m_aLeaves.size() && slot < LeafSize(next) ? Place{next, slot} : Place{};
    }
    if (distance <= place.nSlot) {
        return {place.nLeaf, place.nSlot - distance};
    }
    if (place.nLeaf == 0) {
        return {};
    }
    const size_t back = distance - place.nSlot;  // steps into the previous leaf
    const size_t previous = place.nLeaf - 1;
    const size_t size = LeafSize(previous);
    return back <= size ? Place{previous, size - back} : Place{};
}

// An empty leaf has no first entry to copy, so its old fence stays until the leaf is filled,
// merged or removed.
void OrderedIndex::SetFence(size_t leaf) {
    if (!m_aLeaves[leaf].empty()) {
        std::memcpy(m_aFences.data() + leaf * m_nWidth, m_aLeaves[leaf].data(), m_nWidth);
    }
}

// An entry already present is ignored, so entries stay unique. `entry` must not point into this
// index, as the vector moves its bytes while inserting.
void OrderedIndex::Insert(const uint8_t* entry) {
    // orEqual sends an entry that equals a fence to the leaf it heads; without it the duplicate
    // test would look in the leaf before.
    const size_t leaf = LeafFor(entry, m_nWidth, true);
    const size_t slot = SlotIn(leaf, entry, m_nWidth, false);
    std::vector<uint8_t>& bytes = m_aLeaves[leaf];
    const size_t at = slot * m_nWidth;
    if (at < bytes.size() && std::memcmp(bytes.data() + at, entry, m_nWidth) == 0) {
        return;
    }
    if (bytes.capacity() == 0) {
        bytes.reserve(m_nLeafCapacity * m_nWidth);
    }
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), entry, entry + m_nWidth);
    ++m_nSize;
    if (slot == 0) {
        SetFence(leaf);
    }
    if (LeafSize(leaf) > m_nLeafCapacity) {
        Split(leaf);
    }
}

void OrderedIndex::Split(size_t leaf) {
    std::vector<uint8_t>& bytes = m_aLeaves[leaf];
    // 205 entries split into 102 and 103. The lower half keeps its first entry and so its fence.
    const size_t keep = (LeafSize(leaf) / 2) * m_nWidth;
    std::vector<uint8_t> upper;
    upper.reserve(m_nLeafCapacity * m_nWidth);
    upper.assign(bytes.begin() + static_cast<std::ptrdiff_t>(keep), bytes.end());
    // Shrunk before the new leaf goes in, because that insertion may move the leaves and leave
    // `bytes` dangling.
    bytes.resize(keep);
    m_aLeaves.insert(m_aLeaves.begin() + static_cast<std::ptrdiff_t>(leaf + 1), std::move(upper));
    m_aFences.insert(m_aFences.begin() + static_cast<std::ptrdiff_t>((leaf + 1) * m_nWidth),
                     m_nWidth, 0);
    SetFence(leaf + 1);
}

bool OrderedIndex::Erase(const uint8_t* entry) {
    const size_t leaf = LeafFor(entry, m_nWidth, true);
    const size_t slot = SlotIn(leaf, entry, m_nWidth, false);
    std::vector<uint8_t>& bytes = m_aLeaves[leaf];
    const size_t at = slot * m_nWidth;
    if (at >= bytes.size() || std::memcmp(bytes.data() + at, entry, m_nWidth) != 0) {
        return false;
    }
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + m_nWidth));
    --m_nSize;
    if (slot == 0) {
        SetFence(leaf);
    }
    MergeSmall(leaf);
    return true;
}

// A leaf left with few entries joins a neighbour when both fit in one, so
// that deletions do not leave a long tail of near-empty leaves to walk.
void OrderedIndex::MergeSmall(size_t leaf) {
    // Looks at leaves down to a quarter of capacity and joins them only up to half, so a merged
    // leaf has room before it splits again. For 204 entries those limits are 51 and 102.
    if (m_aLeaves.size() == 1 || LeafSize(leaf) > m_nLeafCapacity / 4) {
        return;
    }
    size_t left = leaf;
    if (leaf + 1 < m_aLeaves.size() && LeafSize(leaf) + LeafSize(leaf + 1) <= m_nLeafCapacity / 2) {
        left = leaf;
    } else if (leaf > 0 && LeafSize(leaf - 1) + LeafSize(leaf) <= m_nLeafCapacity / 2) {
        left = leaf - 1;
    } else if (!m_aLeaves[leaf].empty()) {
        return;
    } else {
        // An empty leaf that cannot merge simply goes.
        m_aLeaves.erase(m_aLeaves.begin() + static_cast<std::ptrdiff_t>(leaf));
        m_aFences.erase(m_aFences.begin() + static_cast<std::ptrdiff_t>(leaf * m_nWidth),
                        m_aFences.begin() + static_cast<std::ptrdiff_t>((leaf + 1) * m_nWidth));
        return;
    }
    std::vector<uint8_t>& into = m_aLeaves[left];
    const std::vector<uint8_t>& from = m_aLeaves[left + 1];
    into.insert(into.end(), from.begin(), from.end());
    m_aLeaves.erase(m_aLeaves.begin() + static_cast<std::ptrdiff_t>(left + 1));
    m_aFences.erase(m_aFences.begin() + static_cast<std::ptrdiff_t>((left + 1) * m_nWidth),
                    m_aFences.begin() + static_cast<std::ptrdiff_t>((left + 2) * m_nWidth));
    // Needed when the left leaf was empty: its first entry has just come from the right one.
    SetFence(left);
}

// ---- ExactIndex --------------------------------------------------------------

namespace {

// The slot count must be a power of two, since m_nMask, one less, replaces a division when picking
// a slot.
constexpr size_t kFirstSlots = 16;

// Folds high bits into low ones, because the mask keeps only the low bits of the hash.
uint64_t Mix(uint64_t h) {
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    return h;
}

}  // namespace

ExactIndex::ExactIndex(size_t keyWidth) : m_nKey(keyWidth), m_nStride(keyWidth + 4) { Clear(); }

void ExactIndex::Clear() {
    m_slots = ZeroedBlock(kFirstSlots * m_nStride);
    m_nMask = kFirstSlots - 1;
    m_nUsed = 0;
}

uint64_t ExactIndex::Hash(const uint8_t* key) const {
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ m_nKey;
    size_t i = 0;
    for (; i + 8 <= m_nKey; i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, key + i, 8);
        h = Mix(h ^ w) * 0x94D049BB133111EBULL;
    }
    // A tail shorter than 8 bytes is padded with zeros: a 12-byte key is hashed as one full word
    // and one of 4 bytes.
    if (i < m_nKey) {
        uint64_t w = 0;
        std::memcpy(&w, key + i, m_nKey - i);
        h = Mix(h ^ w) * 0x94D049BB133111EBULL;
    }
    return Mix(h);
}

RecordPointer ExactIndex::PointerIn(const uint8_t* slot) {
    RecordPointer p = 0;
    std::memcpy(&p, slot, sizeof p);
    return p;
}

// Returns the slot that holds the key, or the free slot where it belongs. It ends because Assign
// keeps at least half of the slots free.
size_t ExactIndex::Probe(const uint8_t* key) const {
    size_t i = static_cast<size_t>(Hash(key)) & m_nMask;
    for (;;) {
        const uint8_t* slot = SlotAt(i);
        if (PointerIn(slot + m_nKey) == 0 || std::memcmp(slot, key, m_nKey) == 0) {
            return i;
        }
        i = (i + 1) & m_nMask;
    }
}

RecordPointer ExactIndex::Find(const uint8_t* key) const {
    return PointerIn(SlotAt(Probe(key)) + m_nKey);
}

// `ptr` must not be 0, which would leave the slot marked free. A key already present gets the new
// pointer.
void ExactIndex::Assign(const uint8_t* key, RecordPointer ptr) {
    // Of 16 slots 8 may be used: the ninth key gives 18 > 16 and doubles the table.
    if ((m_nUsed + 1) * 2 > m_nMask + 1) {
        Grow();
    }
    uint8_t* slot = SlotAt(Probe(key));
    if (PointerIn(slot + m_nKey) == 0) {
        std::memcpy(slot, key, m_nKey);
        ++m_nUsed;
    }
    std::memcpy(slot + m_nKey, &ptr, sizeof ptr);
}

void ExactIndex::Grow() {
    // The larger block is allocated before anything changes, so a failed allocation leaves the
    // table as it was.
    const ZeroedBlock old = std::exchange(m_slots, ZeroedBlock((m_nMask + 1) * 2 * m_nStride));
    const size_t oldBytes = (m_nMask + 1) * m_nStride;
    // Set before the copying because Probe must place the old slots by the new mask.
    m_nMask = (m_nMask + 1) * 2 - 1;
    for (size_t at = 0; at < oldBytes; at += m_nStride) {
        if (PointerIn(old.Data() + at + m_nKey) != 0) {
            std::memcpy(SlotAt(Probe(old.Data() + at)), old.Data() + at, m_nStride);
        }
    }
}

void ExactIndex::EraseIf(const uint8_t* key, RecordPointer ptr) {
    size_t hole = Probe(key);
    // Leaves the key alone when it now belongs to another record. A key that is not there yields
    // 0, which the second test keeps from matching a `ptr` of 0.
    if (PointerIn(SlotAt(hole) + m_nKey) != ptr || ptr == 0) {
        return;
    }
    // Linear probing without tombstones: later slots of the run whose home
    // is not between the hole and themselves move back into it.
    for (size_t j = (hole + 1) & m_nMask;; j = (j + 1) & m_nMask) {
        uint8_t* slot = SlotAt(j);
        if (PointerIn(slot + m_nKey) == 0) {
            break;
        }
        const size_t home = static_cast<size_t>(Hash(slot)) & m_nMask;
        // The second form covers a run that wraps past the last slot. With the hole at 5, an entry
        // in slot 6 with home 5 moves back, one in slot 7 with home 7 stays; left behind the hole,
        // the first could no longer be found.
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!stays) {
            std::memcpy(SlotAt(hole), slot, m_nStride);
            hole = j;
        }
    }
    std::memset(SlotAt(hole), 0, m_nStride);
    --m_nUsed;
}

}  // namespace TavorenDrv
