// The two index forms of a MEMORY table. KeyEncoder gives every key of one
// index an encoding of the same width, so entries are plain byte runs of one
// length, kept side by side and compared with memcmp: no heap block, no
// string object and no pointer to follow per entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/driver/Driver.h"

namespace TavorenDrv {

// Zeroed memory for the large arrays of a table (row slots, exact-key
// slots). From a huge page's size on it is made of huge pages where the
// system offers them: reads of a big table land all over it, and with small
// pages nearly every one would also miss the address translation cache.
class ZeroedBlock {
public:
    ZeroedBlock() = default;
    explicit ZeroedBlock(size_t bytes);
    ~ZeroedBlock();
    ZeroedBlock(ZeroedBlock&& other) noexcept;
    ZeroedBlock& operator=(ZeroedBlock&& other) noexcept;
    ZeroedBlock(const ZeroedBlock&) = delete;
    ZeroedBlock& operator=(const ZeroedBlock&) = delete;

    uint8_t* Data() const { return m_p; }
    // At least the bytes asked for.
    size_t Bytes() const { return m_nBytes; }

    static constexpr size_t kHugePage = size_t{2} << 20;

private:
    uint8_t* m_p = nullptr;
    size_t m_nBytes = 0;
};

// The key order of one index. An entry is the key's encoding followed by the
// record pointer (4 bytes, big-endian), so byte order is key order and every
// entry is distinct. Entries lie sorted in leaves of a few kilobytes; the
// first entry of each leaf is also kept in one contiguous array, which a
// search halves before it looks into a single leaf. A walk steps through a
// leaf's bytes in order, so the entries ahead of it, and the pointers of the
// records it will read next, are at hand before they are needed.
class OrderedIndex {
public:
    // A place in the order: the end when nLeaf is kEnd. Any change to the
    // index invalidates every place.
    struct Place {
        size_t nLeaf = kEnd;
        size_t nSlot = 0;
        bool AtEnd() const { return nLeaf == kEnd; }
    };
    static constexpr size_t kEnd = static_cast<size_t>(-1);

    explicit OrderedIndex(size_t width);

    size_t Width() const { return m_nWidth; }
    size_t Size() const { return m_nSize; }

    // Width bytes each. Insert ignores an entry that is already there;
    // Erase answers whether the entry was there.
    void Insert(const uint8_t* entry);
    bool Erase(const uint8_t* entry);
    void Clear();

    // A probe of `length` bytes (at most the width): a shorter probe is a
    // prefix, before every entry that starts with it.
    Place LowerBound(const uint8_t* probe, size_t length) const;  // first entry >= probe
    Place UpperBound(const uint8_t* probe, size_t length) const;  // first entry > probe
    Place First() const;
    Place Last() const;
    // One step forward or back; past either edge the place is the end.
    void Step(Place& place, Direction dir) const {
        if (!place.AtEnd() && dir == Direction::Forward &&
            place.nSlot + 1 < LeafSize(place.nLeaf)) {
            ++place.nSlot;
        } else if (!place.AtEnd() && dir == Direction::Backward && place.nSlot > 0) {
            --place.nSlot;
        } else {
            StepAcross(place, dir);
        }
    }
    // The place `distance` steps ahead without walking past the end of the
    // place's leaf and the next one; the end when that is beyond them. For
    // reading ahead only.
    Place Ahead(Place place, Direction dir, size_t distance) const;

    const uint8_t* Entry(Place place) const {
        return m_aLeaves[place.nLeaf].data() + place.nSlot * m_nWidth;
    }
    RecordPointer PointerAt(Place place) const {
        const uint8_t* p = Entry(place) + m_nWidth - 4;
        return static_cast<RecordPointer>(
            (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
            (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]));
    }

private:
    // An entry holds at least the 4-byte pointer, so the width is never 0.
    size_t LeafSize(size_t leaf) const {
        return m_aLeaves[leaf].size() / m_nWidth;  // NOLINT(clang-analyzer-core.DivideZero)
    }
    const uint8_t* Fence(size_t leaf) const { return m_aFences.data() + leaf * m_nWidth; }
    // The leaf a probe belongs in: the last whose first entry is below the
    // probe (strictly, or also equal when `orEqual`), else the first leaf.
    size_t LeafFor(const uint8_t* probe, size_t length, bool orEqual) const;
    size_t SlotIn(size_t leaf, const uint8_t* probe, size_t length, bool upper) const;
    // A step that leaves the place's leaf.
    void StepAcross(Place& place, Direction dir) const;
    // Moves a place at a leaf's end on to the next leaf's first entry.
    Place Normalize(size_t leaf, size_t slot) const;
    int Compare(const uint8_t* entry, const uint8_t* probe, size_t length) const;
    void SetFence(size_t leaf);
    void Split(size_t leaf);
    void MergeSmall(size_t leaf);

    size_t m_nWidth;
    size_t m_nLeafCapacity;  // entries per leaf before it splits
    size_t m_nSize = 0;
    std::vector<std::vector<uint8_t>> m_aLeaves;  // never empty; only a lone leaf may be empty
    std::vector<uint8_t> m_aFences;               // first entry of each leaf
};

// Unique keys: the key's encoding (without the pointer) to the record
// pointer, in one open-addressing table of fixed-width slots, so that an
// exact Get touches one slot before it touches the record.
class ExactIndex {
public:
    explicit ExactIndex(size_t keyWidth);

    // 0 when the key is not there.
    RecordPointer Find(const uint8_t* key) const;
    // Sets the key's record (replacing the one it had).
    void Assign(const uint8_t* key, RecordPointer ptr);
    // Removes the key when it belongs to `ptr`.
    void EraseIf(const uint8_t* key, RecordPointer ptr);
    void Clear();

private:
    uint64_t Hash(const uint8_t* key) const;
    uint8_t* SlotAt(size_t i) const { return m_slots.Data() + i * m_nStride; }
    static RecordPointer PointerIn(const uint8_t* slot);
    // The slot holding `key`, or the empty slot where it would go.
    size_t Probe(const uint8_t* key) const;
    void Grow();

    size_t m_nKey;
    size_t m_nStride;  // the key's bytes, then the pointer (0: empty slot)
    size_t m_nMask = 0;
    size_t m_nUsed = 0;
    ZeroedBlock m_slots;
};

}  // namespace TavorenDrv
