// The record layout read from a type-descriptor stream: field numbering,
// offsets of nested and repeated groups, date-time pairs and clearing.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/catalog/Catalog.h"
#include "engine/catalog/FieldAccess.h"

using namespace EngineTest;
using TavorenDrv::Catalog;
using TavorenDrv::FieldKind;

namespace {

TEST(Catalog, NumbersFieldsInPreOrderWithoutOverlays) {
    StreamBuilder b;
    b.Field(TAV_TYPE_LONG, "CUS:ID")
        .BeginGroup("CUS:ADDR", {2})
        .Field(TAV_TYPE_STRING, "CUS:STREET", 10)
        .Field(TAV_TYPE_SHORT, "CUS:NO")
        .EndGroup()
        .DateTime("CUS:STAMP")
        .Field(TAV_TYPE_LONG, "CUS:LIST", 0, 0, {3, 4})
        .Field(TAV_TYPE_PDECIMAL, "CUS:PRICE", 4, 2);
    auto stream = b.Finish();
    TestFile f("LAYOUT", stream, b.RecordLength());
    const Catalog c = Catalog::FromTavFile(f.tav);

    // The offsets follow from the sizes: ADDR is 10 + 2 = 12 bytes, twice, so it fills 4 to 27 and
    // STAMP starts at 28. LIST takes 3 * 4 elements of 4 bytes from 36 to 83, which puts PRICE at
    // 84 and the record's end at 88. Members of a group array carry the offset of its first
    // element.
    struct Expect {
        const char* label;
        FieldKind kind;
        int32_t offset;
        int32_t size;
        int32_t elements;
        int32_t parent;
    } expected[] = {
        {"CUS:ID", FieldKind::Long, 0, 4, 1, 0},
        {"CUS:ADDR", FieldKind::Group, 4, 12, 2, 0},
        {"CUS:STREET", FieldKind::String, 4, 10, 1, 2},
        {"CUS:NO", FieldKind::Short, 14, 2, 1, 2},
        {"CUS:STAMP", FieldKind::DateTime, 28, 8, 1, 0},
        {"CUS:LIST", FieldKind::Long, 36, 4, 12, 0},
        {"CUS:PRICE", FieldKind::PDecimal, 84, 4, 1, 0},
    };
    ASSERT_EQ(c.FieldCount(), 7) << "the overlay group of STAMP and its members are no fields";
    EXPECT_EQ(c.RecordLength(), 88);
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        const auto* fd = c.Field(static_cast<int32_t>(i) + 1);
        SCOPED_TRACE(e.label);
        EXPECT_EQ(fd->sLabel, e.label);
        EXPECT_EQ(fd->eKind, e.kind);
        EXPECT_EQ(fd->nOffset, e.offset);
        EXPECT_EQ(fd->nSize, e.size);
        EXPECT_EQ(fd->nElements, e.elements);
        EXPECT_EQ(fd->nParent, e.parent);
    }
    EXPECT_EQ(c.Field(7)->nScale, 2);
    EXPECT_EQ(c.FindLabel("cus:street")->nNumber, 3);
    EXPECT_EQ(c.Field(3)->BareLabel(), "STREET");

    // Clearing blanks the strings of every element of the group array.
    std::vector<uint8_t> record(88, 0xAA);
    // The 0xAA fill makes any byte that clearing leaves alone show up in the checks below.
    TavorenDrv::FieldAccess::ClearRecord(c, record.data());
    EXPECT_EQ(std::string(record.begin() + 4, record.begin() + 14), std::string(10, ' '));
    // The second ADDR element starts 12 bytes after the first, so its STREET is at 16 and its NO
    // at 26.
    EXPECT_EQ(std::string(record.begin() + 16, record.begin() + 26), std::string(10, ' '));
    EXPECT_EQ(record[26], 0);
    // Byte 83 is the last one of LIST, so the clearing has to reach the final array element.
    EXPECT_EQ(record[83], 0);
}

// The first key's components {2, -1} mean field 2 ascending, then field 1 descending: the sign
// gives the direction and the catalog keeps the positive number. The second key names field 3 in a
// stream of two fields.
TEST(Catalog, KeysAndMemosComeFromTheirRecords) {
    StreamBuilder b;
    b.Field(TAV_TYPE_LONG, "A:ID").Field(TAV_TYPE_STRING, "A:NAME", 8);
    auto stream = b.Finish();
    TestFile f("KEYS", stream, b.RecordLength(),
               {{"A:K", {2, -1}, TAV_KEY_DUP | TAV_KEY_NOCASE}, {"A:BAD", {3}, 0}}, {{"A:M", 5}});
    EXPECT_THROW(Catalog::FromTavFile(f.tav), std::exception) << "a component that names no field";
    // Lowering the count hides the bad key from the catalog, so the same file record can be read
    // again without the exception.
    f.tav.nKeys = 1;
    const Catalog c = Catalog::FromTavFile(f.tav);
    ASSERT_EQ(c.Keys().size(), 1u);
    const auto& k = c.Keys()[0];
    EXPECT_EQ(k.aComps.size(), 2u);
    EXPECT_EQ(k.aComps[1].nField, 1);
    EXPECT_TRUE(k.aComps[1].bDescending);
    EXPECT_TRUE(k.IsNoCase());
    EXPECT_FALSE(k.IsUnique());
    ASSERT_EQ(c.Memos().size(), 1u);
    EXPECT_EQ(c.Memos()[0].nLength, 5);
    EXPECT_EQ(c.Memos()[0].BareLabel(), "M");
}

}  // namespace
