// Base of every file class the compiler generates for a FILE declaration.
//
// A generated class passes its descriptor blob and its NAME, OWNER and
// driver-string texts to the constructor and implements the three hooks that
// move the record's fields between its typed members and the native record
// buffer the engine reads. Its CKey, CBlob and CMemo members register
// themselves after construction. Every file statement is one engine request;
// a failed request lands in the runtime error state (ErrData) and is never
// thrown.
//
// The NAME, OWNER and driver-string texts are borrowed, not copied: a NAME
// held in a program variable is sent as it stands at each request, so the
// variable must outlive the file object. Any of them may be null.
//
// Properties are numbered; the language's file[prop, index] forms are
// Item(prop, index) to read and SetItem(prop, index, value) to write, with
// the index 0 when omitted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/LegacySystem.h"
#include "bridge/TavWire.h"
#include "descriptors/IDescriptorRegistrar.h"
#include "files/TavFileEnumerator.h"
#include "files/TavKeyEntry.h"
#include "files/TavMemoEntry.h"
#include "platform/TavString.h"
#include "platform/Value.h"
#include "record/CGroupBuffer.h"

namespace Tavoren {

class CBlob;
class CGroup;
class CKey;

// The key and integer arguments of a file request; what is not named is zero.
struct FileRequestArgs {
    const CKey* pKey = nullptr;
    const CKey* pKey2 = nullptr;
    std::int32_t nParam1 = 0;
    std::int32_t nParam2 = 0;
};

class CFile : public LegacySystem, public IDescriptorRegistrar {
public:
    // No descriptor until SetupFile.
    CFile();
    // Builds the native records from the blob. A malformed blob throws
    // std::invalid_argument; whatever was built is released first.
    CFile(std::span<const std::uint8_t> blob, const TavString* sName, const TavString* sOwner,
          const TavString* sDriverString);
    // Sends nothing to the engine: close an open file before letting it go.
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Takes a copy of a descriptor another component made (the record
    // buffer's contents are not copied), in place of any the file had. A
    // source that cannot be copied throws std::invalid_argument and leaves the
    // file without one. `fields` has no effect.
    void SetupFile(const TavFile* tavFile, const char* driver, std::int32_t fields);

    // ---- key and memo tables ----------------------------------------------
    // The descriptor files its records here under their numbers (from 1).
    void AddTavKey(TavKey* key, std::int32_t n) noexcept override;
    void AddTavMemo(TavMemo* memo, std::int32_t n) noexcept override;
    // An object whose number has no entry is not registered.
    void RegKey(CKey* pKey);
    void RegMemo(CBlob* pMemo);
    CKey* GetKey(std::int32_t n) const;
    // By the key object's number, registered or not; null for a null key.
    TavKey* GetTavKey(const CKey* pKey) const;
    CBlob* GetMemo(std::int32_t n) const;
    TavMemo* GetTavMemo(std::int32_t n) const;
    bool IsBinary(std::int32_t n) const;
    bool IsBlob(std::int32_t n) const;
    std::int32_t GetMemoSize(std::int32_t n) const;
    TavFile* GetTavFile() const { return m_pTavFile; }

    // ---- enumeration -------------------------------------------------------
    // The key whose order enumeration walks; null for record order.
    void SetKeyOrder(CKey* key) { m_CurKey = key; }
    TavFileEnumerator GetEnumerator() { return TavFileEnumerator(*this, m_CurKey); }
    TavFileIterator begin() { return TavFileIterator(GetEnumerator()); }
    TavFileSentinel end() { return {}; }

    // ---- requests ----------------------------------------------------------
    // Clears the block for nOp and names this file and its driver in it.
    // While the file is closed (and nOp is not Close) the NAME, OWNER and
    // driver-string texts that are present and not empty are sent first,
    // one property request each.
    void InitParams(TavData* p, std::int32_t nOp);
    // The file request path: store the record when asked, call the engine,
    // record the outcome in ErrData, refresh the record when one was read.
    void TavCall(TavData* p, bool bStoreRec);
    // Program fields and MEMO texts into the native buffers, and back.
    void StoreRec();
    void RetrieveRec();

    // ---- hooks of the generated class ----------------------------------------
    virtual void __TAV_Store(CGroupBuffer& buffer) = 0;
    virtual void __TAV_Retrieve(CGroupBuffer& buffer) = 0;
    virtual CGroup* __TAV_GetRecord() = 0;

    // ---- file statements -----------------------------------------------------
    // Integer results are the engine's nResult; text results are empty after
    // a failed request.
    void Add();
    void Add(std::int32_t Length);
    void Append();
    void Append(std::int32_t Length);
    void Bind();
    std::int32_t Bof();
    // Only the buffer size and the read-ahead count reach the engine.
    void Buffer(std::int32_t aBufSize, std::int32_t nBehind, std::int32_t nAhead,
                std::int32_t nTimeout);
    void Build();
    void Build(CKey* pKey);
    void Build(CKey* pKey, std::string_view sComponents);
    void Build(CKey* pKey, std::string_view sComponents, std::string_view sFilter);
    std::int32_t Bytes();
    // Empties the memo objects afterwards, whatever the outcome.
    void Clear();
    // Stores the record, then clears it; a file the engine has no entry for
    // is cleared without asking the engine.
    void ClearRec();
    // Sends no file texts first; closed and memos emptied afterwards,
    // whatever the outcome.
    void Close();
    void Copy(std::string_view sNewFile);
    void Create();
    void Delete();
    std::int32_t Duplicate();
    std::int32_t Duplicate(CKey* pKey);
    void Empty();
    std::int32_t Eof();
    void Flush();
    void FreeState(std::int32_t nSavedState);
    void Get(CKey* pKey);
    void Get(std::int32_t nPtr);
    void Get(CKey* pKey, std::int32_t nPtr);
    void Get(std::int32_t nPtr, std::int32_t nLen);
    std::string GetNulls();
    // A handle for RestoreState and FreeState.
    std::int32_t GetState(bool bSaveBlob);
    void Hold();
    void Hold(std::int32_t nSeconds);
    void Lock(std::int32_t nSeconds);
    std::string Name();
    void Next();
    void NoMemo();
    bool Null(std::int32_t nFld);
    void SetNull(std::int32_t nFld);
    void SetNoNull(std::int32_t nFld);
    // Memos are emptied first; the mode is kept only when the open succeeds.
    void Open(std::int32_t nMode);
    void Share(std::int32_t nMode);
    void Pack();
    std::int32_t Pointer();
    std::int32_t Pointer(CKey* pKey);
    TavString Position();
    TavString Position(CKey* pKey);
    void Previous();
    void Put();
    void Put(std::int32_t nPtr);
    void Put(std::int32_t nPtr, std::int32_t nLen);
    std::int32_t Records();
    std::int32_t Records(CKey* pKey);
    void Reget(const TavString& sPosition);
    void Reget(CKey* pKey, const TavString& sPosition);
    void Release();
    void Remove();
    void Rename(std::string_view sNewFile);
    void Reset(const TavString& sPosition);
    void Reset(CKey* pKey, const TavString& sPosition);
    void RestoreState(std::int32_t nSavedState, bool bRestore);
    std::string Send(std::string_view sMessage);
    void Set();
    void Set(CKey* pKey);
    void Set(std::int32_t nPtr);
    void SetKey(CKey* pKey);
    void Set(CKey* pKey, CKey* pKey2);
    void Set(CKey* pKey, std::int32_t nPtr);
    void Set(CKey* pKey, CKey* pKey2, std::int32_t nPtr);
    void SetNulls(std::string_view sNullValue);
    void Skip(std::int32_t nCount);
    // The mode of the last successful Open or Share, 0 when closed; no request.
    std::int32_t Status() const { return m_nMode; }
    void Stream();
    void Unlock();
    void Watch();

    // ---- properties ----------------------------------------------------------
    // A text, the record group (29515), a key object (31851), a memo object
    // (31945), a MEMO's contents (31935 with a negative index), or none.
    Value GetProperty(std::int32_t nProp, std::int32_t nIndex);
    // Only a plain text is taken; any other value is ignored.
    void SetProperty(std::int32_t nProp, std::int32_t nIndex, const Value& o);
    std::string GetKeyProperty(const CKey* pKey, std::int32_t nProp, std::int32_t nIndex);
    void SetKeyProperty(const CKey* pKey, std::int32_t nProp, std::int32_t nIndex, const Value& o);
    std::string GetBlobProperty(std::int32_t nBlob, std::int32_t nProp, std::int32_t nIndex);
    void SetBlobProperty(std::int32_t nBlob, std::int32_t nProp, std::int32_t nIndex,
                         const Value& o);
    Value Item(std::int32_t nProp, std::int32_t nIndex = 0) { return GetProperty(nProp, nIndex); }
    void SetItem(std::int32_t nProp, std::int32_t nIndex, const Value& o) {
        SetProperty(nProp, nIndex, o);
    }
    void SetItem(std::int32_t nProp, const Value& o) { SetProperty(nProp, 0, o); }

    // ---- process level -------------------------------------------------------
    // Upper-cased and collated by the current locale against the seventeen
    // driver names.
    static bool IsValidDriverName(std::string_view name);
    // Starts the engine (request 1023); for the application's start-up code.
    static void InitRTL();
    static void* ArrayCopy(void* p, std::span<const std::uint8_t> bytes);

protected:
    // Empty tables, closed, the three texts kept, record order.
    void Init(const TavString* sName, const TavString* sOwner, const TavString* sDriverString);

    TavFile* m_pTavFile = nullptr;
    std::optional<CGroupBuffer> m_pBuffer;
    char* m_sDrvName = nullptr;
    // In registration order; lookups take the first entry of a number.
    std::vector<TavKeyEntry> m_pKeys;
    std::vector<TavMemoEntry> m_pMemos;
    std::int32_t m_nMode = 0;
    const TavString* m_sName = nullptr;
    const TavString* m_sOwner = nullptr;
    const TavString* m_sDriverString = nullptr;
    CKey* m_CurKey = nullptr;

private:
    // A NAME, OWNER or driver string the engine refused: the request it
    // belongs to is not sent (it would work on another table), and the
    // refusal stays the request's outcome.
    bool m_bTextRefused = false;

    void SendFileText(TavData* p, std::int32_t nProp, const TavString* text);
    void Prepare(TavData& p, std::int32_t nOp, const FileRequestArgs& args = {});
    // Prepare, then send without texts.
    TavData Request(std::int32_t nOp, bool bStoreRec, const FileRequestArgs& args = {});
    // Prepare, with a text (or a string's raw bytes) in slot 1, then send.
    template <typename Text>
    TavData RequestText(std::int32_t nOp, bool bStoreRec, const Text& slot1,
                        const FileRequestArgs& args = {});
    void OpenAs(std::int32_t nOp, std::int32_t nMode);
    void EmptyMemos();
    // A slot's returned text; empty when the request failed.
    static std::string SlotText(const TavData& p, int slot);
    static TavString SlotBytes(const TavData& p, int slot);
    // The registered MEMO (not BLOB) in memo-table position `position`, if any.
    CBlob* MemoAtPosition(std::int64_t position) const;
    // Prepare, with the property number in slot 1.
    void PrepareProperty(TavData& p, std::int32_t nOp, std::int32_t nProp,
                         const FileRequestArgs& args);
    Value MemoNamedBy(const std::string& answer) const;
    void Adopt(TavFile* tavFile, const std::string& sDrvName);
    void ReleaseDescriptor() noexcept;
};

}  // namespace Tavoren
