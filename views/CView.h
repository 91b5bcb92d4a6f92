// The run-time object behind a VIEW declaration: a joined, filtered and
// ordered projection over the files it names. Every operation is one engine
// request that carries the view's TavView; around the requests that read or
// write records the view moves the records of all its files between the
// program's fields and the native record buffers.
//
// The view remembers the filter and order texts it was last given so it can
// answer them as given, while the engine receives them with bound names
// rewritten by the thread's evaluator.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/LegacySystem.h"
#include "bridge/TavWire.h"
#include "platform/TavString.h"
#include "platform/Value.h"

namespace Tavoren {

class CFile;
class CKey;
class CLegacyEvaluate;

// One object per view component, in component order: the file object for a
// file component, the key object for a key component (a key join). The
// compiler learns the order while it writes the view's blob.
using ViewComponent = std::variant<CFile*, CKey*>;

class CView : public LegacySystem {
public:
    static constexpr std::int32_t kFileMax = 1000;

    // Builds the TavView from the blob and registers every file of the view.
    // Throws std::invalid_argument, holding nothing, when the blob is
    // malformed or names more than kFileMax components, or when
    // arrFilesKeys has fewer objects than components, a null object, or a
    // file where the blob has a key (or the reverse). Objects beyond the
    // component count are not looked at.
    CView(std::span<const std::uint8_t> arrViewInfo,
          const std::vector<ViewComponent>& arrFilesKeys);
    // Releases the TavView with everything it points to but the file and key
    // descriptors, which belong to the program's file objects. Sends nothing:
    // the program closes its views.
    ~CView() override;

    // Appends to the file list without looking for duplicates: a file named
    // twice is stored and retrieved twice. Throws std::invalid_argument when
    // the list already holds kFileMax files.
    void AddFile(CFile* pFile);
    // Registers the key's file.
    void AddKey(CKey* pKey);
    // The first registered file whose descriptor is pTavFile; null when none.
    CFile* GetFile(const TavFile* pTavFile) const;

    // Every view request starts here: the cleared block with pView set.
    void InitParams(TavData* p, std::int32_t nOp);
    // Over every registered file, in registration order.
    void StoreRec();
    void RetrieveRec();
    // Stores first when asked; a successful read (kind 2) retrieves every file.
    void TavCall(TavData* p, bool bStoreRec);

    void Buffer(std::int32_t aBufSize, std::int32_t nBehind, std::int32_t nAhead,
                std::int32_t nTimeout);
    void Close();
    void Delete();
    void Flush();
    void Hold();
    void Hold(std::int32_t nSeconds);
    void Next();
    // The open request carries the structure's byte count in nParam1 and the
    // number of component entries in nParam2. With an evaluator, the declared
    // filter and order follow it unless the program has set them since
    // construction or the last Close.
    void Open(CLegacyEvaluate* pEval);
    TavString Position();
    void Previous();
    void Put();
    std::int32_t Records();
    void Reget(const TavString& sPosition);
    void Release();
    void Reset(const TavString& sPosition);
    void Reset(CFile* pFile);
    void Set();
    void Set(std::int32_t nNumber);
    void Skip(std::int32_t nCount);
    void Watch();

    // Text for most properties; the registered file object (or none) for the
    // file-valued ones; the remembered text for filter and order once set.
    // After a failed request: the empty text, or none for a file-valued one.
    Value GetProperty(std::int32_t nProp, std::int32_t nIndex);
    // Only a plain text is sent; any other value is ignored. With an
    // evaluator, filter and order are remembered as given and sent rewritten.
    void SetProperty(std::int32_t nProp, std::int32_t nIndex, const Value& o,
                     CLegacyEvaluate* pEval);

    // The indexed property forms; writing goes through the thread's evaluator.
    Value Item(std::int32_t nProp, std::int32_t nIndex = 0);
    void SetItem(std::int32_t nProp, const Value& sVal);
    void SetItem(std::int32_t nProp, std::int32_t nIndex, const Value& sVal);

    const TavView* GetTavView() const { return m_pTavView.get(); }

private:
    struct TavViewRelease {
        void operator()(TavView* pView) const noexcept;
    };
    using OwnedTavView = std::unique_ptr<TavView, TavViewRelease>;
    class Hooks;

    OwnedTavView NewTavView(std::span<const std::uint8_t> pViewInfo,
                            const std::vector<ViewComponent>& arrFilesKeys);
    void Send(std::int32_t nOp, bool bStoreRec);
    void SendWithParam(std::int32_t nOp, bool bStoreRec, std::int32_t nParam1);
    // Open's step for one remembered text: the declared one, unless the
    // program set its own since construction or the last Close.
    void ApplyDeclared(std::int32_t nProp, const char* szDeclared, bool& bSet,
                       CLegacyEvaluate* pEval);
    Value FileValued(std::string_view answer) const;

    OwnedTavView m_pTavView;
    // The TavView records neither; the open request hands both to the engine
    // so that it reads nothing beyond the structure or the component array.
    std::int32_t m_nStructLen = 0;
    std::int32_t m_nComps = 0;
    std::int32_t m_nFileNum = 0;
    std::int32_t m_nFileMax = kFileMax;
    std::vector<CFile*> m_pFiles;
    std::optional<std::string> m_sFilter;
    std::optional<std::string> m_sOrder;
    bool m_bFilter = false;
    bool m_bOrder = false;
};

}  // namespace Tavoren
