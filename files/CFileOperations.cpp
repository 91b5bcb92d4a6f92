// The file statements: one engine request each.
#include <algorithm>

#include "files/CBlob.h"
#include "files/CFile.h"
#include "platform/ErrData.h"
#include "platform/TextCodec.h"

namespace Tavoren {

// InitParams clears the block, so keys, parameters and slot texts go in after it. A null key, or
// one whose number has no table entry, becomes a null pointer in the block and the request still
// goes ahead.
void CFile::Prepare(TavData& p, std::int32_t nOp, const FileRequestArgs& args) {
    InitParams(&p, nOp);
    p.pTavKey = GetTavKey(args.pKey);
    p.pTavKey2 = GetTavKey(args.pKey2);
    p.nParam1 = args.nParam1;
    p.nParam2 = args.nParam2;
}

// Fills a fresh block, sends it and hands it back so that nResult or a slot can be read. Success
// is not in the return value: callers look at ErrData, before another request replaces the
// outcome.
TavData CFile::Request(std::int32_t nOp, bool bStoreRec, const FileRequestArgs& args) {
    TavData p;
    Prepare(p, nOp, args);
    TavCall(&p, bStoreRec);
    return p;
}

template <typename Text>
TavData CFile::RequestText(std::int32_t nOp, bool bStoreRec, const Text& slot1,
                           const FileRequestArgs& args) {
    TavData p;
    Prepare(p, nOp, args);
    // Set after Prepare, because on a closed file the same block first carries the property
    // requests, which use slots 1 and 2 themselves.
    SetStr(&p, 1, slot1);
    TavCall(&p, bStoreRec);
    return p;
}

// A failed request leaves the slot as the engine or an earlier request left
// it, so its contents are no answer.
std::string CFile::SlotText(const TavData& p, int slot) {
    // SlotBytes does the failure check and limits the length, so a failed request converts an
    // empty string here.
    const TavString bytes = SlotBytes(p, slot);
    return TextCodec::Widen(bytes.Data(), static_cast<std::size_t>(bytes.Length()));
}

TavString CFile::SlotBytes(const TavData& p, int slot) {
    TavString result;
    if (ErrData::CurrentErrorCode() != 0) return result;
    // Slots are numbered from 1, the array from 0.
    const TavSlot& s = p.aSlot[slot - 1];
    const std::int32_t length = s.nLen;
    const std::int32_t capacity = s.nCap;
    // std::clamp needs an upper bound no lower than 0, hence the inner max. A length of 300 with a
    // capacity of 256 gives 256, and a length of -1 gives 0.
    const std::int32_t n = std::clamp(length, 0, std::max(capacity, 0));
    if (s.pBuf != nullptr && n > 0) {
        result.AssignString(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(s.pBuf), static_cast<std::size_t>(n)));
    }
    return result;
}

// The true argument asks for the program's fields and MEMO texts to be copied into the native
// buffers before the call, because the engine reads the record there.
void CFile::Add() { Request(TAV_OP_ADD, true); }
void CFile::Add(std::int32_t Length) { Request(TAV_OP_ADD_LENGTH, true, {.nParam1 = Length}); }
void CFile::Append() { Request(TAV_OP_APPEND, true); }
void CFile::Append(std::int32_t Length) {
    Request(TAV_OP_APPEND_LENGTH, true, {.nParam1 = Length});
}
void CFile::Bind() { Request(TAV_OP_BIND_FILE, false); }
// The number alone does not show a failure; ErrData does. After a refused NAME, OWNER or driver
// string the engine never got this request.
std::int32_t CFile::Bof() { return Request(TAV_OP_BOF, false).nResult; }

void CFile::Buffer(std::int32_t aBufSize, std::int32_t, std::int32_t nAhead, std::int32_t) {
    Request(TAV_OP_BUFFER, false, {.nParam1 = aBufSize, .nParam2 = nAhead});
}

void CFile::Build() { Request(TAV_OP_BUILD, false); }
void CFile::Build(CKey* pKey) { Request(TAV_OP_BUILD_KEY, false, {.pKey = pKey}); }

void CFile::Build(CKey* pKey, std::string_view sComponents) {
    RequestText(TAV_OP_BUILD_KEY_COMPONENTS, false, sComponents, {.pKey = pKey});
}

// Two texts need two slots, so the steps of RequestText are written out here with the filter in
// slot 2.
void CFile::Build(CKey* pKey, std::string_view sComponents, std::string_view sFilter) {
    TavData p;
    Prepare(p, TAV_OP_BUILD_KEY_COMPONENTS_FILTER, {.pKey = pKey});
    SetStr(&p, 1, sComponents);
    SetStr(&p, 2, sFilter);
    TavCall(&p, false);
}

std::int32_t CFile::Bytes() { return Request(TAV_OP_BYTES, false).nResult; }

void CFile::Clear() {
    Request(TAV_OP_CLEAR, false);
    EmptyMemos();
}

void CFile::ClearRec() {
    StoreRec();
    Request(TAV_OP_CLEAR_RECORD, false);
}

void CFile::Close() {
    TavData p;
    LegacySystem::InitParams(&p, TAV_OP_CLOSE);
    p.pFile = m_pTavFile;
    p.pDriver = m_sDrvName;
    TavCall(&p, false);
    // The file counts as closed even after a failure, so the next request sends the file texts
    // again.
    m_nMode = 0;
    EmptyMemos();
}

void CFile::Copy(std::string_view sNewFile) { RequestText(TAV_OP_COPY, false, sNewFile); }

void CFile::Create() { Request(TAV_OP_CREATE, false); }
void CFile::Delete() { Request(TAV_OP_DELETE, false); }
std::int32_t CFile::Duplicate() { return Request(TAV_OP_DUPLICATE, true).nResult; }
std::int32_t CFile::Duplicate(CKey* pKey) {
    return Request(TAV_OP_DUPLICATE_KEY, true, {.pKey = pKey}).nResult;
}
void CFile::Empty() { Request(TAV_OP_EMPTY, false); }
std::int32_t CFile::Eof() { return Request(TAV_OP_EOF, false).nResult; }
void CFile::Flush() { Request(TAV_OP_FLUSH, false); }
void CFile::FreeState(std::int32_t nSavedState) {
    Request(TAV_OP_FREESTATE, false, {.nParam1 = nSavedState});
}
// A read also stores the record first: that is how key values set in the program's fields reach
// the engine.
void CFile::Get(CKey* pKey) { Request(TAV_OP_GET_KEY, true, {.pKey = pKey}); }
void CFile::Get(std::int32_t nPtr) { Request(TAV_OP_GET_POINTER, true, {.nParam1 = nPtr}); }
void CFile::Get(CKey* pKey, std::int32_t nPtr) {
    Request(TAV_OP_GET_KEY_POINTER, true, {.pKey = pKey, .nParam1 = nPtr});
}

void CFile::Get(std::int32_t nPtr, std::int32_t nLen) {
    Request(TAV_OP_GET_POINTER_LENGTH, true, {.nParam1 = nPtr, .nParam2 = nLen});
}

std::string CFile::GetNulls() { return SlotText(Request(TAV_OP_GETNULLS, false), 1); }

// The handle comes back in nResult and returns to the engine in nParam1 of RestoreState or
// FreeState.
std::int32_t CFile::GetState(bool bSaveBlob) {
    return Request(TAV_OP_GETSTATE, false, {.nParam1 = bSaveBlob ? 1 : 0}).nResult;
}

void CFile::Hold() { Request(TAV_OP_HOLD, false); }
void CFile::Hold(std::int32_t nSeconds) {
    Request(TAV_OP_HOLD_SECONDS, false, {.nParam1 = nSeconds});
}
void CFile::Lock(std::int32_t nSeconds) { Request(TAV_OP_LOCK, false, {.nParam1 = nSeconds}); }
// The answer is read from slot 2, whereas GetNulls reads slot 1.
std::string CFile::Name() { return SlotText(Request(TAV_OP_NAME, false), 2); }
void CFile::Next() { Request(TAV_OP_NEXT, true); }
void CFile::NoMemo() { Request(TAV_OP_NOMEMO, false); }
bool CFile::Null(std::int32_t nFld) {
    return Request(TAV_OP_NULL, false, {.nParam1 = nFld}).nResult != 0;
}
void CFile::SetNull(std::int32_t nFld) { Request(TAV_OP_SETNULL, false, {.nParam1 = nFld}); }
void CFile::SetNoNull(std::int32_t nFld) { Request(TAV_OP_SETNONULL, false, {.nParam1 = nFld}); }

// m_nMode still has its old value while the request is built, so a first open sends the file
// texts. After Open(2) succeeds m_nMode is 2 and later requests skip them; a failed reopen keeps
// the earlier mode.
void CFile::OpenAs(std::int32_t nOp, std::int32_t nMode) {
    EmptyMemos();
    Request(nOp, false, {.nParam1 = nMode});
    if (ErrData::CurrentErrorCode() == 0) m_nMode = nMode;
}

void CFile::Open(std::int32_t nMode) { OpenAs(TAV_OP_OPEN, nMode); }
void CFile::Share(std::int32_t nMode) { OpenAs(TAV_OP_SHARE, nMode); }
void CFile::Pack() { Request(TAV_OP_PACK, false); }
std::int32_t CFile::Pointer() { return Request(TAV_OP_POINTER, false).nResult; }
std::int32_t CFile::Pointer(CKey* pKey) {
    return Request(TAV_OP_POINTER_KEY, true, {.pKey = pKey}).nResult;
}
// The position stays raw bytes and does not pass through TextCodec, so it can be handed back to
// Reset or Reget.
TavString CFile::Position() { return SlotBytes(Request(TAV_OP_POSITION, false), 1); }
TavString CFile::Position(CKey* pKey) {
    return SlotBytes(Request(TAV_OP_POSITION_KEY, false, {.pKey = pKey}), 1);
}
void CFile::Previous() { Request(TAV_OP_PREVIOUS, true); }
void CFile::Put() { Request(TAV_OP_PUT, true); }
void CFile::Put(std::int32_t nPtr) { Request(TAV_OP_PUT_POINTER, true, {.nParam1 = nPtr}); }

void CFile::Put(std::int32_t nPtr, std::int32_t nLen) {
    Request(TAV_OP_PUT_POINTER_LENGTH, true, {.nParam1 = nPtr, .nParam2 = nLen});
}

std::int32_t CFile::Records() { return Request(TAV_OP_RECORDS, false).nResult; }
std::int32_t CFile::Records(CKey* pKey) {
    return Request(TAV_OP_RECORDS_KEY, true, {.pKey = pKey}).nResult;
}

void CFile::Reget(const TavString& sPosition) { RequestText(TAV_OP_REGET, false, sPosition); }

// Unlike the form without a key, this one stores the record before the call, as Reset with a key
// does.
void CFile::Reget(CKey* pKey, const TavString& sPosition) {
    RequestText(TAV_OP_REGET_KEY, true, sPosition, {.pKey = pKey});
}

void CFile::Release() { Request(TAV_OP_RELEASE, false); }
void CFile::Remove() { Request(TAV_OP_REMOVE, false); }

void CFile::Rename(std::string_view sNewFile) { RequestText(TAV_OP_RENAME, false, sNewFile); }

void CFile::Reset(const TavString& sPosition) { RequestText(TAV_OP_RESET, false, sPosition); }

void CFile::Reset(CKey* pKey, const TavString& sPosition) {
    RequestText(TAV_OP_RESET_KEY, true, sPosition, {.pKey = pKey});
}

void CFile::RestoreState(std::int32_t nSavedState, bool bRestore) {
    Request(TAV_OP_RESTORESTATE, false, {.nParam1 = nSavedState, .nParam2 = bRestore ? 1 : 0});
}

// The message goes out in slot 1 and the reply is read from slot 2.
std::string CFile::Send(std::string_view sMessage) {
    return SlotText(RequestText(TAV_OP_SEND, false, sMessage), 2);
}

void CFile::Set() { Request(TAV_OP_SET, true); }
void CFile::Set(CKey* pKey) { Request(TAV_OP_SET_KEY, true, {.pKey = pKey}); }
void CFile::Set(std::int32_t nPtr) { Request(TAV_OP_SET_POINTER, true, {.nParam1 = nPtr}); }
// Has the same parameters as Set(CKey*) and differs in the operation code alone, so mixing the two
// up still compiles.
void CFile::SetKey(CKey* pKey) { Request(TAV_OP_SETKEY, true, {.pKey = pKey}); }
void CFile::Set(CKey* pKey, CKey* pKey2) {
    Request(TAV_OP_SET_KEY_KEY, true, {.pKey = pKey, .pKey2 = pKey2});
}
void CFile::Set(CKey* pKey, std::int32_t nPtr) {
    Request(TAV_OP_SET_KEY_POINTER, true, {.pKey = pKey, .nParam1 = nPtr});
}

// The first key travels in pTavKey, the second in pTavKey2 and the pointer in nParam1. Both keys
// have one type, so the compiler does not notice a swap.
void CFile::Set(CKey* pKey, CKey* pKey2, std::int32_t nPtr) {
    Request(TAV_OP_SET_KEY_KEY_POINTER, true, {.pKey = pKey, .pKey2 = pKey2, .nParam1 = nPtr});
}

void CFile::SetNulls(std::string_view sNullValue) {
    RequestText(TAV_OP_SETNULLS, false, sNullValue);
}

// No record is stored first, unlike Next and Previous.
void CFile::Skip(std::int32_t nCount) { Request(TAV_OP_SKIP, false, {.nParam1 = nCount}); }
void CFile::Stream() { Request(TAV_OP_STREAM, false); }
void CFile::Unlock() { Request(TAV_OP_UNLOCK, false); }
void CFile::Watch() { Request(TAV_OP_WATCH, false); }

}  // namespace Tavoren
