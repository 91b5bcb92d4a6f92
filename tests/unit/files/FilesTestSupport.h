// Shared helpers of the file-object tests: the generated customer file, whose slot
// buffers can be looked at, the block a request is expected to carry, and a
// byte-for-byte comparison that names the offsets that differ.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "CustomerFile.h"
#include "FakeEngine.h"
#include "bridge/CLegacyEvaluate.h"
#include "platform/ErrData.h"

namespace FilesTest {

using TavorenTest::FakeAnswer;
using TavorenTest::FakeEngine;
using TavorenTest::FakeRequest;
using TavorenTest::Field;

// The generated customer file, with its slot buffers and driver text in view.
class ProbeFile : public TavorenTest::CustomerFile {
public:
    using CustomerFile::CustomerFile;
    const char* DriverName() const { return m_sDrvName; }
    char* SlotBuffer(int k) const { return s[k]; }
    std::int32_t SlotCapacity(int k) const { return len[k]; }
    TavKey* KeyRecord(int i) const { return Field(m_pTavFile->ppKeys)[i]; }
    TavMemo* MemoRecord(int i) const { return Field(m_pTavFile->ppMemos)[i]; }
};

// What a file request is expected to carry besides the file and its driver.
struct ExpectedBlock {
    std::int32_t nOp = 0;
    TavKey* pTavKey = nullptr;
    TavKey* pTavKey2 = nullptr;
    std::int32_t nParam1 = 0;
    std::int32_t nParam2 = 0;
    // Raw bytes put into a slot; a slot without one offers its whole room.
    std::array<std::optional<std::string>, 3> slots;
};

inline TavData BlockOf(const ProbeFile& file, const ExpectedBlock& e) {
    TavData p;
    std::memset(&p, 0, sizeof p);
    p.nOp = e.nOp;
    p.pDriver = file.DriverName();
    p.pFile = file.GetTavFile();
    p.pTavKey = e.pTavKey;
    p.pTavKey2 = e.pTavKey2;
    p.nParam1 = e.nParam1;
    p.nParam2 = e.nParam2;
    for (int k = 0; k < 3; ++k) {
        p.aSlot[k].nCap = file.SlotCapacity(k);
        p.aSlot[k].nLen =
            e.slots[k] ? static_cast<std::int32_t>(e.slots[k]->size()) : file.SlotCapacity(k);
        p.aSlot[k].pBuf = file.SlotBuffer(k);
    }
    return p;
}

// Byte offsets at which the block the engine received differs from `expected`.
inline std::vector<std::size_t> DifferingOffsets(const FakeRequest& received,
                                                 const TavData& expected) {
    std::vector<std::size_t> offsets;
    const auto* want = reinterpret_cast<const std::uint8_t*>(&expected);
    for (std::size_t i = 0; i < sizeof(TavData); ++i) {
        if (received.raw[i] != want[i]) offsets.push_back(i);
    }
    return offsets;
}

inline void ExpectBlock(const FakeRequest& received, const ProbeFile& file,
                        const ExpectedBlock& e) {
    EXPECT_EQ(received.nOp, e.nOp);
    EXPECT_EQ(received.driver, "MEMORY");
    EXPECT_EQ(DifferingOffsets(received, BlockOf(file, e)), std::vector<std::size_t>{})
        << "request " << e.nOp;
    for (int k = 0; k < 3; ++k) {
        if (e.slots[k]) {
            EXPECT_EQ(received.slots[k].contents, *e.slots[k]) << "slot " << k + 1;
        }
    }
}

// The texts a closed customer file sends before each request.
inline ExpectedBlock NameTextBlock() {
    ExpectedBlock e;
    e.nOp = TAV_OP_SET_FILE_PROPERTY;
    e.slots[0] = std::to_string(TAV_PROP_NAME);
    e.slots[1] = "customers";
    return e;
}

inline FakeAnswer Success(std::int32_t kind = 0, std::int32_t nResult = 0) {
    FakeAnswer answer;
    answer.kind = kind;
    answer.nResult = nResult;
    return answer;
}

// Every test starts with an empty script, no recordings, no error, and the
// thread's engine context already made (its callback registration is not
// part of any test's requests).
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tavoren::CLegacyEvaluate::Evaluator();
        FakeEngine::Reset();
        Tavoren::ErrData::ClearError();
    }

    // The requests since the last Mark().
    std::vector<FakeRequest> Since() const {
        std::vector<FakeRequest> all = FakeEngine::Requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(m_mark, all.size())), all.end()};
    }
    void Mark() { m_mark = FakeEngine::RequestCount(); }

    // An open customer file: no texts are sent before its requests.
    static void OpenFile(ProbeFile& file) {
        file.Open(0x42);
        ASSERT_EQ(file.Status(), 0x42);
    }

private:
    std::size_t m_mark = 0;
};

}  // namespace FilesTest
