// Helpers of the descriptor tests: expected-bytes builders, a registrar that
// records what the reader hands it, a native-heap balance, and a walker over
// type-descriptor streams.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/TavWire.h"
#include "descriptors/DescriptorReader.h"
#include "descriptors/DescriptorRelease.h"
#include "platform/NativeHeap.h"
#include "record/codecs/FieldCodecs.h"

namespace DescriptorTest {

using Bytes = std::vector<uint8_t>;

// Packed record members are read through a copy: gtest's macros take
// references, and a reference to a misaligned member is undefined.
template <typename T>
T Val(T value) {
    return value;
}

// Little-endian expected bytes, written the way the tables read.
class ByteList {
public:
    ByteList& U8(std::initializer_list<int> values) {
        for (const int v : values) m_bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    ByteList& I16(std::initializer_list<int> values) {
        for (const int v : values) Append(static_cast<int16_t>(v));
        return *this;
    }
    ByteList& I32(std::initializer_list<int32_t> values) {
        for (const int32_t v : values) Append(v);
        return *this;
    }
    // The text's bytes and a zero byte.
    ByteList& Text(std::string_view text) {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        return *this;
    }
    const Bytes& bytes() const { return m_bytes; }

private:
    template <typename T>
    void Append(T value) {
        uint8_t raw[sizeof value];
        std::memcpy(raw, &value, sizeof value);
        m_bytes.insert(m_bytes.end(), raw, raw + sizeof value);
    }

    Bytes m_bytes;
};

inline int32_t Int32At(const Bytes& blob, std::size_t at) {
    return Tavoren::Codecs::ReadInt32(blob.data() + at);
}
inline int16_t Int16At(const Bytes& blob, std::size_t at) {
    return Tavoren::Codecs::ReadInt16(blob.data() + at);
}
inline void PutInt32(Bytes& blob, std::size_t at, int32_t v) {
    Tavoren::Codecs::WriteInt32(blob.data() + at, v);
}
inline std::string TextAt(const Bytes& blob, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(blob.data() + at));
}

// Blob offset of the record's RtlGroup (through the record slot).
inline std::size_t RecordGroupAt(const Bytes& blob) {
    return static_cast<std::size_t>(Int32At(blob, static_cast<std::size_t>(Int32At(blob, 16))));
}
// Blob offset of the record's first field.
inline std::size_t FirstFieldAt(const Bytes& blob) { return RecordGroupAt(blob) + 32; }

class RecordingRegistrar final : public Tavoren::IDescriptorRegistrar {
public:
    void AddTavKey(TavKey* key, int32_t n) noexcept override { keys.emplace_back(key, n); }
    void AddTavMemo(TavMemo* memo, int32_t n) noexcept override { memos.emplace_back(memo, n); }

    std::vector<std::pair<TavKey*, int32_t>> keys;
    std::vector<std::pair<TavMemo*, int32_t>> memos;
};

// Native blocks taken and not yet returned since construction.
class HeapBalance {
public:
    HeapBalance() : m_start(Tavoren::NativeHeap::Read()) {}
    int64_t Outstanding() const {
        const auto now = Tavoren::NativeHeap::Read();
        return static_cast<int64_t>(now.allocations - m_start.allocations) -
               static_cast<int64_t>(now.frees - m_start.frees);
    }

private:
    Tavoren::NativeHeap::Counters m_start;
};

// A descriptor read from a blob, released with everything it owns.
struct ReadFile {
    RecordingRegistrar registrar;
    Tavoren::TavFileTreePtr file;
    std::string driver;

    explicit ReadFile(const Bytes& blob) {
        Tavoren::DescriptorReader reader(registrar);
        file.reset(reader.NewTavFile(blob, driver));
    }
    Bytes Stream() const {
        const int32_t length =
            Tavoren::Codecs::ReadInt32(file->pTypeDesc + offsetof(GroupDesc, nNext));
        return Bytes(file->pTypeDesc, file->pTypeDesc + length);
    }
};

// One entry of a type-descriptor stream.
struct StreamEntry {
    std::size_t at = 0;
    uint8_t type = 0;
    uint8_t flags = 0;
    int32_t nSize = 0;
    int32_t nCount = 0;
    int32_t nNext = 0;
    std::string label;
    std::size_t end = 0;  // first byte after the entry's own bytes
};

// Every entry of a stream, root first, in stream order.
inline std::vector<StreamEntry> WalkStream(const Bytes& stream) {
    namespace Codecs = Tavoren::Codecs;
    std::vector<StreamEntry> entries;
    std::size_t p = 0;
    auto packed = [&]() {
        int32_t n = 0;
        const std::size_t used =
            Codecs::DecodePackedNumber(stream.data() + p, stream.size() - p, n);
        EXPECT_NE(used, 0u) << "packed number at " << p;
        p += used == 0 ? stream.size() - p : used;
        return n;
    };
    auto text = [&]() {
        std::string s(reinterpret_cast<const char*>(stream.data() + p));
        p += s.size() + 1;
        return s;
    };
    while (p < stream.size()) {
        StreamEntry e;
        e.at = p;
        e.type = stream[p];
        e.flags = stream[p + 1];
        p += 2;
        if (e.type == TAV_TYPE_GROUP) {
            e.nSize = Codecs::ReadInt32(stream.data() + p);
            e.nCount = Codecs::ReadInt32(stream.data() + p + 4);
            e.nNext = Codecs::ReadInt32(stream.data() + p + 8);
            p += 12;
        } else if (e.type == TAV_TYPE_DECIMAL || e.type == TAV_TYPE_PDECIMAL) {
            packed();
            packed();
        } else if (e.type == TAV_TYPE_STRING || e.type == TAV_TYPE_CSTRING ||
                   e.type == TAV_TYPE_PSTRING) {
            packed();
            if (e.flags & TAV_ENTRY_PICTURE) text();
        }
        if (e.flags & TAV_ENTRY_LABEL) e.label = text();
        if (e.flags & TAV_ENTRY_NAME) text();
        if (e.flags & TAV_ENTRY_OVERLAY) packed();
        if (e.flags & TAV_ENTRY_DIMS) {
            const int32_t dims = packed();
            for (int32_t i = 0; i < dims; ++i) packed();
        }
        e.end = p;
        entries.push_back(e);
    }
    return entries;
}

// Labels of the entries the engine numbers: after the root, in stream order,
// without overlay groups and their members.
inline std::vector<std::string> NumberedLabels(const Bytes& stream) {
    std::vector<std::string> labels;
    std::size_t skipUntil = 0;
    const std::vector<StreamEntry> entries = WalkStream(stream);
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const StreamEntry& e = entries[i];
        if (e.at < skipUntil) continue;
        if (e.flags & TAV_ENTRY_OVERLAY) {
            skipUntil = e.at + static_cast<std::size_t>(e.nNext);
            continue;
        }
        labels.push_back(e.label);
    }
    return labels;
}

}  // namespace DescriptorTest
