// File, key and blob properties. Nearly all live in the engine and travel as
// texts; the record, key and memo objects and a MEMO's contents are the
// file's own.
#include <algorithm>
#include <charconv>

#include "files/CBlob.h"
#include "files/CFile.h"
#include "files/CKey.h"
#include "platform/TextCodec.h"

namespace Tavoren {

namespace {

// A missing object is no value at all, not a null object of some class.
template <typename T>
Value ObjectValue(T* object) {
    return object == nullptr ? Value() : Value(object);
}

// The MEMO's bytes, at most the memo's declared size of them.
std::string MemoText(const CBlob& memo, std::int32_t size) {
    const auto content = memo.Buffer();
    const std::size_t count =
        std::min({content.size(), static_cast<std::size_t>(std::max(memo.Length(), 0)),
                  static_cast<std::size_t>(std::max(size, 0))});
    return TextCodec::Widen(content.data(), count);
}

// The engine keeps the length within the slot's capacity, and the buffer has
// room for one byte beyond it.
void TerminateSlot2(TavData& p) {
    const TavSlot& slot = p.aSlot[1];
    const std::int32_t length = slot.nLen;
    const std::int32_t capacity = slot.nCap;
    if (slot.pBuf == nullptr) return;
    slot.pBuf[std::clamp(length, 0, std::max(capacity, 0))] = '\0';
}

}  // namespace

void CFile::PrepareProperty(TavData& p, std::int32_t nOp, std::int32_t nProp,
                            const FileRequestArgs& args) {
    Prepare(p, nOp, args);
    SetStr(&p, 1, nProp);
}

CBlob* CFile::MemoAtPosition(std::int64_t position) const {
    if (position < 1 || position > static_cast<std::int64_t>(m_pMemos.size())) return nullptr;
    CBlob* memo = m_pMemos[static_cast<std::size_t>(position - 1)].m_pMemo;
    return memo != nullptr && !memo->IsBlob() ? memo : nullptr;
}

// The answer is a label, a colon and the memo's number.
Value CFile::MemoNamedBy(const std::string& answer) const {
    const std::size_t colon = answer.find(':');
    if (colon == std::string::npos) return {};
    const char* first = answer.data() + colon + 1;
    const char* last = answer.data() + answer.size();
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last) return {};
    return ObjectValue(GetMemo(number));
}

Value CFile::GetProperty(std::int32_t nProp, std::int32_t nIndex) {
    if (nProp == TAV_PROP_RECORD) return ObjectValue(__TAV_GetRecord());
    if (nProp == TAV_PROP_MEMO_CONTENTS && nIndex < 0) {
        const std::int64_t position = -static_cast<std::int64_t>(nIndex);
        if (const CBlob* memo = MemoAtPosition(position)) {
            return Value(MemoText(
                *memo, m_pMemos[static_cast<std::size_t>(position - 1)].m_pTavMemo->nLength));
        }
    }
    TavData p;
    PrepareProperty(p, TAV_OP_GET_FILE_PROPERTY, nProp, {.nParam1 = nIndex});
    TavCall(&p, false);
    TerminateSlot2(p);
    if (nProp == TAV_PROP_KEY_OBJECT) return ObjectValue(GetKey(nIndex));
    std::string answer = SlotText(p, 2);
    if (nProp == TAV_PROP_MEMO_OBJECT) return MemoNamedBy(answer);
    return Value(std::move(answer));
}

void CFile::SetProperty(std::int32_t nProp, std::int32_t nIndex, const Value& o) {
    if (!o.IsText()) return;
    if (nProp == TAV_PROP_MEMO_CONTENTS && nIndex < 0) {
        if (CBlob* memo = MemoAtPosition(-static_cast<std::int64_t>(nIndex))) {
            memo->AssignString(std::string_view(o.Text()));
            return;
        }
    }
    TavData p;
    PrepareProperty(p, TAV_OP_SET_FILE_PROPERTY, nProp, {.nParam1 = nIndex});
    SetStr(&p, 2, o.Text());
    TavCall(&p, false);
}

std::string CFile::GetKeyProperty(const CKey* pKey, std::int32_t nProp, std::int32_t nIndex) {
    TavData p;
    PrepareProperty(p, TAV_OP_GET_KEY_PROPERTY, nProp, {.pKey = pKey, .nParam1 = nIndex});
    TavCall(&p, false);
    return SlotText(p, 2);
}

void CFile::SetKeyProperty(const CKey* pKey, std::int32_t nProp, std::int32_t nIndex,
                           const Value& o) {
    if (!o.IsText()) return;
    TavData p;
    PrepareProperty(p, TAV_OP_SET_KEY_PROPERTY, nProp, {.pKey = pKey, .nParam1 = nIndex});
    SetStr(&p, 2, o.Text());
    TavCall(&p, false);
}

std::string CFile::GetBlobProperty(std::int32_t nBlob, std::int32_t nProp, std::int32_t nIndex) {
    TavData p;
    PrepareProperty(p, TAV_OP_GET_BLOB_PROPERTY, nProp, {.nParam1 = nIndex, .nParam2 = nBlob});
    TavCall(&p, false);
    return SlotText(p, 2);
}

void CFile::SetBlobProperty(std::int32_t nBlob, std::int32_t nProp, std::int32_t nIndex,
                            const Value& o) {
    if (!o.IsText()) return;
    TavData p;
    PrepareProperty(p, TAV_OP_SET_BLOB_PROPERTY, nProp, {.nParam1 = nIndex, .nParam2 = nBlob});
    SetStr(&p, 2, o.Text());
    TavCall(&p, false);
}

}  // namespace Tavoren
