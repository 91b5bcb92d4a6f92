// Builds record layouts for the driver tests the way a TavFile carries them
// (a type-descriptor stream, keys and memos) and reads them back with
// Catalog::FromTavFile, so the tests see exactly what the engine sees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/catalog/Catalog.h"

namespace TavorenDrv::SqliteTest {

class TestLayout {
public:
    // Fields, appended to the innermost open group. Decimal sizes are in
    // bytes (2n-1 digits).
    TestLayout& Byte(const std::string& label) { return Scalar(TAV_TYPE_BYTE, label); }
    TestLayout& Short(const std::string& label) { return Scalar(TAV_TYPE_SHORT, label); }
    TestLayout& Long(const std::string& label) { return Scalar(TAV_TYPE_LONG, label); }
    TestLayout& ULong(const std::string& label) { return Scalar(TAV_TYPE_ULONG, label); }
    TestLayout& SReal(const std::string& label) { return Scalar(TAV_TYPE_SREAL, label); }
    TestLayout& Real(const std::string& label) { return Scalar(TAV_TYPE_REAL, label); }
    TestLayout& BFloat8(const std::string& label) { return Scalar(TAV_TYPE_BFLOAT8, label); }
    TestLayout& Date(const std::string& label) { return Scalar(TAV_TYPE_DATE, label); }
    TestLayout& Time(const std::string& label) { return Scalar(TAV_TYPE_TIME, label); }
    TestLayout& Decimal(const std::string& label, int32_t bytes, int32_t scale);
    TestLayout& PDecimal(const std::string& label, int32_t bytes, int32_t scale);
    TestLayout& String(const std::string& label, int32_t length);
    TestLayout& CString(const std::string& label, int32_t length);
    TestLayout& PString(const std::string& label, int32_t length);
    // A STRING(8) with its overlay group of a DATE and a TIME.
    TestLayout& DateTime(const std::string& label);
    // Dimensions of the entry added last.
    TestLayout& Dims(std::vector<int32_t> dims);
    TestLayout& Group(const std::string& label);
    TestLayout& End();

    // Components are field numbers, negative for descending.
    TestLayout& Key(const std::string& label, std::vector<int32_t> comps, int32_t flags = 0);
    TestLayout& Memo(const std::string& label, int32_t length = 1000);
    TestLayout& Blob(const std::string& label);

    Catalog Build() const;

private:
    struct Node {
        uint8_t nType = 0;
        std::string sLabel;
        int32_t nLength = 0;
        int32_t nScale = 0;
        std::vector<int32_t> aDims;
        bool bOverlay = false;
        std::vector<Node> aChildren;
    };
    struct KeySpec {
        std::string sLabel;
        std::vector<int32_t> aComps;
        int32_t nFlags;
    };
    struct MemoSpec {
        std::string sLabel;
        int32_t nLength;
        uint8_t nFlags;
    };

    TestLayout& Scalar(uint8_t type, const std::string& label);
    TestLayout& Sized(uint8_t type, const std::string& label, int32_t length, int32_t scale);
    Node& Open();
    static int32_t Size(const Node& n);
    static int32_t CountBelow(const Node& n);
    static void Write(const Node& n, std::vector<uint8_t>& out, int32_t overlay);

    Node m_root{TAV_TYPE_GROUP, "", 0, 0, {}, false, {}};
    std::vector<size_t> m_path;  // child indexes from the root to the open group
    std::vector<KeySpec> m_keys;
    std::vector<MemoSpec> m_memos;
};

}  // namespace TavorenDrv::SqliteTest
