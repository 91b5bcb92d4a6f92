// A MEMO or BLOB of a file, to the program a string value bound to its file.
// The memo descriptor's BLOB flag decides the kind:
// - a MEMO keeps its content in the object; the file copies it into and out
//   of the memo's native buffer around record transfers;
// - a BLOB's content stays in the data file: the slice operations and the
//   whole-contents property go to the engine, one request each.
// The object registers itself with its file on construction and must outlive
// every use of it through the file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "bridge/TavWire.h"
#include "platform/TavString.h"
#include "platform/Value.h"

namespace Tavoren {

class CFile;

class CBlob : public TavString {
public:
    // iNum counts from 1 over the file's MEMOs and BLOBs in declaration order.
    // Without such a memo the object has size 0, behaves as a MEMO and is not
    // registered.
    CBlob(std::int32_t iNum, CFile& oFile);
    CBlob(const CBlob&) = delete;
    CBlob& operator=(const CBlob&) = delete;
    ~CBlob() override = default;

    std::int32_t GetId() const { return m_iNum; }
    CFile& GetFile() const { return m_oFile; }
    bool IsBlob() const { return m_bBlob; }
    std::int32_t Size() const { return m_iSize; }

    // These hide the string's own slice operations: on a BLOB they read and
    // write the data file; on a MEMO they are the string's.
    TavString GetSlice(std::int32_t iIndexBegin, std::int32_t iIndexEnd);
    // A new string, not a view onto the content.
    TavString GetReferenceToSlice(std::int32_t iIndexBegin, std::int32_t iIndexEnd) {
        return GetSlice(iIndexBegin, iIndexEnd);
    }
    void ReplaceSlice(std::int32_t iIndexBegin, std::int32_t iIndexEnd,
                      std::span<const std::uint8_t> arrBytes);
    void ReplaceSlice(std::int32_t iIndexBegin, std::int32_t iIndexEnd,
                      std::string_view strNewValue);

    // 31894 is the blob's whole contents (a binary TavString); every other
    // number is a blob property of the engine (a text).
    Value GetProp(std::int32_t nProp, std::int32_t nIndex);
    // Only a plain text is taken; any other value is ignored.
    void SetProp(std::int32_t nProp, std::int32_t nIndex, const Value& sVal);

    // The language's blob[prop, index] forms; the index is 0 when omitted.
    Value Item(std::int32_t nProp, std::int32_t nIndex = 0) { return GetProp(nProp, nIndex); }
    void SetItem(std::int32_t nProp, std::int32_t nIndex, const Value& v) {
        SetProp(nProp, nIndex, v);
    }
    void SetItem(std::int32_t nProp, const Value& v) { SetProp(nProp, 0, v); }

protected:
    CFile& m_oFile;
    std::int32_t m_iNum;
    std::int32_t m_iSize;
    bool m_bBlob;

private:
    // Reads up to `count` bytes from `begin` into a new binary string.
    TavString ReadBytes(std::int32_t begin, std::int32_t end, std::int32_t count);
    void WriteBytes(std::int32_t begin, std::int32_t end, std::span<const std::uint8_t> bytes);
    void WriteContents(std::string_view text);
    std::int32_t ContentsSize();
};

}  // namespace Tavoren
