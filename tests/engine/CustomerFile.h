// The file most engine tests work on: customers with four keys, a MEMO and a
// BLOB, on the MEMORY driver.
#pragma once

#include <string>

#include "EngineFixture.h"

namespace EngineTest {

// These values are positions counted from 1: the fields in the order CustomerStream adds them, the
// keys and memos in the order the Customers constructor declares them. Reordering either side
// breaks the match.
enum CustomerField { kId = 1, kName = 2, kCity = 3, kAmount = 4, kBorn = 5 };
enum CustomerKey { kById = 1, kByName = 2, kByCity = 3, kByIdDesc = 4, kDynamic = 5 };
enum CustomerMemo { kNotes = 1, kPhoto = 2 };

// The length is known only once Finish has closed the root, hence the order here. It comes to 4 +
// 20 + 12 + 5 + 4 = 45 bytes.
inline std::vector<uint8_t> CustomerStream(int32_t& recLen) {
    StreamBuilder b;
    b.Field(TAV_TYPE_LONG, "CUS:ID")
        .Field(TAV_TYPE_STRING, "CUS:NAME", 20)
        .Field(TAV_TYPE_STRING, "CUS:CITY", 12)
        .Field(TAV_TYPE_DECIMAL, "CUS:AMOUNT", 5, 2)
        .Field(TAV_TYPE_DATE, "CUS:BORN");
    auto s = b.Finish();
    recLen = b.RecordLength();
    return s;
}

class Customers : public TestFile {
public:
    explicit Customers(const std::string& name, std::string driver = "MEMORY")
        : TestFile(name, Stream(), Length(),
                   {{"CUS:BYID", {kId}, TAV_KEY_PRIMARY},
                    {"CUS:BYNAME", {kName}, TAV_KEY_DUP | TAV_KEY_NOCASE},
                    {"CUS:BYCITY", {kCity}, TAV_KEY_DUP | TAV_KEY_OPT},
                    {"CUS:BYIDDESC", {-kId}, 0},
                    {"CUS:DYNAMIC", {}, TAV_KEY_INDEX}},
                   {{"CUS:NOTES", 20},
                    {"CUS:PHOTO", 0, TAV_MEMO_ALWAYS | TAV_MEMO_BLOB | TAV_MEMO_BINARY}},
                   std::move(driver)) {}

    int32_t Run(int32_t op) { return b.Init(op).File(*this).Call(); }
    int32_t RunKey(int32_t op, int key) { return b.Init(op).File(*this).Key(Key(key)).Call(); }
    int32_t Create() { return Run(TAV_OP_CREATE); }
    int32_t Open(int32_t mode = 0x42) { return b.Init(TAV_OP_OPEN).File(*this).P1(mode).Call(); }
    int32_t Close() { return Run(TAV_OP_CLOSE); }
    // Clearing first keeps values of an earlier record out of the fields not set here, such as
    // kBorn. Memo buffers lie outside the record and keep their text.
    int32_t Add(int32_t id, const std::string& name, const std::string& city = "",
                const std::string& amount = "0") {
        Clear();
        SetLong(kId, id);
        SetText(kName, name);
        SetText(kCity, city);
        SetText(kAmount, amount);
        return Run(TAV_OP_ADD);
    }
    int32_t Next() { return Run(TAV_OP_NEXT); }
    int32_t Previous() { return Run(TAV_OP_PREVIOUS); }
    int32_t Records() { return Run(TAV_OP_RECORDS) == 0 ? b.d.nResult : -1; }

    // Walks the current order from its start and gives the ids.
    std::vector<int32_t> Walk(int32_t op, int key = 0) {
        key ? RunKey(TAV_OP_SET_KEY, key) : Run(TAV_OP_SET);
        std::vector<int32_t> ids;
        while (Run(op) == 0) {
            ids.push_back(GetLong(kId));
        }
        return ids;
    }

    Block b;

private:
    // Stream and Length each build their own stream, because the order in which constructor
    // arguments are evaluated is unspecified and one could not rely on the other's output.
    static std::vector<uint8_t> Stream() {
        int32_t n = 0;
        return CustomerStream(n);
    }
    static int32_t Length() {
        int32_t n = 0;
        CustomerStream(n);
        return n;
    }
};

}  // namespace EngineTest
