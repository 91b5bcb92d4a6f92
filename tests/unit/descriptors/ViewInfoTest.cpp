// The view-descriptor writer: exact layouts, component order, and views
// that do not fit the format.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "DescriptorTestSupport.h"
#include "descriptors/FileDeclaration.h"
#include "descriptors/ViewDeclaration.h"

namespace {

using namespace DescriptorTest;
using TavorenCompilerFile::FileDeclaration;
using TavorenCompilerFile::ViewDeclaration;

// Header words.
constexpr std::size_t kFilterOffset = 0;
// This word and the filter word are zero when the view has no such text.
constexpr std::size_t kOrderOffset = 4;
constexpr std::size_t kStructOffset = 8;
// Counts bytes, not entries.
constexpr std::size_t kStructLen = 12;
constexpr std::size_t kComps = 16;
// The component bytes follow the structure directly, one for each component: 0 stands for a file
// and 1 for a key.
constexpr std::size_t kCompsOffset = 20;

// Cuts out the structure by the offset and length in the header, so a test can compare it without
// the texts before it or the component bytes after it. Nothing is checked against the size of the
// blob; both words have to be right.
Bytes Structure(const Bytes& blob) {
    const auto at = static_cast<std::ptrdiff_t>(Int32At(blob, kStructOffset));
    return Bytes(blob.begin() + at, blob.begin() + at + Int32At(blob, kStructLen));
}

// Fields are numbered from 1 in the order of declaration, so in `a` Id is 1, Name is 2 and Link is
// 3. Components point back at these objects, which is why the files are members that outlive the
// views made in a test.
class ViewInfo : public ::testing::Test {
protected:
    ViewInfo() {
        a.Prefix("A").Long("Id").String("Name", 10).Long("Link");
        b.Prefix("B").Long("Id").Long("Other").Key("K", {"+Id"});
        c.Prefix("C").Long("Code");
    }

    FileDeclaration a{"A"};
    FileDeclaration b{"B"};
    FileDeclaration c{"C"};
};

TEST_F(ViewInfo, KeyJoinExampleGivesThePublishedBytesAndComponents) {
    ViewDeclaration view(a);
    view.Project({1, 2}).JoinKey(b, "K", std::vector<int32_t>{3}).Inner();
    // The header's 24 bytes are followed by 17 of structure, so the components start at 41 and the
    // blob ends at 43. Within the structure, 2, 1, 2 is the projection with its count in front.
    // Then come a list of one join, one linking field with number 3, the inner flag, and -1 for a
    // join without a projection.
    const Bytes expected = ByteList()
                               .I32({0, 0, 24, 17, 2, 41})
                               .U8({0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x01,
                                    0x03, 0x00, 0x01, 0xFF, 0xFF, 0x00, 0x00})
                               .U8({0x00, 0x01})
                               .bytes();
    ASSERT_EQ(expected.size(), 43u);
    EXPECT_EQ(view.Blob(), expected);

    ASSERT_EQ(view.Components().size(), 2u);
    EXPECT_EQ(view.Components()[0].file, &a);
    EXPECT_FALSE(view.Components()[0].IsKey());
    // Compares addresses: the component refers to the key inside `b`, not to a copy.
    EXPECT_EQ(view.Components()[1].key, &b.KeyByLabel("K"));
    EXPECT_EQ(view.Components()[1].file, &b);
}

TEST_F(ViewInfo, ProjectionsAndLinksByLabel) {
    ViewDeclaration byLabel(a);
    // Labels match with or without the file's prefix and in either case, so A:NAME finds Name and
    // B:K finds K.
    byLabel.Project({"Id", "A:NAME"}).JoinKey(b, "B:K", {"Link"}).Inner();
    ViewDeclaration byNumber(a);
    byNumber.Project({1, 2}).JoinKey(b, "K", std::vector<int32_t>{3}).Inner();
    EXPECT_EQ(byLabel.Blob(), byNumber.Blob());

    // Linking fields belong to the file the join hangs from.
    ViewDeclaration wrongFile(a);
    // Succeeds although `a` has no field Other, because linking labels are looked up only when the
    // blob is written.
    wrongFile.JoinKey(b, "K", {"Other"});
    EXPECT_THROW(wrongFile.Blob(), std::invalid_argument);
}

TEST_F(ViewInfo, FileJoinWritesItsExpressionAndRecordsAFileComponent) {
    ViewDeclaration view(a);
    view.JoinFile(c, "C:Code = A:Id");
    const Bytes blob = view.Blob();
    // 0xFF stands where a key join has its number of linking fields and marks a join by
    // expression. The expression follows with its zero byte, then the inner flag, here 0, and -1
    // for no projection.
    const Bytes expected = ByteList()
                               .U8({0x00, 0x00, 0xFF, 0xFF})
                               .U8({0x01, 0xFF})
                               .Text("C:Code = A:Id")
                               .U8({0x00, 0xFF, 0xFF})
                               .U8({0x00, 0x00})
                               .bytes();
    EXPECT_EQ(Structure(blob), expected);
    EXPECT_EQ(Int32At(blob, kComps), 2);
    EXPECT_EQ(blob[static_cast<std::size_t>(Int32At(blob, kCompsOffset)) + 1], 0);
    ASSERT_EQ(view.Components().size(), 2u);
    EXPECT_EQ(view.Components()[1].file, &c);
    EXPECT_FALSE(view.Components()[1].IsKey());
}

TEST_F(ViewInfo, OnlyTheFirstJoinOfAListCarriesItsLength) {
    ViewDeclaration view(a);
    // End() closes the join opened last. Joins 1 and 2 therefore hang from the view, while 3, 4
    // and 5 hang from 2, which stays open until the blob is written.
    view.JoinFile(b, "1")
        .End()
        .JoinFile(c, "2")
        .JoinFile(b, "3")
        .End()
        .JoinFile(b, "4")
        .End()
        .JoinFile(b, "5");
    // The byte in front of a join is the length of the list it begins, or 0 when it continues one:
    // 2 before join 1, 3 before join 3, and 0 before the others.
    const Bytes expected = ByteList()
                               .U8({0x00, 0x00, 0xFF, 0xFF})
                               .U8({0x02, 0xFF, '1', 0, 0x00, 0xFF, 0xFF})
                               .U8({0x00, 0xFF, '2', 0, 0x00, 0xFF, 0xFF})
                               .U8({0x03, 0xFF, '3', 0, 0x00, 0xFF, 0xFF})
                               .U8({0x00, 0xFF, '4', 0, 0x00, 0xFF, 0xFF})
                               .U8({0x00, 0xFF, '5', 0, 0x00, 0xFF, 0xFF})
                               .U8({0x00, 0x00})
                               .bytes();
    const Bytes blob = view.Blob();
    EXPECT_EQ(Structure(blob), expected);
    // Components in pre-order: a join before its nested joins.
    const std::vector<const FileDeclaration*> order = {&a, &b, &c, &b, &b, &b};
    ASSERT_EQ(view.Components().size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(view.Components()[i].file, order[i]) << i;
    }
    EXPECT_EQ(Int32At(blob, kComps), 6);
}

TEST_F(ViewInfo, NegativeProjectionEntriesAreEscaped) {
    ViewDeclaration view(a);
    view.Project({-7, 2});
    // A negative entry becomes two words, -1 and its magnitude, so -7 is written as -1, 7. The
    // count stays 2 because it counts entries, not words.
    EXPECT_EQ(Structure(view.Blob()), ByteList().I16({0, 2, -1, 7, 2, 0}).bytes());
}

TEST_F(ViewInfo, FilterAndOrderTextsPrecedeTheStructure) {
    ViewDeclaration view(a);
    view.Filter("A:Id > 5").Order("+A:Name");
    const Bytes blob = view.Blob();
    EXPECT_EQ(Int32At(blob, kFilterOffset), 24);
    EXPECT_EQ(TextAt(blob, 24), "A:Id > 5");
    // The filter's eight characters and its zero byte take nine bytes, which puts the order text
    // at 33; that text takes eight more, so the structure begins at 41.
    EXPECT_EQ(Int32At(blob, kOrderOffset), 24 + 9);
    EXPECT_EQ(TextAt(blob, 33), "+A:Name");
    EXPECT_EQ(Int32At(blob, kStructOffset), 33 + 8);

    ViewDeclaration orderOnly(a);
    orderOnly.Order("x");
    const Bytes second = orderOnly.Blob();
    // An absent filter takes up no space, not even a zero byte, so the order text moves up to 24.
    EXPECT_EQ(Int32At(second, kFilterOffset), 0);
    EXPECT_EQ(Int32At(second, kOrderOffset), 24);
}

TEST_F(ViewInfo, ViewWithoutJoins) {
    ViewDeclaration view(a);
    const Bytes blob = view.Blob();
    EXPECT_EQ(Int32At(blob, kComps), 1);
    EXPECT_EQ(Structure(blob), ByteList().I16({0, -1, 0}).bytes());
    EXPECT_EQ(blob.size(), 24u + 6u + 1u);
    EXPECT_EQ(blob.back(), 0);
}

TEST_F(ViewInfo, ViewsBeyondTheFormatThrowBeforeAnyComponentIsAnnounced) {
    struct Case {
        const char* what;
        void (*declare)(ViewDeclaration&, const FileDeclaration& b, const FileDeclaration& c);
        const char* message;
    };
    const Case cases[] = {
        {"1001 components",
         [](ViewDeclaration& v, const FileDeclaration&, const FileDeclaration& c) {
             // Without End() each join nests in the one before. That keeps every list at length
             // one, so the total is exceeded and not the limit on a single list; the view's own
             // file makes it 1001.
             for (int i = 0; i < 1000; ++i) v.JoinFile(c, "x");
         },
         "1001 components"},
        {"256 joins in one list",
         [](ViewDeclaration& v, const FileDeclaration&, const FileDeclaration& c) {
             for (int i = 0; i < 256; ++i) v.JoinFile(c, "x").End();
         },
         "256 joins"},
        {"256 linking fields",
         [](ViewDeclaration& v, const FileDeclaration& b, const FileDeclaration&) {
             v.JoinKey(b, "K", std::vector<int32_t>(256, 1));
         },
         "256 linking fields"},
        {"link number beyond 16 bits",
         [](ViewDeclaration& v, const FileDeclaration& b, const FileDeclaration&) {
             v.JoinKey(b, "K", std::vector<int32_t>{40000});
         },
         "field number 40000"},
        {"projection number beyond 16 bits",
         [](ViewDeclaration& v, const FileDeclaration&, const FileDeclaration&) {
             v.Project({32768});
         },
         "field number 32768"},
        {"negative projection beyond 16 bits",
         [](ViewDeclaration& v, const FileDeclaration&, const FileDeclaration&) {
             // The magnitude is written as a 16-bit word of its own, and 32768 does not fit there,
             // although -32768 would fit as a signed value.
             v.Project({-32768});
         },
         "field number -32768"},
        {"nested projection beyond 16 bits",
         [](ViewDeclaration& v, const FileDeclaration&, const FileDeclaration& c) {
             v.JoinFile(c, "x").JoinFile(c, "y").Project({70000});
         },
         "field number 70000"},
    };
    for (const Case& c : cases) {
        ViewDeclaration view(a);
        // The loop variable hides the fixture's file `c`, hence `this->c`.
        c.declare(view, b, this->c);
        try {
            view.Blob();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
        // Components are filled in by a successful Blob() only. Even a fault deep in a nested join
        // must leave the list empty, so the limits are checked before the first component is
        // added.
        EXPECT_TRUE(view.Components().empty()) << c.what;
    }
}

TEST_F(ViewInfo, ValuesAtTheLimitsFit) {
    ViewDeclaration view(a);
    view.Project({32767, -32767});
    // 999 nested joins and the view's own file make exactly 1000 components. An empty expression
    // is accepted.
    for (int i = 0; i < 999; ++i) view.JoinFile(c, "");
    const Bytes blob = view.Blob();
    EXPECT_EQ(Int32At(blob, kComps), 1000);
    EXPECT_EQ(view.Components().size(), 1000u);
    // Skips the leading zero word and takes the next four words: the count 2, then 32767, then
    // -32767 in its escaped form.
    const Bytes structure = Structure(blob);
    EXPECT_EQ(Bytes(structure.begin() + 2, structure.begin() + 10),
              ByteList().I16({2, 32767, -1, 32767}).bytes());
}

TEST_F(ViewInfo, JoinModifiersNeedAnOpenJoin) {
    ViewDeclaration view(a);
    EXPECT_THROW(view.Inner(), std::logic_error);
    EXPECT_THROW(view.End(), std::logic_error);
    // A key label is looked up at once, unlike linking labels, so the error comes from JoinKey and
    // not from Blob().
    EXPECT_THROW(view.JoinKey(b, "NoSuchKey", {"Id"}), std::invalid_argument);
}

}  // namespace
