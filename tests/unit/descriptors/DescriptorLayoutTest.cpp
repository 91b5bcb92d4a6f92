// The record layout read back from a descriptor's type-descriptor stream:
// offsets, element sizes, dimensions with their strides, and field numbers
// as the engine counts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "descriptors/DescriptorLayout.h"
#include "descriptors/FileDeclaration.h"
#include "unit/descriptors/DescriptorTestSupport.h"

namespace {

using namespace DescriptorTest;
using Tavoren::DescriptorLayout;
using TavorenCompilerFile::FileDeclaration;

// Sends one sample record through the whole path: Shop declares it, ReadFile turns its blob into a
// TavFile, and DescriptorLayout::FromTavFile reads the fields back from the stream. The results
// are compared with offsets worked out by hand and with the numbers the declaration gives itself.
// The second test damages the record length and then a group size, because the layout must refuse
// a descriptor whose figures disagree.
FileDeclaration Shop() {
    FileDeclaration d("Shop");
    d.Prefix("SHP").Long("Id").DateTime("Stamp").Decimal("Price", 7, 2);
    d.Group("Lines").Dim({3}).Short("Qty").Group("Tags").Dim({2}).String("Tag", 4).End().End();
    d.Byte("Flag").Dim({2, 3});
    return d;
}

TEST(DescriptorLayout, PlacesEveryFieldAsTheStreamSays) {
    const FileDeclaration shop = Shop();
    const ReadFile read(shop.Blob());
    const DescriptorLayout layout = DescriptorLayout::FromTavFile(*read.file);

    // Dimensions run from the outermost group inwards and include inherited ones: Tag declares
    // none itself but has {3, 2}. A stride is the byte distance between neighbouring elements of
    // that dimension.
    struct Expected {
        const char* label;
        std::int32_t number;
        std::int32_t type;
        std::int32_t offset;
        std::int32_t size;
        std::vector<std::int32_t> dims;
        std::vector<std::int32_t> strides;
    };
    // A Lines element is 2 + 2 * 4 bytes, a Tags element 4; Tag's indexes are
    // (line, tag).
    const Expected expected[] = {
        {"SHP:ID", 1, TAV_TYPE_LONG, 0, 4, {}, {}},
        {"SHP:STAMP", 2, TAV_TYPE_DATE_TIME_PAIR, 4, 8, {}, {}},
        {"SHP:PRICE", 3, TAV_TYPE_DECIMAL, 12, 4, {}, {}},
        {"SHP:LINES", 4, TAV_TYPE_GROUP, 16, 10, {3}, {10}},
        {"SHP:QTY", 5, TAV_TYPE_SHORT, 16, 2, {3}, {10}},
        {"SHP:TAGS", 6, TAV_TYPE_GROUP, 18, 4, {3, 2}, {10, 4}},
        {"SHP:TAG", 7, TAV_TYPE_STRING, 18, 4, {3, 2}, {10, 4}},
        {"SHP:FLAG", 8, TAV_TYPE_BYTE, 46, 1, {2, 3}, {3, 1}},
    };
    // Stamp gives one field, although the stream describes such a pair with several entries.
    ASSERT_EQ(layout.Fields().size(), std::size(expected));
    // 4 + 8 + 4 for the first three fields, 3 * 10 for Lines and 2 * 3 for Flag.
    EXPECT_EQ(layout.RecordLength(), 52);
    for (const Expected& e : expected) {
        const Tavoren::RecordField* f = layout.Find(e.label);
        ASSERT_NE(f, nullptr) << e.label;
        EXPECT_EQ(f->nNumber, e.number) << e.label;
        EXPECT_EQ(f->nNumber, shop.FieldNumber(e.label)) << e.label;
        EXPECT_EQ(f->nType, e.type) << e.label;
        EXPECT_EQ(f->nOffset, e.offset) << e.label;
        EXPECT_EQ(f->nSize, e.size) << e.label;
        EXPECT_EQ(f->aDims, e.dims) << e.label;
        EXPECT_EQ(f->aStrides, e.strides) << e.label;
    }
    EXPECT_EQ(layout.Find("shp:price")->nPlaces, 2);
    // Both spellings must lead to the same entry, not just to equal ones.
    EXPECT_EQ(layout.Find("qty"), layout.Find("SHP:QTY"));
    EXPECT_EQ(layout.Find("Nothing"), nullptr);

    const Tavoren::RecordField& tag = *layout.Find("Tag");
    // Indexes start at 1, so {3, 2} skips two lines and one tag: 18 + 20 + 4 = 42.
    EXPECT_EQ(tag.OffsetOf(std::array{3, 2}), 18 + 2 * 10 + 4);
    EXPECT_THROW(tag.OffsetOf(std::array{4, 1}), std::out_of_range);
    // Tag needs one index per dimension, so a single index is refused too.
    EXPECT_THROW(tag.OffsetOf(std::array{1}), std::out_of_range);
}

TEST(DescriptorLayout, RefusesAStreamThatContradictsItself) {
    const FileDeclaration shop = Shop();
    const ReadFile read(shop.Blob());
    TavFile& file = *read.file;
    file.nRecLen += 1;
    EXPECT_THROW(DescriptorLayout::FromTavFile(file), std::invalid_argument);
    // Restored so that the next refusal can only come from the group size.
    file.nRecLen -= 1;

    // The Lines group claims one byte more per element than its members take.
    const Bytes stream = read.Stream();
    const auto entries = WalkStream(stream);
    const auto lines = *std::find_if(entries.begin(), entries.end(),
                                     [](const auto& e) { return e.label == "SHP:LINES"; });
    // The type byte and the flags byte come first, so the element size sits 2 bytes into the
    // entry. It goes from 10 to 11.
    const std::int32_t size = Tavoren::Codecs::ReadInt32(file.pTypeDesc + lines.at + 2);
    Tavoren::Codecs::WriteInt32(file.pTypeDesc + lines.at + 2, size + 1);
    EXPECT_THROW(DescriptorLayout::FromTavFile(file), std::invalid_argument);
}

}  // namespace
