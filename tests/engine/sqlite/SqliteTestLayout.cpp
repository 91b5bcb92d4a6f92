/*
 * Builds a Catalog from a chain of calls, by way of the same binary description that a TavFile
 * carries. The calls grow a tree of nodes and two lists for keys and memos; m_path marks the group
 * that is open, and each new entry goes into it. Build writes the tree as a byte stream, sets up
 * key and memo structures that point into local buffers, and passes them to Catalog::FromTavFile.
 * Since Dims changes the entry added last, it has to follow that entry directly, or the End of its
 * group.
 */
#include "SqliteTestLayout.h"

#include <cstring>

#include "record/codecs/FieldCodecs.h"

namespace TavorenDrv::SqliteTest {

namespace {

void Packed(int32_t v, std::vector<uint8_t>& out) {
    uint8_t buf[4];
    // The encoder returns how many bytes it used, and just those are appended.
    const size_t n = Tavoren::Codecs::EncodePackedNumber(buf, v);
    out.insert(out.end(), buf, buf + n);
}

void Text(const std::string& s, std::vector<uint8_t>& out) {
    out.insert(out.end(), s.begin(), s.end());
    // Labels are read up to a zero byte, so the terminator is part of the stream.
    out.push_back(0);
}

int32_t Product(const std::vector<int32_t>& dims) {
    // Starting from 1 makes an entry without dimensions count as one element, which Size and the
    // division in Write depend on.
    int32_t p = 1;
    for (int32_t d : dims) {
        p *= d;
    }
    return p;
}

}  // namespace

TestLayout& TestLayout::Scalar(uint8_t type, const std::string& label) {
    return Sized(type, label, 0, 0);
}

TestLayout& TestLayout::Sized(uint8_t type, const std::string& label, int32_t length,
                              int32_t scale) {
    Node n;
    n.nType = type;
    n.sLabel = label;
    n.nLength = length;
    n.nScale = scale;
    Open().aChildren.push_back(std::move(n));
    return *this;
}

TestLayout& TestLayout::Decimal(const std::string& label, int32_t bytes, int32_t scale) {
    return Sized(TAV_TYPE_DECIMAL, label, bytes, scale);
}

TestLayout& TestLayout::PDecimal(const std::string& label, int32_t bytes, int32_t scale) {
    return Sized(TAV_TYPE_PDECIMAL, label, bytes, scale);
}

TestLayout& TestLayout::String(const std::string& label, int32_t length) {
    return Sized(TAV_TYPE_STRING, label, length, 0);
}

TestLayout& TestLayout::CString(const std::string& label, int32_t length) {
    return Sized(TAV_TYPE_CSTRING, label, length, 0);
}

TestLayout& TestLayout::PString(const std::string& label, int32_t length) {
    return Sized(TAV_TYPE_PSTRING, label, length, 0);
}

// A date and time is an eight-byte STRING with an unlabelled group laid over it, whose DATE and
// TIME take four bytes each. The label belongs to the string, and the overlay adds nothing to the
// record length.
TestLayout& TestLayout::DateTime(const std::string& label) {
    String(label, 8);
    Node pair;
    pair.nType = TAV_TYPE_GROUP;
    pair.bOverlay = true;
    pair.aChildren.push_back({TAV_TYPE_DATE, "", 0, 0, {}, false, {}});
    pair.aChildren.push_back({TAV_TYPE_TIME, "", 0, 0, {}, false, {}});
    Open().aChildren.push_back(std::move(pair));
    return *this;
}

TestLayout& TestLayout::Dims(std::vector<int32_t> dims) {
    // The last child of the open group is changed, so there must be one. Right after Group() the
    // new group is still empty, which is why a group's dimensions come after End().
    Open().aChildren.back().aDims = std::move(dims);
    return *this;
}

TestLayout& TestLayout::Group(const std::string& label) {
    Node& parent = Open();
    parent.aChildren.push_back({TAV_TYPE_GROUP, label, 0, 0, {}, false, {}});
    // The path keeps indexes and not pointers, because adding a child can move its siblings in
    // memory.
    m_path.push_back(parent.aChildren.size() - 1);
    return *this;
}

TestLayout& TestLayout::End() {
    // Needs an open group; popping an empty path is undefined.
    m_path.pop_back();
    return *this;
}

TestLayout& TestLayout::Key(const std::string& label, std::vector<int32_t> comps, int32_t flags) {
    m_keys.push_back({label, std::move(comps), flags});
    return *this;
}

TestLayout& TestLayout::Memo(const std::string& label, int32_t length) {
    m_memos.push_back({label, length, 0});
    return *this;
}

TestLayout& TestLayout::Blob(const std::string& label) {
    m_memos.push_back({label, 0, TAV_MEMO_BLOB});
    return *this;
}

// Walks from the root along the path on each call, so the result is valid until the tree next
// grows. With an empty path it is the root itself.
TestLayout::Node& TestLayout::Open() {
    Node* n = &m_root;
    for (size_t i : m_path) {
        n = &n->aChildren[i];
    }
    return *n;
}

// Gives the bytes an entry takes with its dimensions. For a group of a SHORT and a STRING of 4
// with Dims({2}) this is (2 + 4) * 2 = 12.
int32_t TestLayout::Size(const Node& n) {
    int32_t element = 0;
    switch (n.nType) {
        case TAV_TYPE_GROUP:
            for (const Node& c : n.aChildren) {
                // An overlay shares the bytes of an earlier entry, so counting it would make the
                // record too long.
                element += c.bOverlay ? 0 : Size(c);
            }
            break;
        case TAV_TYPE_BYTE:
            element = 1;
            break;
        case TAV_TYPE_SHORT:
            element = 2;
            break;
        case TAV_TYPE_REAL:
        case TAV_TYPE_BFLOAT8:
            element = 8;
            break;
        case TAV_TYPE_DECIMAL:
        case TAV_TYPE_PDECIMAL:
        case TAV_TYPE_STRING:
        case TAV_TYPE_CSTRING:
        case TAV_TYPE_PSTRING:
            element = n.nLength;
            break;
        // The types not named above take four bytes, LONG, DATE and TIME among them.
        default:
            element = 4;
            break;
    }
    return element * Product(n.aDims);
}

// Appends one entry and, for a group, its members after it. The order is fixed: head, label,
// overlay offset, dimensions; the flags tell a reader which of the optional parts follow.
void TestLayout::Write(const Node& n, std::vector<uint8_t>& out, int32_t overlay) {
    const size_t start = out.size();
    const uint8_t flags = static_cast<uint8_t>((n.sLabel.empty() ? 0 : TAV_ENTRY_LABEL) |
                                               (n.bOverlay ? TAV_ENTRY_OVERLAY : 0) |
                                               (n.aDims.empty() ? 0 : TAV_ENTRY_DIMS));
    const bool group = n.nType == TAV_TYPE_GROUP;
    if (group) {
        // The size, count and length of a group are known only once its members are written, so
        // room is left here and filled in at the end.
        out.resize(out.size() + sizeof(GroupDesc));
    } else {
        out.push_back(n.nType);
        out.push_back(flags);
        if (n.nType == TAV_TYPE_DECIMAL || n.nType == TAV_TYPE_PDECIMAL) {
            Packed(n.nLength, out);
            Packed(n.nScale, out);
        } else if (n.nType == TAV_TYPE_STRING || n.nType == TAV_TYPE_CSTRING ||
                   n.nType == TAV_TYPE_PSTRING) {
            Packed(n.nLength, out);
        }
    }
    if (!n.sLabel.empty()) {
        Text(n.sLabel, out);
    }
    if (n.bOverlay) {
        Packed(overlay, out);
    }
    if (!n.aDims.empty()) {
        Packed(static_cast<int32_t>(n.aDims.size()), out);
        for (int32_t d : n.aDims) {
            Packed(d, out);
        }
    }
    if (!group) {
        return;
    }
    int32_t count = 0;
    int32_t previous = 0;
    // The offset is negative because it leads back from the end of the previous entry to its
    // start: over an eight-byte STRING it is -8.
    for (const Node& c : n.aChildren) {
        // An overlay lies on the entry before it.
        Write(c, out, c.bOverlay ? -previous : 0);
        // After an overlay the previous size stays as it was, so a second overlay would lie on the
        // same entry as the first.
        previous = c.bOverlay ? previous : Size(c);
        // Members at any depth are counted, not just the direct ones.
        count += 1 + CountBelow(c);
    }
    GroupDesc g{};
    g.nType = TAV_TYPE_GROUP;
    g.nFlags = flags;
    // The header holds the size of one element, so the dimensions are divided out again; none of
    // them may be zero.
    g.nSize = Size(n) / Product(n.aDims);
    g.nCount = count;
    // The distance from the start of this group to the entry after it, which lets a reader skip
    // the members.
    g.nNext = static_cast<int32_t>(out.size() - start);
    // The position is worked out from start at this point, since writing the members can have
    // moved the buffer. Copying also avoids storing through a pointer that may not be aligned.
    std::memcpy(out.data() + start, &g, sizeof g);
}

int32_t TestLayout::CountBelow(const Node& n) {
    int32_t count = 0;
    for (const Node& c : n.aChildren) {
        count += 1 + CountBelow(c);
    }
    return count;
}

// The stream, the record and the label and component buffers are locals that end with this call.
// The Catalog returned must therefore hold nothing that points into them.
Catalog TestLayout::Build() const {
    std::vector<uint8_t> stream;
    Write(m_root, stream, 0);
    std::vector<uint8_t> record(static_cast<size_t>(Size(m_root)));

    std::vector<std::string> labels;
    // Keys and memos share this list and keep pointers to its characters. A short string stores
    // them inside itself, so if the vector grew, those pointers would dangle; the reserve covers
    // both loops.
    labels.reserve(m_keys.size() + m_memos.size());
    std::vector<std::vector<int32_t>> comps;
    comps.reserve(m_keys.size());
    // Sized in advance, so that the addresses put into keyList stay valid.
    std::vector<TavKey> keys(m_keys.size());
    std::vector<TavKey*> keyList;
    for (size_t i = 0; i < m_keys.size(); ++i) {
        labels.push_back(m_keys[i].sLabel);
        comps.push_back(m_keys[i].aComps);
        TavKey& k = keys[i];
        k.szLabel = labels.back().data();
        k.nLabelLen = static_cast<int32_t>(labels.back().size());
        k.nFlags = m_keys[i].nFlags;
        k.nComps = static_cast<uint8_t>(comps.back().size());
        k.pComps = comps.back().data();
        keyList.push_back(&k);
    }
    std::vector<TavMemo> memos(m_memos.size());
    std::vector<TavMemo*> memoList;
    for (size_t i = 0; i < m_memos.size(); ++i) {
        labels.push_back(m_memos[i].sLabel);
        TavMemo& m = memos[i];
        m.szLabel = labels.back().data();
        m.nLabelLen = static_cast<int32_t>(labels.back().size());
        m.nFlags = m_memos[i].nFlags;
        m.nLength = m_memos[i].nLength;
        memoList.push_back(&m);
    }
    TavFile file{};
    file.nSize = sizeof(TavFile);
    file.pRecord = record.data();
    file.nRecLen = static_cast<int32_t>(record.size());
    file.pTypeDesc = stream.data();
    file.ppKeys = keyList.empty() ? nullptr : keyList.data();
    // The count is a single byte, so a layout can have at most 255 keys, and the same limit holds
    // for memos.
    file.nKeys = static_cast<uint8_t>(keyList.size());
    file.ppMemos = memoList.empty() ? nullptr : memoList.data();
    file.nMemos = static_cast<uint8_t>(memoList.size());
    return Catalog::FromTavFile(file);
}

}  // namespace TavorenDrv::SqliteTest
