// The declaration builder: field numbers, label lookup, modifiers, and the
// checks it makes on its own arguments.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "DescriptorTestSupport.h"
#include "descriptors/FileDeclaration.h"

namespace {

using namespace DescriptorTest;
using TavorenCompilerFile::FileDeclaration;

// Drives FileDeclaration through its chained calls and then asks it for numbers, items or its
// finished blob. Fields, keys and memos are numbered from 1, each kind on its own, and labels lead
// back to those numbers. A modifier acts on what was declared just before it, so the order of the
// chain matters: a misplaced one throws std::logic_error, a bad argument std::invalid_argument.
// Labels used as key components are the exception, since they are checked only when Blob() writes
// the bytes.
TEST(DeclarationBuilder, FieldsAreNumberedInPreOrderCountingGroupsAndPairsOnce) {
    FileDeclaration file("F");
    // G takes 2 before its members, H takes 4 inside it, and neither End takes a number. D is a
    // date and time pair but counts once, so E is 7.
    file.Long("A").Group("G").String("B", 3).Group("H").Long("C").End().DateTime("D").End().Long(
        "E");
    struct Expected {
        const char* label;
        int32_t number;
    };
    // Only the first row names Expected, which gives the list its element type; the other rows
    // convert to it.
    for (const Expected e :
         {Expected{"A", 1}, {"G", 2}, {"B", 3}, {"H", 4}, {"C", 5}, {"D", 6}, {"E", 7}}) {
        EXPECT_EQ(file.FieldNumber(e.label), e.number) << e.label;
    }
    EXPECT_EQ(file.FieldCount(), 7);
}

TEST(DeclarationBuilder, LabelsAreFoundInAnyCaseWithOrWithoutPrefix) {
    FileDeclaration file("F");
    file.Prefix("Cus").Long("Id").String("Name", 4).Key("NameKey", {"+Name"});
    for (const char* label : {"Name", "NAME", "name", "CUS:NAME", "cus:Name"}) {
        EXPECT_EQ(file.FieldNumber(label), 2) << label;
    }
    EXPECT_EQ(file.KeyNumber("cus:namekey"), 1);
    // A wrong prefix isn't dropped to find a match: the field Name exists, yet XYZ:NAME must fail.
    EXPECT_THROW(file.FieldNumber("XYZ:NAME"), std::invalid_argument);
    EXPECT_THROW(file.FieldNumber("Missing"), std::invalid_argument);
    EXPECT_THROW(file.KeyNumber("Missing"), std::invalid_argument);
}

TEST(DeclarationBuilder, ASharedLabelIsAmbiguous) {
    FileDeclaration file("F");
    // The numbers are A 1, X 2, B 3, X 4. X could mean 2 or 4 and throws, while B stays usable
    // because only the shared label is in doubt.
    file.Group("A").Long("X").End().Group("B").Long("X").End();
    EXPECT_THROW(file.FieldNumber("X"), std::invalid_argument);
    EXPECT_EQ(file.FieldNumber("B"), 3);
}

TEST(DeclarationBuilder, KeyLabelsResolveWhenTheBlobIsWritten) {
    FileDeclaration early("F");
    // The key comes before its fields, so its labels can't be resolved yet. B turns out to be
    // field 2 and the minus sign carries over, giving -2; A without a sign gives 1.
    early.Key("K", {"-B", "A"}).Long("A").Long("B");
    FileDeclaration numbered("F");
    numbered.Key("K", {-2, 1}).Long("A").Long("B");
    EXPECT_EQ(early.Blob(), numbered.Blob());

    FileDeclaration unknown("F");
    // Key must accept the unknown label here, since an exception on this line would escape the
    // test.
    unknown.Long("A").Key("K", {"+Nope"});
    EXPECT_THROW(unknown.Blob(), std::invalid_argument);
}

TEST(DeclarationBuilder, KeysAndMemosAreNumberedInDeclarationOrder) {
    FileDeclaration file("F");
    // Index shares the counter of Key, and Blob with a label shares that of Memo. Blob without
    // arguments is a different call, which writes the declaration out.
    file.Long("A").Key("K1", {1}).Index("K2", {1}).Key("K3").Memo("M1").Blob("B1").Memo("M2", 5);
    EXPECT_EQ(file.KeyNumber("K1"), 1);
    EXPECT_EQ(file.KeyNumber("K2"), 2);
    EXPECT_EQ(file.KeyNumber("K3"), 3);
    EXPECT_EQ(file.MemoNumber("M1"), 1);
    EXPECT_EQ(file.MemoNumber("B1"), 2);
    EXPECT_EQ(file.MemoNumber("M2"), 3);
}

TEST(DeclarationBuilder, ModifiersApplyToTheLastItemOfTheirKind) {
    struct Case {
        const char* what;
        void (*misuse)(FileDeclaration&);
    };
    const Case cases[] = {
        {"Dup after a field", [](FileDeclaration& f) { f.Long("A").Dup(); }},
        {"Primary before anything", [](FileDeclaration& f) { f.Primary(); }},
        {"Dim after a key", [](FileDeclaration& f) { f.Key("K").Dim({2}); }},
        {"Picture after a memo", [](FileDeclaration& f) { f.Memo("M").Picture("@s5"); }},
        {"Binary after a key", [](FileDeclaration& f) { f.Key("K").Binary(); }},
        {"ExternalName before anything", [](FileDeclaration& f) { f.ExternalName("x"); }},
        {"End without a group", [](FileDeclaration& f) { f.Long("A").End(); }},
    };
    for (const Case& c : cases) {
        FileDeclaration file("F");
        // std::invalid_argument derives from std::logic_error, so this check would accept it as
        // well.
        EXPECT_THROW(c.misuse(file), std::logic_error) << c.what;
    }

    // The chain works on a temporary, which is moved into the constant before the statement ends.
    // The first ExternalName follows a field and the second a key, so each names a different item.
    const FileDeclaration file = std::move(
        FileDeclaration("F").Long("A").ExternalName("a_col").Key("K", {1}).ExternalName("k_idx"));
    EXPECT_EQ(file.FieldByLabel("A").GetName(), "a_col");
    EXPECT_EQ(file.KeyByLabel("K").GetName(), "k_idx");
}

TEST(DeclarationBuilder, ArgumentsOutsideTheFormatAreRejected) {
    struct Case {
        const char* what;
        void (*declare)(FileDeclaration&);
    };
    // 32 digits is one past the largest count accepted below. The last row spells out its vector
    // type because a literal 0 also converts to a null pointer, so a bare {0} could be taken for a
    // list of labels.
    const Case cases[] = {
        {"no digits", [](FileDeclaration& f) { f.Decimal("D", 0); }},
        {"32 digits", [](FileDeclaration& f) { f.Decimal("D", 32); }},
        {"more places than digits", [](FileDeclaration& f) { f.PDecimal("D", 3, 4); }},
        {"negative length", [](FileDeclaration& f) { f.String("S", -1); }},
        {"dimension 0", [](FileDeclaration& f) { f.Long("L").Dim({0}); }},
        {"negative memo size", [](FileDeclaration& f) { f.Memo("M", -2); }},
        {"field number 0", [](FileDeclaration& f) { f.Key("K", std::vector<int32_t>{0}); }},
    };
    for (const Case& c : cases) {
        FileDeclaration file("F");
        EXPECT_THROW(c.declare(file), std::invalid_argument) << c.what;
    }
}

TEST(DeclarationBuilder, DecimalDigitsBecomeBytes) {
    struct Case {
        int32_t digits;
        int32_t bytes;
    };
    // The size is digits / 2 + 1 in whole numbers: 10 and 11 digits both take 6 bytes, and 31 take
    // 16.
    for (const Case c : {Case{1, 1}, {2, 2}, {10, 6}, {11, 6}, {31, 16}}) {
        FileDeclaration file("F");
        file.Decimal("D", c.digits, 1);
        EXPECT_EQ(file.FieldByLabel("D").GetLength(), c.bytes) << c.digits;
        EXPECT_EQ(file.FieldByLabel("D").GetPrecision(), 1);
    }
}

TEST(DeclarationBuilder, AMovedDeclarationKeepsItsKeys) {
    FileDeclaration original("F");
    original.Long("A").Key("K", {"+A"});
    const Bytes before = original.Blob();
    const FileDeclaration moved(std::move(original));
    // A key points back to the declaration that owns it, so a move has to redirect that pointer to
    // the new object.
    EXPECT_EQ(moved.KeyByLabel("K").GetFile(), &moved);
    EXPECT_EQ(moved.Blob(), before);
}

}  // namespace
