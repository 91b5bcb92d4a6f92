// The serialized descriptor records of the file- and view-descriptor blobs,
// shared by the writers and the readers. Every record is packed and
// little-endian; offsets are signed bytes from the first byte of the record
// that holds them (from the blob's start for the headers and the tables), 0
// meaning absent. Copy records in and out of a blob with memcpy: they sit at
// any byte offset.
#pragma once

#include <bit>
#include <cstdint>

#include "bridge/TavWire.h"

namespace Tavoren {

static_assert(std::endian::native == std::endian::little,
              "the blob records are copied as host-order integers");

#pragma pack(push, 1)

// Blob header of a file descriptor.
struct RtlFile {
    int32_t nDriverOffset;
    int32_t nNameOffset;
    int32_t nDriverStringOffset;
    int32_t nOwnerOffset;
    // Offset of the record slot, a 32-bit word holding the root RtlGroup's offset.
    int32_t nRecordsOffset;
    int32_t nReserved;
    uint8_t nKeys;
    int32_t nKeysOffset;
    uint8_t nMemos;
    int32_t nMemosOffset;
    uint8_t nAttr;
};

// Fixed part of every field record. nSize spans the whole record: extension,
// texts, dimensions and, for a group, its members.
struct RtlField {
    int32_t nSize;
    int32_t nType;
    int32_t nLabelOffset;
    int32_t nNameOffset;
    int32_t nDims;
    int32_t nDimsOffset;
};

// The two words that follow RtlField for the types that have them:
// DECIMAL kinds (length, precision), STRING kinds (length, picture offset),
// GROUP (member count, first member offset), date-time pair (8, 0).
struct RtlFieldExtension {
    int32_t nWord1;
    int32_t nWord2;
};

struct RtlGroup {
    RtlField field;
    int32_t nFields;
    int32_t nFieldsOffset;
};

struct RtlKey {
    int32_t nNameOffset;
    int32_t nLabelOffset;
    int32_t nFlags;
    uint8_t nComps;
    int32_t nCompsOffset;
};

struct RtlMemo {
    int32_t nNameOffset;
    int32_t nLabelOffset;
    uint8_t nReserved;
    uint8_t nFlags;
    int32_t nLength;
};

// Blob header of a view descriptor.
struct RtlView {
    int32_t nFilterOffset;
    int32_t nOrderOffset;
    int32_t nStructOffset;
    int32_t nStructLen;
    int32_t nComps;
    // nComps bytes: 0 for a file component, 1 for a key component.
    int32_t nCompsOffset;
};

#pragma pack(pop)

static_assert(sizeof(RtlFile) == 35);
static_assert(sizeof(RtlField) == 24);
static_assert(sizeof(RtlFieldExtension) == 8);
static_assert(sizeof(RtlGroup) == 32);
static_assert(sizeof(RtlKey) == 17);
static_assert(sizeof(RtlMemo) == 14);
static_assert(sizeof(RtlView) == 24);

// Stored field type codes whose record carries an RtlFieldExtension.
constexpr bool HasFieldExtension(int32_t nType) {
    switch (nType) {
        case TAV_TYPE_DATE_TIME_PAIR:
        case TAV_TYPE_DECIMAL:
        case TAV_TYPE_PDECIMAL:
        case TAV_TYPE_STRING:
        case TAV_TYPE_CSTRING:
        case TAV_TYPE_PSTRING:
        case TAV_TYPE_GROUP:
        case TAV_TYPE_ASTRING:
            return true;
        default:
            return false;
    }
}

// The limits of the formats that are not given by a field's width.
constexpr int32_t kMaxViewComponents = 1000;
constexpr int kMaxGroupDepth = 255;

}  // namespace Tavoren
