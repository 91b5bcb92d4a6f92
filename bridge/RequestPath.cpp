#include "bridge/RequestPath.h"

#include <cstring>
#include <string>

#include "bridge/EngineModule.h"
#include "bridge/LibraryErrors.h"
#include "platform/ErrData.h"
#include "platform/NativeHeap.h"
#include "platform/TextCodec.h"

namespace Tavoren {

namespace {

// Releases the block's expression list on every way out of a request,
// exceptions from the store and retrieve hooks included.
class ExprListRelease {
public:
    explicit ExprListRelease(TavData* p) : m_p(p) {}
    ~ExprListRelease() { RequestPath::ReleaseExprList(m_p); }
    ExprListRelease(const ExprListRelease&) = delete;
    ExprListRelease& operator=(const ExprListRelease&) = delete;

private:
    TavData* m_p;
};

// An error text the engine left in a slot: up to the first zero byte, and
// never beyond the slot's capacity plus its terminator byte.
std::string SlotText(const TavSlot& slot) {
    if (slot.pBuf == nullptr) return {};
    const std::size_t room = slot.nCap > 0 ? static_cast<std::size_t>(slot.nCap) + 1 : 1;
    const void* end = std::memchr(slot.pBuf, 0, room);
    const std::size_t n =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - slot.pBuf) : room;
    return TextCodec::Widen(std::string_view(slot.pBuf, n));
}

std::string FileName(const TavFile& file) {
    if (file.szName == nullptr || file.nNameLen <= 0) return {};
    const void* end = std::memchr(file.szName, 0, static_cast<std::size_t>(file.nNameLen));
    const std::size_t n =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - file.szName)
                       : static_cast<std::size_t>(file.nNameLen);
    return TextCodec::Widen(std::string_view(file.szName, n));
}

// The engine takes records of at most 65536 bytes, so it is not asked. The
// code and texts are the library's own: the block's nParam1 and slots hold
// arguments and leftovers of earlier requests, not an error.
[[gnu::cold, gnu::noinline]] void ReportRecordTooLong(const TavFile& file) {
    const std::string detail = "record length " + std::to_string(file.nRecLen) + ", at most " +
                               std::to_string(LibraryErrors::kMaxRecordLength);
    ErrData::SetFileError(LibraryErrors::kRecordTooLong, LibraryErrors::kRecordTooLongText,
                          FileName(file), detail);
}

// A returned text's length never exceeds the room the slot offered.
std::int32_t ClampToSlot(std::int32_t n, const TavSlot& slot) {
    if (n < 0) return 0;
    return n > slot.nCap ? slot.nCap : n;
}

// Out of line, so that the texts it builds cost the successful requests
// nothing.
[[gnu::cold, gnu::noinline]] void RecordFailure(const TavData& p, std::int32_t result) {
    if (result == TAV_RESULT_INTERNAL) {
        ErrData::ClearError();
        ErrData::SetError(LibraryErrors::kInternalError, LibraryErrors::kInternalErrorText);
        return;
    }
    ErrData::SetFileError(p.nParam1, SlotText(p.aSlot[0]), SlotText(p.aSlot[1]),
                          SlotText(p.aSlot[2]));
}

void CallEngine(TavData* p, const RequestHooks& hooks) {
    const EngineLink link = hooks.Engine();
    RequestPath::MapResult(p, link.entry(p, link.cb), hooks);
}

}  // namespace

void RequestPath::MapResult(TavData* p, std::int32_t result, const RequestHooks& hooks) {
    if (result != TAV_RESULT_OK) {
        RecordFailure(*p, result);
        return;
    }
    ErrData::ClearError();
    switch (p->nResultKind) {
        case TAV_KIND_RECORD:
            hooks.RetrieveRecord();
            break;
        case TAV_KIND_TEXT_SLOT1:
            p->aSlot[0].nLen = ClampToSlot(p->nResult, p->aSlot[0]);
            break;
        case TAV_KIND_TEXT_SLOT2:
            p->aSlot[1].nLen = ClampToSlot(p->nResult, p->aSlot[1]);
            break;
        default:
            break;
    }
}

void RequestPath::Send(TavData* p, const RequestHooks& hooks) {
    ExprListRelease release(p);
    CallEngine(p, hooks);
}

void RequestPath::SendFile(TavData* p, bool bStoreRec, const RequestHooks& hooks) {
    ExprListRelease release(p);
    if (bStoreRec) hooks.StoreRecord();
    const TavFile* file = p->pFile;
    if (file != nullptr) {
        if (file->nRecLen > LibraryErrors::kMaxRecordLength) {
            ReportRecordTooLong(*file);
            return;
        }
        if (p->nOp == TAV_OP_CLEAR_RECORD && file->hDrvFile == 0) {
            MapResult(p, TAV_RESULT_OK, hooks);
            return;
        }
    }
    CallEngine(p, hooks);
}

void RequestPath::SendView(TavData* p, bool bStoreRec, const RequestHooks& hooks) {
    ExprListRelease release(p);
    if (bStoreRec) hooks.StoreRecord();
    CallEngine(p, hooks);
}

void RequestPath::ReleaseExprList(TavData* p) noexcept {
    ExprDesc* node = p->pExprList;
    p->pExprList = nullptr;
    while (node != nullptr) {
        ExprDesc* next = node->pNext;
        NativeHeap::Free(node->pValue);
        NativeHeap::Free(node);
        node = next;
    }
}

void RequestPath::SendEngineControl(std::int32_t nOp) {
    SendEngineControl(nOp, EngineModule::ProcessEntry());
}

void RequestPath::SendEngineControl(std::int32_t nOp, TavRtlCall entry) {
    TavData block;
    std::memset(&block, 0, sizeof block);
    block.nOp = nOp;
    // Start and stop report nothing: the engine's answer is not looked at.
    static_cast<void>(entry(&block, nullptr));
}

}  // namespace Tavoren
