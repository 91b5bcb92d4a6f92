/*
 * Builds the native TavView from a blob and the program's file and key objects, then sends the
 * view's operations to the engine as request blocks. An operation prepares a local TavData with
 * InitParams, adds its parameters and passes it to TavCall, where Hooks lets the request path call
 * back for the records of the registered files. Answers are read from that same block afterwards.
 * The file list filled at construction serves both the record transfers and the lookup of
 * file-valued properties. Two flags decide whether filter and order are answered from memory or by
 * the engine.
 */
#include "views/CView.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "bridge/CLegacyEvaluate.h"
#include "bridge/RequestHooks.h"
#include "bridge/RequestPath.h"
#include "files/CFile.h"
#include "files/CKey.h"
#include "platform/ErrData.h"
#include "platform/NativeHeap.h"
#include "platform/TextCodec.h"
#include "views/ViewDescriptorReader.h"

namespace Tavoren {

// The view's side of the shared request path: the thread's engine, and the
// records of every file of the view around the call.
class CView::Hooks final : public RequestHooks {
public:
    explicit Hooks(CView& view) : m_view(view) {}

    // The evaluator is looked up on each call rather than kept, so the link belongs to the thread
    // that is making the request.
    EngineLink Engine() const override {
        const CLegacyEvaluate& eval = CLegacyEvaluate::Evaluator();
        return {eval.Entry(), eval.GetCB()};
    }
    void StoreRecord() const override { m_view.StoreRec(); }
    void RetrieveRecord() const override { m_view.RetrieveRec(); }

private:
    CView& m_view;
};

namespace {

[[noreturn]] void BadComponent(std::size_t i, const std::string& what) {
    throw std::invalid_argument("view component " + std::to_string(i) + ": " + what);
}

// A native zero-terminated copy of bytes that carry no zero themselves.
char* NativeCopy(std::span<const std::uint8_t> bytes) {
    // One byte more than the text for the terminator: 5 bytes of text take 6.
    auto* p = static_cast<char*>(NativeHeap::Alloc(bytes.size() + 1));
    std::memcpy(p, bytes.data(), bytes.size());
    p[bytes.size()] = '\0';
    return p;
}

// What one component stands for: the descriptor the engine gets and the file
// object the view registers.
struct ResolvedComponent {
    void* pDescriptor = nullptr;
    // Resolve sets exactly one of pFile and pKey; NewTavView tells a file from a key by testing
    // pFile alone.
    CFile* pFile = nullptr;
    CKey* pKey = nullptr;
};

ResolvedComponent Resolve(std::size_t i, std::uint8_t kind, const ViewComponent& object) {
    ResolvedComponent r;
    if (kind == ViewDescriptorReader::kFileComponent) {
        // Two different nulls are told apart here: get_if gives null when the variant holds the
        // other alternative, while a null *file means the right alternative holding no object.
        CFile* const* file = std::get_if<CFile*>(&object);
        if (file == nullptr) BadComponent(i, "the blob names a file but a key object was given");
        if (*file == nullptr) BadComponent(i, "the file object is null");
        r.pFile = *file;
        r.pDescriptor = r.pFile->GetTavFile();
        return r;
    }
    CKey* const* key = std::get_if<CKey*>(&object);
    if (key == nullptr) BadComponent(i, "the blob names a key but a file object was given");
    if (*key == nullptr) BadComponent(i, "the key object is null");
    r.pKey = *key;
    // A key's descriptor is obtained through the file that owns the key, so the file object has to
    // be reachable from the key already.
    r.pDescriptor = r.pKey->GetFile().GetTavKey(r.pKey);
    return r;
}

bool IsRemembered(std::int32_t nProp) {
    return nProp == TAV_PROP_VIEW_FILTER || nProp == TAV_PROP_VIEW_ORDER;
}

// The bytes a successful request answered in slot `pos` (1 or 2) with
// `kind`, made zero-terminated; none after a failure or any other answer,
// when the slot's length field still holds the room it offered and its buffer
// whatever an earlier request left there.
std::optional<std::string_view> Answer(const TavData& p, int pos, std::int32_t kind) {
    if (ErrData::CurrentErrorCode() != 0 || p.nResultKind != kind) return std::nullopt;
    const TavSlot& slot = p.aSlot[pos - 1];
    // The clamp keeps a length beyond the offered room from reaching past it: nLen 12 with nCap 10
    // gives n = 10. The zero may then land at index nCap, so the buffer must have one byte more
    // than nCap.
    const auto n = static_cast<std::size_t>(std::clamp(slot.nLen, 0, slot.nCap));
    slot.pBuf[n] = '\0';
    // The view points into the slot's buffer, so the caller must copy or convert it before another
    // request reuses that buffer.
    return std::string_view(slot.pBuf, n);
}

}  // namespace

void CView::TavViewRelease::operator()(TavView* pView) const noexcept {
    // The members go first because their pointers are read from the record, which is freed last.
    // Freeing ppComps drops only the array, not the descriptors it lists.
    NativeHeap::Free(pView->pStruct);
    NativeHeap::Free(pView->ppComps);
    NativeHeap::Free(pView->szFilter);
    NativeHeap::Free(pView->szOrder);
    NativeHeap::Free(pView);
}

CView::CView(std::span<const std::uint8_t> arrViewInfo,
             const std::vector<ViewComponent>& arrFilesKeys)
    : m_pFiles(static_cast<std::size_t>(kFileMax), nullptr) {
    // Assigned in the body, not in the initializer list: NewTavView calls AddFile and writes the
    // counts, and m_pTavView is declared before those members. Run as an initializer, it would use
    // a file list not yet constructed, and the default initializers would then reset the counts to
    // 0.
    m_pTavView = NewTavView(arrViewInfo, arrFilesKeys);
}

CView::~CView() = default;

// Everything that can be wrong with the blob or the objects is found before
// the first allocation and before the first file is registered, so a refused
// view holds nothing.
CView::OwnedTavView CView::NewTavView(std::span<const std::uint8_t> pViewInfo,
                                      const std::vector<ViewComponent>& arrFilesKeys) {
    // The reader's spans refer to the caller's blob; the texts and the structure are copied below,
    // so the view doesn't need the blob after construction.
    const ViewDescriptorReader desc(pViewInfo);
    const auto kinds = desc.Kinds();
    if (arrFilesKeys.size() < kinds.size()) {
        throw std::invalid_argument("the view has " + std::to_string(kinds.size()) +
                                    " components but " + std::to_string(arrFilesKeys.size()) +
                                    " file and key objects were given");
    }
    // Each component registers one file, so the reader's component limit is
    // what keeps the file list within its room.
    static_assert(ViewDescriptorReader::kMaxComponents <= kFileMax);
    std::vector<ResolvedComponent> comps;
    comps.reserve(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i)
        comps.push_back(Resolve(i, kinds[i], arrFilesKeys[i]));

    // Owned from the start, so an exception in a later step releases the record through
    // TavViewRelease.
    OwnedTavView view(NativeHeap::AllocRecord<TavView>());
    view->nSize = static_cast<std::int32_t>(sizeof(TavView));
    if (const auto filter = desc.Filter()) view->szFilter = NativeCopy(*filter);
    if (const auto order = desc.Order()) view->szOrder = NativeCopy(*order);
    const auto structure = desc.Structure();
    view->pStruct = static_cast<std::uint8_t*>(NativeHeap::Alloc(structure.size()));
    std::copy(structure.begin(), structure.end(), view->pStruct);
    m_nStructLen = static_cast<std::int32_t>(structure.size());
    m_nComps = static_cast<std::int32_t>(comps.size());
    if (!comps.empty()) {
        view->ppComps = static_cast<void**>(NativeHeap::Alloc(comps.size() * sizeof(void*)));
        for (std::size_t i = 0; i < comps.size(); ++i) view->ppComps[i] = comps[i].pDescriptor;
    }
    // The descriptor array and the file list can differ. For file A followed by a key of file B,
    // ppComps holds A's file descriptor and the key's descriptor, while the list holds A and B.
    // Two keys of one file register that file twice.
    for (const ResolvedComponent& c : comps) {
        if (c.pFile != nullptr) {
            AddFile(c.pFile);
        } else {
            AddKey(c.pKey);
        }
    }
    return view;
}

// The pointer is kept without ownership and is dereferenced unchecked by StoreRec, RetrieveRec and
// GetFile, so it must be non-null and outlive its use by the view.
void CView::AddFile(CFile* pFile) {
    if (m_nFileNum >= m_nFileMax) {
        throw std::invalid_argument("a view's file list holds at most " +
                                    std::to_string(m_nFileMax) + " files");
    }
    // The count is also the next free index: at 999 the file goes into the last place and the
    // count becomes 1000, after which the check above refuses.
    m_pFiles[static_cast<std::size_t>(m_nFileNum++)] = pFile;
}

void CView::AddKey(CKey* pKey) { AddFile(&pKey->GetFile()); }

CFile* CView::GetFile(const TavFile* pTavFile) const {
    if (pTavFile == nullptr) return nullptr;
    // The vector has its full size from the start and is null beyond m_nFileNum; searching those
    // entries would call GetTavFile on null.
    const auto registered = std::span(m_pFiles).first(static_cast<std::size_t>(m_nFileNum));
    const auto it = std::find_if(registered.begin(), registered.end(),
                                 [pTavFile](CFile* f) { return f->GetTavFile() == pTavFile; });
    return it != registered.end() ? *it : nullptr;
}

void CView::InitParams(TavData* p, std::int32_t nOp) {
    LegacySystem::InitParams(p, nOp);
    // Set after the base call, so the preparation of the block can't undo it. The pointer is only
    // lent; the view still owns the record.
    p->pView = m_pTavView.get();
}

void CView::StoreRec() {
    for (std::int32_t i = 0; i < m_nFileNum; ++i) m_pFiles[static_cast<std::size_t>(i)]->StoreRec();
}

void CView::RetrieveRec() {
    for (std::int32_t i = 0; i < m_nFileNum; ++i)
        m_pFiles[static_cast<std::size_t>(i)]->RetrieveRec();
}

void CView::TavCall(TavData* p, bool bStoreRec) {
    // Lives on the stack for this one request; it holds a reference to the view, so it must not be
    // kept beyond the call.
    const Hooks hooks(*this);
    RequestPath::SendView(p, bStoreRec, hooks);
}

// For operations whose reply block isn't needed: p is dropped on return, and a failure shows only
// in the error state.
void CView::Send(std::int32_t nOp, bool bStoreRec) {
    TavData p;
    InitParams(&p, nOp);
    TavCall(&p, bStoreRec);
}

void CView::SendWithParam(std::int32_t nOp, bool bStoreRec, std::int32_t nParam1) {
    TavData p;
    InitParams(&p, nOp);
    p.nParam1 = nParam1;
    TavCall(&p, bStoreRec);
}

void CView::Buffer(std::int32_t aBufSize, std::int32_t /*nBehind*/, std::int32_t nAhead,
                   std::int32_t /*nTimeout*/) {
    // The engine sizes its read-ahead from the buffer size and the rows ahead
    // alone; the other two arguments exist only for the statement's shape.
    TavData p;
    InitParams(&p, TAV_OP_VIEW_BUFFER);
    p.nParam1 = aBufSize;
    p.nParam2 = nAhead;
    TavCall(&p, false);
}

void CView::Close() {
    Send(TAV_OP_VIEW_CLOSE, false);
    // Reset whatever the outcome of the request, so the next Open with an evaluator applies the
    // declared texts even where the program had set its own.
    m_bFilter = false;
    m_bOrder = false;
}

void CView::Delete() { Send(TAV_OP_VIEW_DELETE, false); }
void CView::Flush() { Send(TAV_OP_VIEW_FLUSH, false); }
void CView::Hold() { Send(TAV_OP_VIEW_HOLD, false); }
void CView::Hold(std::int32_t nSeconds) {
    SendWithParam(TAV_OP_VIEW_HOLD_SECONDS, false, nSeconds);
}
// The second argument asks for the program's field values to be stored in the record buffers
// before the request goes out. Next, Previous, Put, Set and both forms of Reset ask for it; the
// other operations don't.
void CView::Next() { Send(TAV_OP_VIEW_NEXT, true); }
void CView::Previous() { Send(TAV_OP_VIEW_PREVIOUS, true); }
void CView::Put() { Send(TAV_OP_VIEW_PUT, true); }
void CView::Release() { Send(TAV_OP_VIEW_RELEASE, false); }
void CView::Set() { Set(0); }
void CView::Set(std::int32_t nNumber) { SendWithParam(TAV_OP_VIEW_SET, true, nNumber); }
void CView::Skip(std::int32_t nCount) { SendWithParam(TAV_OP_VIEW_SKIP, false, nCount); }
void CView::Watch() { Send(TAV_OP_VIEW_WATCH, false); }

void CView::Open(CLegacyEvaluate* pEval) {
    TavData p;
    InitParams(&p, TAV_OP_VIEW_OPEN);
    p.nParam1 = m_nStructLen;
    p.nParam2 = m_nComps;
    TavCall(&p, false);
    // A filter request that succeeded would clear the open's failure from the
    // error state, and the program would take the view for open.
    if (pEval == nullptr || ErrData::CurrentErrorCode() != 0) return;
    ApplyDeclared(TAV_PROP_VIEW_FILTER, m_pTavView->szFilter, m_bFilter, pEval);
    ApplyDeclared(TAV_PROP_VIEW_ORDER, m_pTavView->szOrder, m_bOrder, pEval);
}

void CView::ApplyDeclared(std::int32_t nProp, const char* szDeclared, bool& bSet,
                          CLegacyEvaluate* pEval) {
    // Opening twice without a Close in between therefore doesn't send the declared text again.
    if (bSet) return;
    bSet = true;
    // Passing the evaluator on makes SetProperty treat the declared text like one set by the
    // program: remembered as declared, sent rewritten.
    if (szDeclared != nullptr) SetProperty(nProp, 0, Value(TextCodec::Widen(szDeclared)), pEval);
}

TavString CView::Position() {
    TavData p;
    InitParams(&p, TAV_OP_VIEW_POSITION);
    TavCall(&p, false);
    TavString position;
    // The bytes are handed over with their length and without TextCodec, unlike property texts.
    // With no answer the position stays as default-constructed.
    if (const auto answer = Answer(p, 1, TAV_KIND_TEXT_SLOT1)) {
        position.AssignString(
            std::span(reinterpret_cast<const std::uint8_t*>(answer->data()), answer->size()));
    }
    return position;
}

std::int32_t CView::Records() {
    TavData p;
    InitParams(&p, TAV_OP_VIEW_RECORDS);
    TavCall(&p, false);
    return p.nResult;
}

void CView::Reget(const TavString& sPosition) {
    TavData p;
    InitParams(&p, TAV_OP_VIEW_REGET);
    SetStr(&p, 1, sPosition);
    TavCall(&p, false);
}

void CView::Reset(const TavString& sPosition) {
    TavData p;
    InitParams(&p, TAV_OP_VIEW_RESET);
    SetStr(&p, 1, sPosition);
    TavCall(&p, true);
}

void CView::Reset(CFile* pFile) {
    TavData p;
    InitParams(&p, TAV_OP_VIEW_RESET_FILE);
    // A null file still sends the request, with a null descriptor in the block.
    p.pFile = pFile != nullptr ? pFile->GetTavFile() : nullptr;
    TavCall(&p, true);
}

Value CView::GetProperty(std::int32_t nProp, std::int32_t nIndex) {
    // Once the flag is set no request is sent, and nIndex plays no part in the answer.
    if (nProp == TAV_PROP_VIEW_FILTER && m_bFilter) return m_sFilter ? Value(*m_sFilter) : Value();
    if (nProp == TAV_PROP_VIEW_ORDER && m_bOrder) return m_sOrder ? Value(*m_sOrder) : Value();

    TavData p;
    InitParams(&p, TAV_OP_VIEW_GET_PROPERTY);
    // The property number travels in slot 1 and the answer is expected in slot 2, hence the
    // different slot and kind from Position.
    SetStr(&p, 1, nProp);
    p.nParam1 = nIndex;
    TavCall(&p, false);
    const auto answer = Answer(p, 2, TAV_KIND_TEXT_SLOT2);
    if (nProp == TAV_PROP_VIEW_FILE || nProp == TAV_PROP_VIEW_FILE2) {
        return answer ? FileValued(*answer) : Value();
    }
    return Value(answer ? TextCodec::Widen(*answer) : std::string());
}

// The engine writes a descriptor's address as a signed decimal as wide as a
// pointer.
Value CView::FileValued(std::string_view answer) const {
    std::intptr_t address = 0;
    const char* end = answer.data() + answer.size();
    const auto [stop, ec] = std::from_chars(answer.data(), end, address);
    // The whole answer must be one number: an empty text or "4096x" gives none. A negative one is
    // valid: with 64-bit pointers "-4096" becomes 0xFFFFFFFFFFFFF000. "0" becomes a null pointer,
    // for which GetFile finds nothing.
    if (ec != std::errc() || stop != end) return Value();
    // The address only ever meets the descriptors of the registered files.
    const auto* pTavFile = reinterpret_cast<const TavFile*>(  // NOLINT(performance-no-int-to-ptr)
        static_cast<std::uintptr_t>(address));
    CFile* file = GetFile(pTavFile);
    return file != nullptr ? Value(file) : Value();
}

void CView::SetProperty(std::int32_t nProp, std::int32_t nIndex, const Value& o,
                        CLegacyEvaluate* pEval) {
    if (!o.IsText()) return;
    std::string text = o.Text();
    if (pEval != nullptr && IsRemembered(nProp)) {
        // The text is remembered before ParseExpr replaces it, so GetProperty returns the caller's
        // wording and not the engine's form.
        if (nProp == TAV_PROP_VIEW_FILTER) {
            m_bFilter = true;
            m_sFilter = text;
        } else {
            m_bOrder = true;
            m_sOrder = text;
        }
        text = pEval->ParseExpr(text, nullptr);
    }
    TavData p;
    InitParams(&p, TAV_OP_VIEW_SET_PROPERTY);
    SetStr(&p, 1, nProp);
    p.nParam1 = nIndex;
    SetStr(&p, 2, text);
    TavCall(&p, false);
}

Value CView::Item(std::int32_t nProp, std::int32_t nIndex) { return GetProperty(nProp, nIndex); }

void CView::SetItem(std::int32_t nProp, const Value& sVal) { SetItem(nProp, 0, sVal); }

void CView::SetItem(std::int32_t nProp, std::int32_t nIndex, const Value& sVal) {
    // Because an evaluator is always passed, filter and order texts set this way are remembered
    // and rewritten.
    SetProperty(nProp, nIndex, sVal, &CLegacyEvaluate::Evaluator());
}

}  // namespace Tavoren
