// The view comparison: the same views over the same records on MEMORY
// (which the engine walks join by join) and on an SQL driver (which runs a
// view as one query where it can), compared row by row, for joins of every
// kind, filters that translate to SQL, partly or not at all, and orders.
// The SQL drivers' tests share it; each brings its driver and OWNER.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../CustomerFile.h"

namespace TavorenDrv::ViewComparison {

using EngineTest::Block;
using EngineTest::Customers;
using EngineTest::StreamBuilder;
using EngineTest::TestFile;

enum OrderField { kNo = 1, kCust = 2, kTotal = 3 };
enum LineField { kOrder = 1, kLine = 2, kQty = 3 };
constexpr int32_t kId = EngineTest::kId;

class Orders : public TestFile {
public:
    Orders(const std::string& name, const std::string& driver)
        : TestFile(name, Stream(), 13,
                   {{"ORD:BYCUST", {kCust, kNo}, TAV_KEY_DUP}, {"ORD:BYNO", {kNo}, 0}}, {},
                   driver) {}
    static std::vector<uint8_t> Stream() {
        StreamBuilder b;
        b.Field(TAV_TYPE_LONG, "ORD:NO")
            .Field(TAV_TYPE_LONG, "ORD:CUST")
            .Field(TAV_TYPE_DECIMAL, "ORD:TOTAL", 5, 2);
        return b.Finish();
    }
};

class Lines : public TestFile {
public:
    Lines(const std::string& name, const std::string& driver)
        : TestFile(name, Stream(), 8, {{"LIN:BYORDER", {kOrder, -kLine}, TAV_KEY_DUP}}, {},
                   driver) {}
    static std::vector<uint8_t> Stream() {
        StreamBuilder b;
        b.Field(TAV_TYPE_LONG, "LIN:ORDER")
            .Field(TAV_TYPE_SHORT, "LIN:LINE")
            .Field(TAV_TYPE_SHORT, "LIN:QTY");
        return b.Finish();
    }
};

// Structure bytes, laid out the way the view writer writes them.
class Structure {
public:
    Structure& Word(int16_t v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        return *this;
    }
    Structure& Byte(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    Structure& All() { return Word(-1); }
    Structure& Only(const std::vector<int16_t>& fields) {
        Word(static_cast<int16_t>(fields.size()));
        for (int16_t f : fields) {
            Word(f);
        }
        return *this;
    }
    Structure& KeyJoin(int16_t link, bool inner) { return Byte(1).Word(link).Byte(inner ? 1 : 0); }
    Structure& FileJoin(const std::string& expression, bool inner) {
        Byte(0xFF);
        bytes.insert(bytes.end(), expression.begin(), expression.end());
        return Byte(0).Byte(inner ? 1 : 0);
    }
    std::vector<uint8_t> bytes;
};

// The view declarations: the structure and which key of which file each
// component is.
struct Shape {
    const char* name;
    Structure structure;
    // 'C' customers, 'O' orders, 'L' lines; the key number of a key join (0:
    // the file itself).
    std::vector<std::pair<char, int>> components;
};

std::vector<Shape> Shapes();

// The primary file's own order: record order or one of its keys.
extern const int kPrimaryOrders[4];

// Answers the bound function MINV the filters call.
void Answer(TavData* p);

// One set of the three files on one driver, with the same records whatever
// the driver.
class World {
public:
    World(const std::string& driver, const std::string& owner)
        : c(TableName("VC"), driver), o(TableName("VO"), driver), l(TableName("VL"), driver) {
        if (!owner.empty()) {
            for (TestFile* f : std::initializer_list<TestFile*>{&c, &o, &l}) {
                f->tav.szOwner = const_cast<char*>(owner.c_str());
                f->tav.nOwnerLen = static_cast<int32_t>(owner.size());
            }
        }
    }

    // Unique on a server that test programs running side by side share.
    static std::string TableName(const std::string& stem);

    void Fill();
    void Close() {
        for (TestFile* f : std::initializer_list<TestFile*>{&c, &o, &l}) {
            b.Init(TAV_OP_CLOSE).File(*f).Call();
        }
    }

    TestFile& FileOf(char which) {
        if (which == 'C') return c;
        if (which == 'O') return o;
        return l;
    }

    // The view's rows, one text each, or the error it ended with.
    std::vector<std::string> Rows(const Shape& shape, int primaryOrder, const std::string& filter,
                                  const std::string& order);

    Customers c;
    Orders o;
    Lines l;
    Block b;
    Block v;
};

// Every view of Shapes() with every filter and a choice of orders: `other`
// gives the rows `memory` gives.
void CompareEveryView(World& memory, World& other);

// Rows read after another file object changed and deleted records since the
// view's Set show the records as they are then.
void CheckChangesAfterSet(World& w);

}  // namespace TavorenDrv::ViewComparison
