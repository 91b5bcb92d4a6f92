// Hand-built descriptor records and command blocks for driving the engine
// entry directly: a type-descriptor stream builder, a file with its keys,
// memos and record buffer, and a block with three slot buffers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/TavWire.h"

namespace TavorenDrv {
class Catalog;
}

extern "C" int32_t TavorenEngineCall(TavData* p, TavCB cb);

namespace EngineTest {

// Builds a type-descriptor stream: a root group and its members.
class StreamBuilder {
public:
    StreamBuilder& Field(uint8_t type, const std::string& label, int32_t length = 0,
                         int32_t scale = 0, std::vector<int32_t> dims = {});
    StreamBuilder& BeginGroup(const std::string& label, std::vector<int32_t> dims = {});
    StreamBuilder& EndGroup();
    StreamBuilder& DateTime(const std::string& label);
    // Closes the root; the stream's record length is its size.
    std::vector<uint8_t> Finish();
    int32_t RecordLength() const { return m_nRootSize; }

private:
    struct Open {
        size_t nStart;
        int32_t nSize = 0;
        int32_t nCount = 0;
        int32_t nElements = 1;
    };
    void Head(uint8_t type, uint8_t flags);
    void Packed(int32_t v);
    void Text(const std::string& s);
    void Dims(const std::vector<int32_t>& dims);
    void Close(Open& g);
    void Member(int32_t bytes, int32_t entries);

    std::vector<uint8_t> m_bytes;
    std::vector<Open> m_open;
    int32_t m_nRootSize = 0;
};

struct KeyDeclaration {
    std::string label;
    std::vector<int32_t> comps;  // field numbers, negative for descending
    int32_t flags = 0;
};

struct MemoDeclaration {
    std::string label;
    int32_t length = 0;
    uint8_t flags = TAV_MEMO_ALWAYS;
};

// A file as the library would build it.
class TestFile {
public:
    TestFile(std::string name, std::vector<uint8_t> stream, int32_t recLen,
             std::vector<KeyDeclaration> keys = {}, std::vector<MemoDeclaration> memos = {},
             std::string driver = "MEMORY");
    TestFile(const TestFile&) = delete;
    TestFile& operator=(const TestFile&) = delete;

    TavFile tav{};
    std::vector<uint8_t> record;
    std::string driver;
    TavKey* Key(int n) { return &m_keys[static_cast<size_t>(n) - 1]; }
    TavMemo* Memo(int n) { return &m_memos[static_cast<size_t>(n) - 1]; }
    std::string MemoText(int n) const;
    void SetMemo(int n, const std::string& text);

    // Field access by field number, through the engine's catalog.
    void SetLong(int field, int32_t v);
    int32_t GetLong(int field) const;
    void SetText(int field, const std::string& v);  // any kind, in its text form
    std::string GetText(int field) const;
    void Clear();

    std::vector<uint8_t> stream;

private:
    const TavorenDrv::Catalog& Layout() const;

    mutable std::shared_ptr<const TavorenDrv::Catalog> m_pLayout;
    std::string m_sName;
    std::vector<TavKey> m_keys;
    std::vector<TavKey*> m_keyPtrs;
    std::vector<std::vector<int32_t>> m_comps;
    std::vector<std::string> m_keyLabels;
    std::vector<TavMemo> m_memos;
    std::vector<TavMemo*> m_memoPtrs;
    std::vector<std::string> m_memoLabels;
    std::vector<std::vector<uint8_t>> m_memoData;
};

// A command block with three slot buffers of the library's size.
class Block {
public:
    static constexpr int32_t kCapacity = 16385;

    Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    TavData d{};
    // Clears the block for a request, slots at full capacity, as the
    // library's InitParams does.
    Block& Init(int32_t op);
    Block& File(TestFile& f);
    Block& Slot(int k, const std::string& bytes);
    Block& P1(int32_t v) {
        d.nParam1 = v;
        return *this;
    }
    Block& P2(int32_t v) {
        d.nParam2 = v;
        return *this;
    }
    Block& Key(TavKey* k) {
        d.pTavKey = k;
        return *this;
    }
    Block& Key2(TavKey* k) {
        d.pTavKey2 = k;
        return *this;
    }
    // Points `view` at the structure and the component entries and makes
    // this block its Open request, which hands over both sizes the way the
    // library does. The vectors must outlive every request on the view.
    Block& OpenView(TavView& view, std::vector<uint8_t>& structure, std::vector<void*>& comps);
    int32_t Call(TavCB cb = nullptr);
    // The zero-terminated text in slot k (an error text).
    std::string Text(int k) const;
    // A result text: nResult bytes of slot k.
    std::string Result(int k) const;

private:
    std::array<std::vector<char>, 3> m_buf;
};

// Frees the expression list the way the library's request path does.
void FreeAnswers(TavData& d);

// A fresh table name per test, so tests never share MEMORY tables.
std::string UniqueName(const std::string& stem);

}  // namespace EngineTest
