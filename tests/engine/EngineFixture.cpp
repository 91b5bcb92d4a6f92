/*
 * Turns declarations in test code into the raw records the engine entry reads. StreamBuilder
 * appends descriptor bytes and keeps a stack of open groups whose totals are written back when
 * they close; TestFile takes the finished stream and links keys, memos and record buffer by
 * pointer into its own vectors. Block then carries a request to the engine: Init comes first, the
 * setters follow, and Call runs it and releases the expression list. The bytes must be complete
 * before a TestFile is made from them.
 */
#include "EngineFixture.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/catalog/Catalog.h"
#include "engine/catalog/FieldAccess.h"
#include "record/codecs/FieldCodecs.h"

namespace EngineTest {

namespace {

// Zero means the type has no fixed size here; for strings and decimals Field uses the declared
// length instead.
int32_t FixedSize(uint8_t type) {
    switch (type) {
        case TAV_TYPE_BYTE:
            return 1;
        case TAV_TYPE_SHORT:
        case TAV_TYPE_USHORT:
            return 2;
        case TAV_TYPE_DATE:
        case TAV_TYPE_TIME:
        case TAV_TYPE_LONG:
        case TAV_TYPE_ULONG:
        case TAV_TYPE_SREAL:
        case TAV_TYPE_BFLOAT4:
            return 4;
        case TAV_TYPE_REAL:
        case TAV_TYPE_BFLOAT8:
            return 8;
        default:
            return 0;
    }
}

char* Owned(std::string& s) { return s.data(); }

}  // namespace

void StreamBuilder::Head(uint8_t type, uint8_t flags) {
    m_bytes.push_back(type);
    m_bytes.push_back(flags);
}

void StreamBuilder::Packed(int32_t v) {
    uint8_t b[4];
    size_t n = Tavoren::Codecs::EncodePackedNumber(b, v);
    m_bytes.insert(m_bytes.end(), b, b + n);
}

void StreamBuilder::Text(const std::string& s) {
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    m_bytes.push_back(0);
}

void StreamBuilder::Dims(const std::vector<int32_t>& dims) {
    if (!dims.empty()) {
        Packed(static_cast<int32_t>(dims.size()));
        for (int32_t d : dims) {
            Packed(d);
        }
    }
}

void StreamBuilder::Member(int32_t bytes, int32_t entries) {
    if (m_open.empty()) {
        BeginGroup("");
    }
    // Sizes add up for one element of the open group; EndGroup multiplies by the dimensions later.
    m_open.back().nSize += bytes;
    m_open.back().nCount += entries;
}

StreamBuilder& StreamBuilder::Field(uint8_t type, const std::string& label, int32_t length,
                                    int32_t scale, std::vector<int32_t> dims) {
    // The root has to be open before Head writes anything, or its header would land behind the
    // first field.
    if (m_open.empty()) {
        BeginGroup("");
    }
    const bool sized = type == TAV_TYPE_DECIMAL || type == TAV_TYPE_PDECIMAL ||
                       type == TAV_TYPE_STRING || type == TAV_TYPE_CSTRING ||
                       type == TAV_TYPE_PSTRING;
    uint8_t flags = label.empty() ? 0 : TAV_ENTRY_LABEL;
    if (!dims.empty()) {
        flags |= TAV_ENTRY_DIMS;
    }
    Head(type, flags);
    if (type == TAV_TYPE_DECIMAL || type == TAV_TYPE_PDECIMAL) {
        Packed(length);
        Packed(scale);
    } else if (sized) {
        Packed(length);
    }
    if (!label.empty()) {
        Text(label);
    }
    Dims(dims);
    int32_t elements = 1;
    for (int32_t d : dims) {
        elements *= d;
    }
    // A LONG with dims {3, 4} adds 4 * 12 = 48 bytes to its group but counts as one entry.
    Member((sized ? length : FixedSize(type)) * elements, 1);
    return *this;
}

StreamBuilder& StreamBuilder::BeginGroup(const std::string& label, std::vector<int32_t> dims) {
    Open g;
    g.nStart = m_bytes.size();
    Head(TAV_TYPE_GROUP, static_cast<uint8_t>((label.empty() ? 0 : TAV_ENTRY_LABEL) |
                                              (dims.empty() ? 0 : TAV_ENTRY_DIMS)));
    // Size, count and next are unknown until the members are written, so their room is reserved
    // here and filled by Close.
    m_bytes.resize(m_bytes.size() + 12);
    if (!label.empty()) {
        Text(label);
    }
    Dims(dims);
    for (int32_t d : dims) {
        g.nElements *= d;
    }
    m_open.push_back(g);
    return *this;
}

// The group is found by index, since appending may have moved the bytes. nNext is the distance
// from the group's start to the current end of the stream, so this must run right after the last
// member. The flags are read back because the copy overwrites them.
void StreamBuilder::Close(Open& g) {
    GroupDesc desc{};
    desc.nType = TAV_TYPE_GROUP;
    desc.nFlags = m_bytes[g.nStart + 1];
    desc.nSize = g.nSize;
    desc.nCount = g.nCount;
    desc.nNext = static_cast<int32_t>(m_bytes.size() - g.nStart);
    std::memcpy(m_bytes.data() + g.nStart, &desc, sizeof desc);
}

StreamBuilder& StreamBuilder::EndGroup() {
    Open g = m_open.back();
    m_open.pop_back();
    Close(g);
    // The parent gets every element's bytes and all nested entries: a 12-byte group of two members
    // with dims {2} adds 24 bytes and 3 entries.
    Member(g.nSize * g.nElements, 1 + g.nCount);
    return *this;
}

StreamBuilder& StreamBuilder::DateTime(const std::string& label) {
    Head(TAV_TYPE_STRING, TAV_ENTRY_LABEL);
    Packed(8);
    Text(label);
    Member(8, 1);
    Open g;
    g.nStart = m_bytes.size();
    Head(TAV_TYPE_GROUP, TAV_ENTRY_LABEL | TAV_ENTRY_OVERLAY);
    m_bytes.resize(m_bytes.size() + 12);
    Text(label + "_GROUP");
    Packed(-8);
    Head(TAV_TYPE_DATE, TAV_ENTRY_LABEL);
    Text(label + "_DATE");
    Head(TAV_TYPE_TIME, TAV_ENTRY_LABEL);
    Text(label + "_TIME");
    g.nSize = 8;
    g.nCount = 2;
    Close(g);
    // The overlay group and its two members count as entries but add no bytes, because they lie
    // over the 8-byte string already counted.
    m_open.back().nCount += 3;
    return *this;
}

// Nested groups must have been ended by now, as only the root is closed. RecordLength gives 0
// until this has run.
std::vector<uint8_t> StreamBuilder::Finish() {
    Open root = m_open.front();
    m_open.clear();
    Close(root);
    m_nRootSize = root.nSize;
    return m_bytes;
}

TestFile::TestFile(std::string name, std::vector<uint8_t> s, int32_t recLen,
                   std::vector<KeyDeclaration> keys, std::vector<MemoDeclaration> memos,
                   std::string drv)
    : driver(std::move(drv)), stream(std::move(s)), m_sName(std::move(name)) {
    record.assign(static_cast<size_t>(recLen), 0);
    tav.nSize = 76;
    tav.szName = Owned(m_sName);
    tav.nNameLen = static_cast<int32_t>(m_sName.size());
    tav.pRecord = record.data();
    tav.nRecLen = recLen;
    tav.pTypeDesc = stream.data();
    // All vectors get their final size before the loop takes addresses into them. Growing one
    // later would leave the pointers in the key records dangling, and the same holds for the memos
    // below.
    m_keys.resize(keys.size());
    m_comps.resize(keys.size());
    m_keyLabels.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        m_comps[i] = keys[i].comps;
        m_keyLabels[i] = keys[i].label;
        TavKey& k = m_keys[i];
        k.szLabel = Owned(m_keyLabels[i]);
        k.nLabelLen = static_cast<int32_t>(m_keyLabels[i].size());
        k.nFlags = keys[i].flags;
        k.nComps = static_cast<uint8_t>(m_comps[i].size());
        // A key declared without components, like CUS:DYNAMIC, gets a null pointer and a count of
        // 0.
        k.pComps = m_comps[i].empty() ? nullptr : m_comps[i].data();
        k.pFile = &tav;
        m_keyPtrs.push_back(&k);
    }
    tav.nKeys = static_cast<uint8_t>(keys.size());
    tav.ppKeys = m_keyPtrs.empty() ? nullptr : m_keyPtrs.data();
    m_memos.resize(memos.size());
    m_memoLabels.resize(memos.size());
    m_memoData.resize(memos.size());
    for (size_t i = 0; i < memos.size(); ++i) {
        m_memoLabels[i] = memos[i].label;
        m_memoData[i].assign(static_cast<size_t>(memos[i].length), ' ');
        TavMemo& m = m_memos[i];
        m.szLabel = Owned(m_memoLabels[i]);
        m.nLabelLen = static_cast<int32_t>(m_memoLabels[i].size());
        m.nFlags = memos[i].flags;
        m.nLength = memos[i].length;
        m.pData = memos[i].length > 0 ? m_memoData[i].data() : nullptr;
        m_memoPtrs.push_back(&m);
    }
    tav.nMemos = static_cast<uint8_t>(memos.size());
    tav.ppMemos = m_memoPtrs.empty() ? nullptr : m_memoPtrs.data();
}

// Gives the whole buffer at its declared length, trailing blanks included.
std::string TestFile::MemoText(int n) const {
    const auto& d = m_memoData[static_cast<size_t>(n) - 1];
    return std::string(d.begin(), d.end());
}

void TestFile::SetMemo(int n, const std::string& text) {
    auto& d = m_memoData[static_cast<size_t>(n) - 1];
    std::fill(d.begin(), d.end(), ' ');
    // Longer text is cut to the memo's length; shorter text keeps the blanks just filled in, so
    // "abc" in a memo of 20 is followed by 17 of them.
    std::memcpy(d.data(), text.data(), std::min(text.size(), d.size()));
}

void TestFile::SetLong(int field, int32_t v) { SetText(field, std::to_string(v)); }

int32_t TestFile::GetLong(int field) const { return std::stoi(GetText(field)); }

const TavorenDrv::Catalog& TestFile::Layout() const {
    // Built on first field access and then kept, so later changes to the descriptors are not seen
    // here. It also lets a file with a faulty key be constructed without an exception.
    if (!m_pLayout) {
        m_pLayout =
            std::make_shared<const TavorenDrv::Catalog>(TavorenDrv::Catalog::FromTavFile(tav));
    }
    return *m_pLayout;
}

void TestFile::SetText(int field, const std::string& v) {
    TavorenDrv::FieldAccess::WriteText(*Layout().Field(field), record.data(), v);
}

std::string TestFile::GetText(int field) const {
    return TavorenDrv::FieldAccess::ReadText(*Layout().Field(field), record.data());
}

void TestFile::Clear() { TavorenDrv::FieldAccess::ClearRecord(Layout(), record.data()); }

Block::Block() {
    for (auto& b : m_buf) {
        // The extra byte leaves room for a terminator behind a text of full capacity.
        b.assign(kCapacity + 1, 0);
    }
    Init(0);
}

Block& Block::Init(int32_t op) {
    // This also drops the file, key and parameters of the previous request, so the other setters
    // must follow Init. The bytes in the slot buffers stay.
    std::memset(&d, 0, sizeof d);
    d.nOp = op;
    for (int k = 0; k < 3; ++k) {
        d.aSlot[k].nLen = kCapacity;
        d.aSlot[k].nCap = kCapacity;
        d.aSlot[k].pBuf = m_buf[static_cast<size_t>(k)].data();
    }
    return *this;
}

Block& Block::File(TestFile& f) {
    d.pFile = &f.tav;
    d.pDriver = f.driver.c_str();
    return *this;
}

Block& Block::Slot(int k, const std::string& bytes) {
    // A longer text grows the slot, as the library's slots grow.
    auto& b = m_buf[static_cast<size_t>(k) - 1];
    // A text of 20000 bytes makes the buffer 20001 long and the capacity 20000. The new pointer
    // must be stored, as resizing may move the buffer.
    if (bytes.size() + 1 > b.size()) {
        b.resize(bytes.size() + 1);
        d.aSlot[k - 1].pBuf = b.data();
        d.aSlot[k - 1].nCap = static_cast<int32_t>(bytes.size());
    }
    std::memcpy(b.data(), bytes.data(), bytes.size());
    b[bytes.size()] = 0;
    d.aSlot[k - 1].nLen = static_cast<int32_t>(bytes.size());
    return *this;
}

Block& Block::OpenView(TavView& view, std::vector<uint8_t>& structure, std::vector<void*>& comps) {
    view = {};
    view.nSize = 32;
    view.pStruct = structure.data();
    view.ppComps = comps.data();
    // Init wipes the block, so anything set before OpenView is lost and the view pointer is stored
    // only afterwards.
    Init(TAV_OP_VIEW_OPEN);
    d.pView = &view;
    return P1(static_cast<int32_t>(structure.size())).P2(static_cast<int32_t>(comps.size()));
}

int32_t Block::Call(TavCB cb) {
    int32_t rc = TavorenEngineCall(&d, cb);
    // The expression list is gone once Call returns; nResult and the slots can still be read.
    FreeAnswers(d);
    return rc;
}

std::string Block::Text(int k) const { return std::string(d.aSlot[k - 1].pBuf); }

std::string Block::Result(int k) const {
    // The length comes from nResult, so zero bytes within the result are kept, unlike in Text.
    return std::string(d.aSlot[k - 1].pBuf, static_cast<size_t>(d.nResult));
}

void FreeAnswers(TavData& d) {
    ExprDesc* n = d.pExprList;
    while (n != nullptr) {
        // The link is read before its node is freed. Clearing the head afterwards makes a second
        // call harmless.
        ExprDesc* next = n->pNext;
        std::free(n->pValue);
        std::free(n);
        n = next;
    }
    d.pExprList = nullptr;
}

std::string UniqueName(const std::string& stem) {
    static std::atomic<int> n{0};
    return stem + std::to_string(++n);
}

}  // namespace EngineTest
