#include "files/CBlob.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "bridge/CLegacyEvaluate.h"
#include "bridge/RequestHooks.h"
#include "bridge/RequestPath.h"
#include "files/CFile.h"
#include "platform/NativeHeap.h"
#include "platform/TextCodec.h"

namespace Tavoren {

namespace {

// A native block that lives for one blob request.
struct NativeBlockFree {
    void operator()(std::uint8_t* p) const noexcept { NativeHeap::Free(p); }
};
using NativeBlock = std::unique_ptr<std::uint8_t, NativeBlockFree>;

// Slot 1 carries the request's own buffer. Its capacity is the byte count,
// and the buffer has the one byte more that every slot buffer has, so an
// engine that leaves an error text there stays inside it.
NativeBlock AttachBlock(TavData& p, std::int32_t count) {
    const std::int32_t size = std::max(count, 0);
    NativeBlock block(
        static_cast<std::uint8_t*>(NativeHeap::AllocZeroed(static_cast<std::size_t>(size) + 1)));
    p.aSlot[0].nLen = size;
    p.aSlot[0].nCap = size;
    p.aSlot[0].pBuf = reinterpret_cast<char*>(block.get());
    return block;
}

// Blob requests bypass the request path: the record is neither stored nor
// retrieved and the expression list is left alone. A failure is still
// recorded the way the request path records it, so the program can see it;
// a success leaves the error state as it was.
std::int32_t SendBlobRequest(TavData& p) {
    const CLegacyEvaluate& context = CLegacyEvaluate::Evaluator();
    const std::int32_t result = context.Entry()(&p, context.GetCB());
    if (result != TAV_RESULT_OK) {
        RequestPath::MapResult(&p, result,
                               FixedEngineHooks(EngineLink{context.Entry(), context.GetCB()}));
    }
    return result;
}

// The bytes the engine delivered, never more than it was offered room for.
std::size_t Delivered(const TavData& p, std::int32_t room) {
    const std::int32_t delivered = p.aSlot[0].nLen;
    return static_cast<std::size_t>(std::clamp(delivered, 0, std::max(room, 0)));
}

}  // namespace

CBlob::CBlob(std::int32_t iNum, CFile& oFile)
    : TavString(0, oFile.IsBinary(iNum) || oFile.IsBlob(iNum)),
      m_oFile(oFile),
      m_iNum(iNum),
      m_iSize(oFile.GetMemoSize(iNum)),
      m_bBlob(oFile.IsBlob(iNum)) {
    m_oFile.RegMemo(this);
}

TavString CBlob::ReadBytes(std::int32_t begin, std::int32_t end, std::int32_t count) {
    TavString result(0, true);
    TavData p;
    m_oFile.InitParams(&p, TAV_OP_BLOB_READ);
    p.nParam1 = m_iNum;
    p.nParam2 = begin;
    p.aSlot[1].nLen = end;
    const NativeBlock buffer = AttachBlock(p, count);
    if (SendBlobRequest(p) == TAV_RESULT_OK) {
        const std::size_t delivered = Delivered(p, count);
        if (delivered > 0) {
            result.ReplaceSlice(0, static_cast<std::int32_t>(delivered),
                                std::span<const std::uint8_t>(buffer.get(), delivered));
        }
    }
    return result;
}

void CBlob::WriteBytes(std::int32_t begin, std::int32_t end, std::span<const std::uint8_t> bytes) {
    TavData p;
    m_oFile.InitParams(&p, TAV_OP_BLOB_WRITE);
    p.nParam1 = m_iNum;
    p.nParam2 = begin;
    p.aSlot[1].nLen = end;
    const NativeBlock buffer = AttachBlock(p, static_cast<std::int32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    SendBlobRequest(p);
}

TavString CBlob::GetSlice(std::int32_t iIndexBegin, std::int32_t iIndexEnd) {
    if (!m_bBlob) return TavString::GetSlice(iIndexBegin, iIndexEnd);
    const std::int64_t count = static_cast<std::int64_t>(iIndexEnd) - iIndexBegin;
    if (count < 0 || count > std::numeric_limits<std::int32_t>::max()) return TavString(0, true);
    return ReadBytes(iIndexBegin, iIndexEnd, static_cast<std::int32_t>(count));
}

// The object keeps the slice it wrote; the engine gets at most the bytes the
// caller gave, even when the string's slice step made the object longer.
void CBlob::ReplaceSlice(std::int32_t iIndexBegin, std::int32_t iIndexEnd,
                         std::span<const std::uint8_t> arrBytes) {
    if (!m_bBlob) {
        TavString::ReplaceSlice(iIndexBegin, iIndexEnd, arrBytes);
        return;
    }
    if (iIndexBegin >= iIndexEnd) return;
    SetLength(0);
    TavString::ReplaceSlice(0, iIndexEnd - iIndexBegin, arrBytes);
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(Length(), 0)), arrBytes.size());
    WriteBytes(iIndexBegin, iIndexEnd, arrBytes.first(count));
}

void CBlob::ReplaceSlice(std::int32_t iIndexBegin, std::int32_t iIndexEnd,
                         std::string_view strNewValue) {
    if (!m_bBlob) {
        TavString::ReplaceSlice(iIndexBegin, iIndexEnd, strNewValue);
        return;
    }
    if (iIndexBegin >= iIndexEnd) return;
    SetLength(0);
    TavString::ReplaceSlice(0, iIndexEnd - iIndexBegin, strNewValue);
    const auto content = Buffer();
    WriteBytes(
        iIndexBegin, iIndexEnd,
        content.first(std::min(static_cast<std::size_t>(std::max(Length(), 0)), content.size())));
}

// The size request's result is not looked at: the size word is read as the
// engine left it.
std::int32_t CBlob::ContentsSize() {
    TavData p;
    m_oFile.InitParams(&p, TAV_OP_BLOB_SIZE);
    p.nParam1 = m_iNum;
    SendBlobRequest(p);
    return p.nResult;
}

// Begin stays 0 and the end word keeps what the block's initialisation put
// there: the engine takes the text as the blob's whole new content.
void CBlob::WriteContents(std::string_view text) {
    TavData p;
    m_oFile.InitParams(&p, TAV_OP_BLOB_WRITE);
    p.nParam1 = m_iNum;
    const NativeBlock buffer =
        AttachBlock(p, static_cast<std::int32_t>(TextCodec::NarrowLength(text)));
    TextCodec::NarrowInto(text, buffer.get());
    SendBlobRequest(p);
}

Value CBlob::GetProp(std::int32_t nProp, std::int32_t nIndex) {
    if (nProp != TAV_PROP_BLOB_CONTENTS)
        return Value(m_oFile.GetBlobProperty(m_iNum, nProp, nIndex));
    const std::int32_t size = ContentsSize();
    if (size <= 0) return Value(TavString(0, true));
    return Value(ReadBytes(0, size, size));
}

void CBlob::SetProp(std::int32_t nProp, std::int32_t nIndex, const Value& sVal) {
    if (!sVal.IsText()) return;
    if (nProp == TAV_PROP_BLOB_CONTENTS) {
        WriteContents(sVal.Text());
        return;
    }
    m_oFile.SetBlobProperty(m_iNum, nProp, nIndex, sVal);
}

}  // namespace Tavoren
