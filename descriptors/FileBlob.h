// A file-descriptor blob, checked against its length and read into a tree
// of plain values. Parse throws std::invalid_argument, naming the fault and
// its offset, for any blob whose offsets, sizes, counts, texts or nesting
// would lead a reader outside the blob or into nonsense; a blob it accepts
// can be turned into native records without further checks. Texts are views
// into the blob's bytes, so the blob must outlive the parsed tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Tavoren {

class FileBlob {
public:
    struct Field {
        std::size_t nOffset = 0;     // of the field record in the blob
        int32_t nType = 0;           // stored code: native code, -1 for a date-time pair
        std::string_view sLabel;     // prefixed label; empty when absent
        std::string_view sName;      // empty when absent
        std::string_view sPicture;   // STRING kinds only; empty when absent
        int32_t nLength = 0;         // DECIMAL and STRING kinds, date-time pair
        int32_t nPrecision = 0;      // DECIMAL kinds
        std::vector<int32_t> dims;   // outermost first
        std::vector<Field> members;  // groups only
    };

    struct Key {
        std::size_t nOffset = 0;
        std::string_view sName;   // empty when absent
        std::string_view sLabel;  // empty when absent
        int32_t nFlags = 0;
        std::vector<int32_t> comps;
    };

    struct Memo {
        std::size_t nOffset = 0;
        std::string_view sName;
        std::string_view sLabel;
        uint8_t nFlags = 0;
        int32_t nLength = 0;
    };

    static FileBlob Parse(std::span<const uint8_t> blob);

    std::string_view sDriver;  // empty when the blob names no driver
    std::optional<std::string_view> sName;
    std::optional<std::string_view> sDriverString;
    std::optional<std::string_view> sOwner;
    Field record;  // the root group
    std::vector<Key> keys;
    std::vector<Memo> memos;
    uint8_t nAttr = 0;
};

}  // namespace Tavoren
