/*
 * Owns a file's native descriptor and carries its requests to the engine. A DescriptorReader
 * builds the native records and files keys and memos through AddTavKey and AddTavMemo; Adopt then
 * takes the file record, and ReleaseDescriptor frees them together. RegKey and RegMemo attach
 * program objects to entries that must already exist. In a request InitParams has to come before
 * TavCall: it fills the block and may set m_bTextRefused, which TavCall reads and clears.
 * FileRequestHooks lets the request path call back into StoreRec and RetrieveRec.
 */
#include "files/CFile.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bridge/CLegacyEvaluate.h"
#include "bridge/RequestHooks.h"
#include "bridge/RequestPath.h"
#include "descriptors/DescriptorReader.h"
#include "descriptors/DescriptorRelease.h"
#include "files/CBlob.h"
#include "files/CKey.h"
#include "platform/ErrData.h"
#include "platform/NativeHeap.h"
#include "platform/TextCodec.h"

namespace Tavoren {

namespace {

// The drivers the engine knows by name (docs/drivers.md).
constexpr std::array<std::string_view, 17> kDriverNames = {
    "MEMORY", "SQLITE", "POSTGRESQL", "ASCII",     "BASIC",   "FLATFILE",
    "CSV",    "TSV",    "BINARY",     "INMEMORY",  "DBF",     "ISAM",
    "MDB",    "MYSQL",  "MARIADB",    "SQLSERVER", "FIREBIRD"};

// The file's side of the request path: the thread's engine and the record
// transfers around the call.
class FileRequestHooks final : public RequestHooks {
public:
    explicit FileRequestHooks(CFile& file) : m_file(file) {}
    EngineLink Engine() const override {
        const CLegacyEvaluate& context = CLegacyEvaluate::Evaluator();
        return {context.Entry(), context.GetCB()};
    }
    void StoreRecord() const override { m_file.StoreRec(); }
    void RetrieveRecord() const override { m_file.RetrieveRec(); }

private:
    CFile& m_file;
};

// Allocated on the native heap because ReleaseDescriptor frees it with NativeHeap::Free. The extra
// byte carries the terminating zero.
char* NewNativeText(const std::string& text) {
    auto* p = static_cast<char*>(NativeHeap::Alloc(text.size() + 1));
    std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// A MEMO's text fills its data buffer, cut to the memo's size and padded
// with blanks.
void StoreMemo(const CBlob& memo, const TavMemo& record) {
    std::uint8_t* data = record.pData;
    const std::int32_t size = record.nLength;
    if (data == nullptr || size <= 0) return;
    const auto content = memo.Buffer();
    // The smallest of three limits wins, and a negative Length() counts as 0 instead of turning
    // into a huge unsigned count. With 12 bytes of content, a Length() of 4 and a record size of
    // 10, 4 bytes are copied and 6 blanks follow.
    const std::size_t count =
        std::min({content.size(), static_cast<std::size_t>(std::max(memo.Length(), 0)),
                  static_cast<std::size_t>(size)});
    if (count > 0) std::memcpy(data, content.data(), count);
    std::memset(data + count, ' ', static_cast<std::size_t>(size) - count);
}

// The whole data buffer, trailing blanks included.
void RetrieveMemo(CBlob& memo, const TavMemo& record) {
    const std::uint8_t* data = record.pData;
    const std::int32_t size = record.nLength;
    if (data == nullptr || size <= 0) {
        memo.AssignString(std::span<const std::uint8_t>());
        return;
    }
    memo.AssignString(std::span<const std::uint8_t>(data, static_cast<std::size_t>(size)));
}

// The first entry with number n, in registration order.
template <typename Entries, typename Number>
auto FindEntry(Entries& entries, std::int32_t n, Number number) {
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.*number == n; });
    return it == entries.end() ? nullptr : &*it;
}

}  // namespace

CFile::CFile() { Init(nullptr, nullptr, nullptr); }

CFile::CFile(std::span<const std::uint8_t> blob, const TavString* sName, const TavString* sOwner,
             const TavString* sDriverString) {
    Init(sName, sOwner, sDriverString);
    try {
        std::string sDrvName;
        TavFile* tavFile = DescriptorReader(*this).NewTavFile(blob, sDrvName);
        Adopt(tavFile, sDrvName);
    } catch (...) {
        // The destructor does not run when this constructor throws, so records already filed in
        // the tables are freed here.
        ReleaseDescriptor();
        throw;
    }
}

CFile::~CFile() { ReleaseDescriptor(); }

// Clears the tables without freeing the native records they point to, so it may run only while
// they hold none.
void CFile::Init(const TavString* sName, const TavString* sOwner, const TavString* sDriverString) {
    m_pKeys.clear();
    m_pMemos.clear();
    m_nMode = 0;
    m_sName = sName;
    m_sOwner = sOwner;
    m_sDriverString = sDriverString;
    m_CurKey = nullptr;
}

void CFile::SetupFile(const TavFile* tavFile, const char* driver, std::int32_t fields) {
    // The old descriptor goes before the copy is made, so tavFile and driver must not belong to
    // this same file. The table entries go too, and with them the registered key and memo objects,
    // which have to register again.
    ReleaseDescriptor();
    try {
        std::string sDrvName;
        TavFile* copy = DescriptorReader(*this).NewTavFile(*tavFile, driver, fields, sDrvName);
        Adopt(copy, sDrvName);
    } catch (...) {
        ReleaseDescriptor();
        throw;
    }
}

void CFile::Adopt(TavFile* tavFile, const std::string& sDrvName) {
    // Stored first, so that the callers' catch blocks can free the record if a later step throws.
    m_pTavFile = tavFile;
    std::uint8_t* record = tavFile->pRecord;
    m_pBuffer.emplace(record);
    m_sDrvName = NewNativeText(sDrvName);
}

// Everything the descriptor gave the file goes: the engine keeps no
// reference to a descriptor outside a request.
void CFile::ReleaseDescriptor() noexcept {
    // Frees the native records only; the CKey and CBlob objects in the entries are just forgotten.
    // This also runs with nothing adopted, as when a default-constructed file is destroyed, so
    // ReleaseTavFile and NativeHeap::Free must accept null.
    for (const TavKeyEntry& entry : m_pKeys) ReleaseTavKey(entry.m_pTavKey);
    for (const TavMemoEntry& entry : m_pMemos) ReleaseTavMemo(entry.m_pTavMemo);
    m_pKeys.clear();
    m_pMemos.clear();
    ReleaseTavFile(m_pTavFile);
    m_pTavFile = nullptr;
    m_pBuffer.reset();
    NativeHeap::Free(m_sDrvName);
    m_sDrvName = nullptr;
}

void CFile::AddTavKey(TavKey* key, std::int32_t n) noexcept {
    m_pKeys.push_back({n, key, nullptr});
}

void CFile::AddTavMemo(TavMemo* memo, std::int32_t n) noexcept {
    m_pMemos.push_back({n, memo, nullptr});
}

// Registering a second object under the same number replaces the first.
void CFile::RegKey(CKey* pKey) {
    if (auto* entry = FindEntry(m_pKeys, pKey->GetId(), &TavKeyEntry::m_KeyNum))
        entry->m_pKey = pKey;
}

void CFile::RegMemo(CBlob* pMemo) {
    if (auto* entry = FindEntry(m_pMemos, pMemo->GetId(), &TavMemoEntry::m_MemoNum)) {
        entry->m_pMemo = pMemo;
    }
}

CKey* CFile::GetKey(std::int32_t n) const {
    const auto* entry = FindEntry(m_pKeys, n, &TavKeyEntry::m_KeyNum);
    return entry == nullptr ? nullptr : entry->m_pKey;
}

TavKey* CFile::GetTavKey(const CKey* pKey) const {
    if (pKey == nullptr) return nullptr;
    const auto* entry = FindEntry(m_pKeys, pKey->GetId(), &TavKeyEntry::m_KeyNum);
    return entry == nullptr ? nullptr : entry->m_pTavKey;
}

CBlob* CFile::GetMemo(std::int32_t n) const {
    const auto* entry = FindEntry(m_pMemos, n, &TavMemoEntry::m_MemoNum);
    return entry == nullptr ? nullptr : entry->m_pMemo;
}

TavMemo* CFile::GetTavMemo(std::int32_t n) const {
    const auto* entry = FindEntry(m_pMemos, n, &TavMemoEntry::m_MemoNum);
    return entry == nullptr ? nullptr : entry->m_pTavMemo;
}

bool CFile::IsBinary(std::int32_t n) const {
    const TavMemo* memo = GetTavMemo(n);
    return memo != nullptr && (memo->nFlags & TAV_MEMO_BINARY) != 0;
}

bool CFile::IsBlob(std::int32_t n) const {
    const TavMemo* memo = GetTavMemo(n);
    return memo != nullptr && (memo->nFlags & TAV_MEMO_BLOB) != 0;
}

std::int32_t CFile::GetMemoSize(std::int32_t n) const {
    const TavMemo* memo = GetTavMemo(n);
    return memo == nullptr ? 0 : memo->nLength;
}

void CFile::InitParams(TavData* p, std::int32_t nOp) {
    // The texts travel in the same block as the main request, so this has to precede the clearing
    // below. For a closed file with a NAME, an OWNER and an empty driver string, Open makes three
    // engine calls if none is refused: two properties, then the open.
    if (m_nMode == 0 && nOp != TAV_OP_CLOSE) {
        SendFileText(p, TAV_PROP_NAME, m_sName);
        SendFileText(p, TAV_PROP_OWNER, m_sOwner);
        SendFileText(p, TAV_PROP_DRIVER_STRING, m_sDriverString);
    }
    LegacySystem::InitParams(p, nOp);
    p->pFile = m_pTavFile;
    p->pDriver = m_sDrvName;
}

// On success its outcome is overwritten by the request that follows.
void CFile::SendFileText(TavData* p, std::int32_t nProp, const TavString* text) {
    if (m_bTextRefused || text == nullptr || text->Length() == 0) return;
    // The base version is called because CFile::InitParams would send the texts again and recurse
    // while m_nMode is 0.
    LegacySystem::InitParams(p, TAV_OP_SET_FILE_PROPERTY);
    p->pFile = m_pTavFile;
    SetStr(p, 1, nProp);
    p->pDriver = m_sDrvName;
    SetStr(p, 2, *text);
    TavCall(p, false);
    // A refusal makes the remaining texts return early and the main request's TavCall skip the
    // engine.
    m_bTextRefused = ErrData::CurrentErrorCode() != 0;
}

void CFile::TavCall(TavData* p, bool bStoreRec) {
    // ErrData is left alone, so the caller sees the refusal's error code. Clearing the flag lets
    // the next request try the texts again.
    if (m_bTextRefused) {
        m_bTextRefused = false;
        return;
    }
    RequestPath::SendFile(p, bStoreRec, FileRequestHooks(*this));
}

void CFile::StoreRec() {
    if (m_pBuffer) __TAV_Store(*m_pBuffer);
    // Entries without a registered object are skipped, and so are BLOBs, whose data buffers stay
    // untouched here.
    for (const TavMemoEntry& entry : m_pMemos) {
        if (entry.m_pMemo != nullptr && !entry.m_pMemo->IsBlob())
            StoreMemo(*entry.m_pMemo, *entry.m_pTavMemo);
    }
}

void CFile::RetrieveRec() {
    if (m_pBuffer) __TAV_Retrieve(*m_pBuffer);
    for (const TavMemoEntry& entry : m_pMemos) {
        if (entry.m_pMemo != nullptr && !entry.m_pMemo->IsBlob())
            RetrieveMemo(*entry.m_pMemo, *entry.m_pTavMemo);
    }
}

void CFile::EmptyMemos() {
    for (const TavMemoEntry& entry : m_pMemos) {
        if (entry.m_pMemo != nullptr) entry.m_pMemo->SetLength(0);
    }
}

bool CFile::IsValidDriverName(std::string_view name) {
    // The engine's rule: blanks and tabs around the name do not count.
    const std::size_t first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    // For two blanks, sqlite and one blank, first is 2 and the last letter is at 7, so 7 - 2 + 1 =
    // 6 characters are kept.
    name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    const std::string upper = TextCodec::ToUpper(name);
    return std::any_of(kDriverNames.begin(), kDriverNames.end(), [&](std::string_view known) {
        return TextCodec::Collate(upper, known) == 0;
    });
}

void CFile::InitRTL() { RequestPath::SendEngineControl(TAV_OP_START); }

void* CFile::ArrayCopy(void* p, std::span<const std::uint8_t> bytes) {
    // memcpy needs valid pointers even for zero bytes, and an empty span may hold null. The caller
    // provides room for bytes.size() at p, not overlapping the source.
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

}  // namespace Tavoren
