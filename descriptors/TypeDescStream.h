// Builds the type-descriptor stream of a record from its parsed blob
// description: one entry per field in pre-order, every group entry headed by
// a GroupDesc whose size, entry count and extent are filled in on the way
// back from its members, and four entries for each date-time pair. The
// stream grows as it is written, so a record of any size gets a stream of
// exactly the length it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "descriptors/FileBlob.h"

namespace Tavoren {

class TypeDescStream {
public:
    // Throws std::invalid_argument, naming the field's blob offset, when a
    // size or an overlay does not fit the stream's numbers.
    explicit TypeDescStream(const FileBlob::Field& record);

    const std::vector<uint8_t>& Bytes() const { return m_stream; }
    // The root group's nSize.
    int32_t RecordLength() const { return m_nRecLen; }
    // The bytes one element of an entry of type `code` takes (not a group):
    // `length` for the DECIMAL and STRING kinds, 0 for a type without bytes.
    static int32_t ElementSize(int32_t code, int32_t length);

private:
    // What a group accumulates from its members.
    struct GroupTotals {
        int64_t nSize = 0;
        int32_t nCount = 0;
    };

    void AddGroup(const FileBlob::Field& group, GroupTotals& desc);
    void AddGroupMember(const FileBlob::Field& member, GroupTotals& desc);
    void AddDateTimePair(const FileBlob::Field& member, GroupTotals& desc);
    int64_t AddFieldDesc(const FileBlob::Field& field, int32_t code, std::span<const int32_t> dims,
                         std::string_view suffix, GroupTotals& desc);
    void AddField(const FileBlob::Field& field, int32_t code, std::span<const int32_t> dims,
                  std::string_view suffix, std::optional<int32_t> overlay);
    void AddNumber(int32_t n);
    void AddText(std::string_view text, std::string_view suffix = {});
    void ReserveGroupDesc();
    void StoreGroupDesc(std::size_t at, const GroupTotals& totals, const FileBlob::Field& field);

    std::vector<uint8_t> m_stream;
    int32_t m_nRecLen = 0;
};

}  // namespace Tavoren
