// The object of one KEY or INDEX of a file. Keyed file operations take it
// and send the key's native record, which the file finds by the key number.
// The key registers itself with its file on construction and must outlive
// every use of it through the file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Value.h"

namespace Tavoren {

class CFile;

class CKey {
public:
    // iNum counts from 1 in the file's declaration order.
    CKey(std::int32_t iNum, CFile& oFile);
    virtual ~CKey() = default;
    CKey(const CKey&) = delete;
    CKey& operator=(const CKey&) = delete;

    std::int32_t GetId() const { return m_iNum; }
    CFile& GetFile() const { return m_oFile; }

    // Key properties live in the engine; the answer is a text.
    Value GetProp(std::int32_t nProp, std::int32_t nIndex);
    // Only a plain text is sent; any other value is ignored.
    void SetProp(std::int32_t nProp, std::int32_t nIndex, const Value& sVal);
    Value GetFileProp(std::int32_t nProp, std::int32_t nIndex);

    // The language's key[prop, index] forms; the index is 0 when omitted.
    Value Item(std::int32_t nProp, std::int32_t nIndex = 0) { return GetProp(nProp, nIndex); }
    void SetItem(std::int32_t nProp, std::int32_t nIndex, const Value& v) {
        SetProp(nProp, nIndex, v);
    }
    void SetItem(std::int32_t nProp, const Value& v) { SetProp(nProp, 0, v); }

    // The key as declaration text, for example BYNAME(+CUS:LAST,-CUS:FIRST),DUP,
    // asked from the engine one property at a time.
    std::string GetDescr();

protected:
    std::int32_t m_iNum;
    CFile& m_oFile;

private:
    std::string KeyText(std::int32_t nProp, std::int32_t nIndex);
    bool KeyFlag(std::int32_t nProp, std::int32_t nIndex);
};

}  // namespace Tavoren
