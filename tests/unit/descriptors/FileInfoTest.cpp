// The file-descriptor writer: exact layouts, text forms, type codes, keys,
// memos, collections, and declarations that do not fit the format.

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>

#include "DescriptorTestSupport.h"
#include "descriptors/CFileInfo.h"
#include "descriptors/FileDeclaration.h"

namespace {

using namespace DescriptorTest;
using TavorenCompilerFile::CFileInfo;
using TavorenCompilerFile::FieldType;
using TavorenCompilerFile::FileDeclaration;

// Header offsets.
constexpr std::size_t kDriverOffset = 0;
constexpr std::size_t kNameOffset = 4;
constexpr std::size_t kDriverStringOffset = 8;
constexpr std::size_t kOwnerOffset = 12;
// The header is packed: a one-byte count at 24 is followed at once by its four-byte offset at 25,
// and the memo pair at 29 and 30 repeats this. The attribute byte at 34 ends the 35 fixed bytes.
// The gap before 24 holds the record slot offset at 16, which RecordGroupAt reads.
constexpr std::size_t kKeys = 24;
constexpr std::size_t kKeysOffset = 25;
constexpr std::size_t kMemos = 29;
constexpr std::size_t kMemosOffset = 30;
constexpr std::size_t kAttr = 34;

// Driver and prefix are given in lower case and the labels in mixed case, so the expected bytes
// also show the upper-casing. The key names its component by label, which the writer has to turn
// into field number 1.
FileDeclaration Cust() {
    FileDeclaration cust("Cust");
    cust.Prefix("cus").Driver("drv").Long("Id").Key("IdKey", {"+Id"});
    return cust;
}

// Pins the whole layout at once. The header fills 0 to 34, "DRV" starts at 35 and "CUST" at 39,
// and the record slot at 44 points to the group at 48. That group spans 63 bytes, its own 32 and a
// field of 31, so the key slot falls at 111 and the key at 115. Header and slot values count from
// the start of the blob, while offsets inside a group, field or key count from the start of that
// structure.
TEST(FileInfo, CustExampleGivesThePublishedBytes) {
    const Bytes expected = ByteList()
                               .I32({35, 39, 0, 0, 44, 0})
                               .U8({1})
                               .I32({111})
                               .U8({0})
                               .I32({0})
                               .U8({0})
                               .Text("DRV")
                               .Text("CUST")
                               .I32({48})
                               .I32({63, 22, 0, 0, 0, 0, 1, 32})
                               .I32({31, 6, 24, 0, 0, 0})
                               .Text("CUS:ID")
                               .I32({115})
                               .I32({0, 17, 0})
                               .U8({1})
                               .I32({27})
                               .Text("CUS:IDKEY")
                               .I32({1})
                               .bytes();
    // Checks the hand-written table before it is compared: 35 header, 9 text, 4 slot, 32 group, 31
    // field, 4 slot and 31 key bytes make 146. A slip in the table stops the test here.
    ASSERT_EQ(expected.size(), 146u);
    EXPECT_EQ(Cust().Blob(), expected);
}

TEST(FileInfo, FileNameIsNameAsDeclaredElseUpperLabelElseAbsent) {
    // An explicit name wins over the label and keeps its mixed case, unlike the label fallback
    // below.
    const Bytes named = FileDeclaration("Cust").Name("Data.Dat").Blob();
    EXPECT_EQ(TextAt(named, static_cast<std::size_t>(Int32At(named, kNameOffset))), "Data.Dat");

    const Bytes labelled = FileDeclaration("Cust").Blob();
    EXPECT_EQ(TextAt(labelled, static_cast<std::size_t>(Int32At(labelled, kNameOffset))), "CUST");

    // Without a name or a label the offset stays 0. That value can mean "absent" because blob
    // offset 0 lies in the header, where no text can start.
    EXPECT_EQ(Int32At(FileDeclaration().Blob(), kNameOffset), 0);
}

TEST(FileInfo, DriverIsUpperCasedWhileOptionsAndOwnerKeepTheirCase) {
    const Bytes blob = FileDeclaration("F")
                           .Driver("sqlite")
                           .DriverString("BusyTimeout=5")
                           .Owner("db.Sqlite")
                           .Blob();
    // Only the driver name changes case. The option string and the owner are compared in mixed
    // case, so upper-casing them as well would fail the next two checks.
    EXPECT_EQ(TextAt(blob, static_cast<std::size_t>(Int32At(blob, kDriverOffset))), "SQLITE");
    EXPECT_EQ(TextAt(blob, static_cast<std::size_t>(Int32At(blob, kDriverStringOffset))),
              "BusyTimeout=5");
    EXPECT_EQ(TextAt(blob, static_cast<std::size_t>(Int32At(blob, kOwnerOffset))), "db.Sqlite");

    // Each of the three texts is optional on its own account, and a missing one leaves offset 0
    // instead of pointing to an empty string.
    const Bytes bare = FileDeclaration("F").Blob();
    EXPECT_EQ(Int32At(bare, kDriverOffset), 0);
    EXPECT_EQ(Int32At(bare, kDriverStringOffset), 0);
    EXPECT_EQ(Int32At(bare, kOwnerOffset), 0);
}

TEST(FileInfo, CharactersKeepTheirLowEightBits) {
    // U+0141 U+00F3 d U+017A: kept as declared, so no locale is involved.
    const Bytes blob = FileDeclaration("F").Name("\u0141\u00F3d\u017A").Blob();
    const auto at = static_cast<std::size_t>(Int32At(blob, kNameOffset));
    // Five bytes are compared, so the closing zero is covered too and a name with extra bytes per
    // character would fail.
    EXPECT_EQ(Bytes(blob.begin() + static_cast<std::ptrdiff_t>(at),
                    blob.begin() + static_cast<std::ptrdiff_t>(at) + 5),
              (Bytes{0x41, 0xF3, 0x64, 0x7A, 0x00}));
}

// Each option owns one bit, and the last case sets all six: 1 + 2 + 4 + 8 + 16 + 32 = 63. The
// owner bit depends on the text having content, so an empty owner leaves it clear.
TEST(FileInfo, AttributeBits) {
    struct Case {
        const char* what;
        // The lambdas capture nothing, which is what lets them convert to this plain function
        // pointer. A case that needs a capture would require another type here.
        void (*declare)(FileDeclaration&);
        int attr;
    };
    const Case cases[] = {
        {"none", [](FileDeclaration&) {}, 0},
        {"owner", [](FileDeclaration& f) { f.Owner("secret"); }, 1},
        {"empty owner", [](FileDeclaration& f) { f.Owner(""); }, 0},
        {"encrypt", [](FileDeclaration& f) { f.Encrypt(); }, 2},
        {"create", [](FileDeclaration& f) { f.Create(); }, 4},
        {"reclaim", [](FileDeclaration& f) { f.Reclaim(); }, 8},
        {"thread", [](FileDeclaration& f) { f.Thread(); }, 16},
        {"oem", [](FileDeclaration& f) { f.Oem(); }, 32},
        {"bindable is not carried", [](FileDeclaration& f) { f.Bindable(); }, 0},
        {"all",
         [](FileDeclaration& f) { f.Owner("o").Encrypt().Create().Reclaim().Thread().Oem(); }, 63},
    };
    for (const Case& c : cases) {
        FileDeclaration file("F");
        c.declare(file);
        EXPECT_EQ(file.Blob()[kAttr], c.attr) << c.what;
    }
}

TEST(FileInfo, LabelsCarryTheUpperCasePrefix) {
    struct Case {
        // An empty optional means Prefix() is not called at all, which is kept apart from calling
        // it with an empty string. Both must store the bare label, without a leading colon.
        std::optional<std::string> prefix;
        const char* stored = nullptr;
    };
    const Case cases[] = {{"Cus", "CUS:NAME"}, {std::nullopt, "NAME"}, {"", "NAME"}};
    for (const Case& c : cases) {
        FileDeclaration file("F");
        if (c.prefix) file.Prefix(*c.prefix);
        const Bytes blob = file.Long("Name").Blob();
        const std::size_t field = FirstFieldAt(blob);
        // The label offset at +8 is relative to the field, so the field's own position has to be
        // added before the text is read.
        EXPECT_EQ(TextAt(blob, field + static_cast<std::size_t>(Int32At(blob, field + 8))),
                  c.stored)
            << c.prefix.value_or("(none)");
    }
}

// Types without a stored code are written as 0 instead of being rejected, and so is the value 99
// that has no enumerator in this table. DATE_TIME is the one case with a negative code.
TEST(FileInfo, StoredTypeCodesAndExtensions) {
    struct Case {
        FieldType type;
        int32_t code;
        int32_t fixedSize;  // 24, or 32 with the extension
    };
    const Case cases[] = {
        {FieldType::BYTE, 1, 24},
        {FieldType::SBYTE, 1, 24},
        {FieldType::SHORT, 2, 24},
        {FieldType::USHORT, 3, 24},
        {FieldType::DATE, 4, 24},
        {FieldType::TIME, 5, 24},
        {FieldType::LONG, 6, 24},
        {FieldType::ULONG, 7, 24},
        {FieldType::SREAL, 8, 24},
        {FieldType::REAL, 9, 24},
        {FieldType::DECIMAL, 10, 32},
        {FieldType::PDECIMAL, 11, 32},
        {FieldType::BFLOAT4, 13, 24},
        {FieldType::BFLOAT8, 14, 24},
        {FieldType::STRING, 18, 32},
        {FieldType::CSTRING, 19, 32},
        {FieldType::PSTRING, 20, 32},
        {FieldType::ASTRING, 43, 32},
        {FieldType::DATE_TIME, -1, 32},
        {FieldType::ENDGROUP, 0, 24},
        {FieldType::ANY, 0, 24},
        {FieldType::SIGNED, 0, 24},
        {FieldType::UNSIGNED, 0, 24},
        {FieldType::MEMO, 0, 24},
        {FieldType::CLASS, 0, 24},
        {FieldType::LIKE, 0, 24},
        {FieldType::QUEUE, 0, 24},
        {FieldType::BLOB, 0, 24},
        {FieldType::PICTURE, 0, 24},
        {FieldType::TYPE, 0, 24},
        {FieldType::FILE, 0, 24},
        {FieldType::KEY, 0, 24},
        {FieldType::WINDOW, 0, 24},
        {FieldType::VIEW, 0, 24},
        {FieldType::BSTRING, 0, 24},
        {FieldType::REPORT, 0, 24},
        {static_cast<FieldType>(99), 0, 24},
    };
    for (const Case& c : cases) {
        // Each type gets a label, an external name and a dimension, even where a real declaration
        // would not have them, so that one set of checks fits every row. The external name differs
        // from the label only by case.
        const Bytes blob =
            FileDeclaration("F").Field(c.type, "X", 5).ExternalName("x").Dim({3}).Blob();
        const std::size_t field = FirstFieldAt(blob);
        const int32_t type = static_cast<int32_t>(c.type);
        EXPECT_EQ(Int32At(blob, field + 4), c.code) << type;
        // Every type keeps its label, name and dimensions; they start after the fixed part.
        EXPECT_EQ(Int32At(blob, field + 8), c.fixedSize) << type;
        EXPECT_EQ(TextAt(blob, field + static_cast<std::size_t>(c.fixedSize)), "X") << type;
        // The label "X" and its zero byte take two bytes, so the name follows at 26 for a 24-byte
        // fixed part and at 34 for a 32-byte one.
        EXPECT_EQ(Int32At(blob, field + 12), c.fixedSize + 2) << type;
        EXPECT_EQ(Int32At(blob, field + 16), 1) << type;
        // The dimension list is found through its offset at +20, again relative to the field, and
        // its single entry is the 3 declared above.
        EXPECT_EQ(Int32At(blob, field + static_cast<std::size_t>(Int32At(blob, field + 20))), 3)
            << type;
    }
}

TEST(FileInfo, ExtensionWords) {
    // The first extension word is the storage size and not the digit count: 11 digits and a sign
    // at half a byte each take 6 bytes. The second word holds the 2 decimal places.
    const Bytes decimal = FileDeclaration("F").Decimal("Balance", 11, 2).Blob();
    EXPECT_EQ(Int32At(decimal, FirstFieldAt(decimal) + 24), 6);
    EXPECT_EQ(Int32At(decimal, FirstFieldAt(decimal) + 28), 2);

    // DATE_TIME uses the same two words, with a size of 8 and nothing in the second.
    const Bytes pair = FileDeclaration("F").DateTime("Stamp").Blob();
    EXPECT_EQ(Int32At(pair, FirstFieldAt(pair) + 24), 8);
    EXPECT_EQ(Int32At(pair, FirstFieldAt(pair) + 28), 0);
}

TEST(FileInfo, NullPictureIsAbsentAndEmptyPictureIsALoneZeroByte) {
    // For strings the second extension word is the picture's offset, so 0 here means that no
    // picture was declared.
    const Bytes none = FileDeclaration("F").String("S", 10).Blob();
    EXPECT_EQ(Int32At(none, FirstFieldAt(none) + 28), 0);

    const Bytes empty = FileDeclaration("F").String("S", 10).Picture("").Blob();
    const std::size_t field = FirstFieldAt(empty);
    // An empty picture is still written: its offset is 32, just after the fixed part, and its zero
    // byte pushes the label from 32 to 33. Treating empty like null would lose this difference.
    EXPECT_EQ(Int32At(empty, field + 28), 32);
    EXPECT_EQ(empty[field + 32], 0);
    EXPECT_EQ(Int32At(empty, field + 8), 33);

    const Bytes picture = FileDeclaration("F").String("S", 10).Picture("@s10").Blob();
    EXPECT_EQ(TextAt(picture, FirstFieldAt(picture) + 32), "@s10");
}

TEST(FileInfo, GroupDimensionsComeAfterItsTextsAndBeforeItsMembers) {
    // FirstFieldAt skips the record's own group, so the offsets below belong to G, the first
    // member of the record.
    const Bytes blob = FileDeclaration("F").Group("G").Dim({10}).Long("A").End().Blob();
    const std::size_t group = FirstFieldAt(blob);
    EXPECT_EQ(Int32At(blob, group + 4), 22);
    EXPECT_EQ(Int32At(blob, group + 16), 1);
    // The 32 fixed bytes and the two of "G" put the dimension list at 34. Its one four-byte entry
    // moves the first member to 38, and with 24 + 2 bytes for A the group spans 64.
    const int32_t dims = Int32At(blob, group + 20);
    EXPECT_EQ(Int32At(blob, group + static_cast<std::size_t>(dims)), 10);
    // The member count is 1: End() closes the group without adding an entry to it.
    EXPECT_EQ(Int32At(blob, group + 24), 1);
    EXPECT_EQ(Int32At(blob, group + 28), dims + 4);
    // The group's size spans its member.
    EXPECT_EQ(Int32At(blob, group), dims + 4 + 24 + 2);
}

TEST(FileInfo, KeyComponentsAreNegatedWhenDescending) {
    // Components given by number are written as they stand, even though this declaration has no
    // fields for them to refer to.
    const Bytes byNumber = FileDeclaration("F").Key("K", {2, -4}).Blob();
    // B and D are the second and fourth fields, so "+B" and "-D" must give the same 2 and -4 as
    // the numeric form. The four fields are there to make position and label distinguishable.
    const Bytes byLabel =
        FileDeclaration("F").Long("A").Long("B").Long("C").Long("D").Key("K", {"+B", "-D"}).Blob();
    for (const Bytes* blob : {&byNumber, &byLabel}) {
        // Two steps lead to a key: the header gives the slot table, and the slot gives the key's
        // blob offset. The offsets read after that are relative to the key.
        const auto key = static_cast<std::size_t>(
            Int32At(*blob, static_cast<std::size_t>(Int32At(*blob, kKeysOffset))));
        EXPECT_EQ((*blob)[key + 12], 2);
        // The component list offset sits at +13, straight after the one-byte count at +12, so it
        // is not aligned and has to be read through Int32At.
        const std::size_t comps = key + static_cast<std::size_t>(Int32At(*blob, key + 13));
        EXPECT_EQ(Int32At(*blob, comps), 2);
        EXPECT_EQ(Int32At(*blob, comps + 4), -4);
    }
}

// Dup, Opt, NoCase and Primary add 1, 2, 4 and 16, which makes 23 together. An index starts from
// 0x4001, which already contains the Dup bit, so Dup() changes nothing there while NoCase() gives
// 0x4005.
TEST(FileInfo, KeyFlags) {
    struct Case {
        const char* what;
        void (*declare)(FileDeclaration&);
        int32_t flags;
    };
    const Case cases[] = {
        {"plain key", [](FileDeclaration& f) { f.Key("K", {1}); }, 0},
        {"dup", [](FileDeclaration& f) { f.Key("K", {1}).Dup(); }, 1},
        {"opt", [](FileDeclaration& f) { f.Key("K", {1}).Opt(); }, 2},
        {"nocase", [](FileDeclaration& f) { f.Key("K", {1}).NoCase(); }, 4},
        {"primary", [](FileDeclaration& f) { f.Key("K", {1}).Primary(); }, 16},
        {"all of a key", [](FileDeclaration& f) { f.Key("K", {1}).Dup().Opt().NoCase().Primary(); },
         23},
        {"index", [](FileDeclaration& f) { f.Index("K", {1}); }, 0x4001},
        {"index nocase", [](FileDeclaration& f) { f.Index("K", {1}).NoCase(); }, 0x4005},
        {"index dup", [](FileDeclaration& f) { f.Index("K", {1}).Dup(); }, 0x4001},
    };
    for (const Case& c : cases) {
        FileDeclaration file("F");
        c.declare(file);
        const Bytes blob = file.Blob();
        const auto key = static_cast<std::size_t>(
            Int32At(blob, static_cast<std::size_t>(Int32At(blob, kKeysOffset))));
        EXPECT_EQ(Int32At(blob, key + 8), c.flags) << c.what;
    }
}

TEST(FileInfo, KeyTextsAndAbsentComponentList) {
    const Bytes blob = FileDeclaration("F").Prefix("P").Key("Dyn").ExternalName("dyn_idx").Blob();
    const auto key = static_cast<std::size_t>(
        Int32At(blob, static_cast<std::size_t>(Int32At(blob, kKeysOffset))));
    // The external name comes first, directly after the key's 17 fixed bytes, and the label
    // follows it. The label is therefore reached through its own offset at +4.
    EXPECT_EQ(Int32At(blob, key), 17);
    EXPECT_EQ(TextAt(blob, key + 17), "dyn_idx");
    EXPECT_EQ(TextAt(blob, key + static_cast<std::size_t>(Int32At(blob, key + 4))), "P:DYN");
    // A key declared without components has both a zero count and a zero list offset.
    EXPECT_EQ(blob[key + 12], 0);
    EXPECT_EQ(Int32At(blob, key + 13), 0);
}

TEST(FileInfo, MemoFlagsAndLengths) {
    struct Case {
        const char* what;
        void (*declare)(FileDeclaration&);
        int flags;
        int32_t length;
    };
    // Flag 1 is set in every case, Binary() adds 2 and a BLOB adds 4, so a binary BLOB gives 7. A
    // size that is left out is stored as length 0.
    const Case cases[] = {
        {"blob without size", [](FileDeclaration& f) { f.Blob("B"); }, 5, 0},
        {"binary blob without size", [](FileDeclaration& f) { f.Blob("B").Binary(); }, 7, 0},
        {"memo of 200", [](FileDeclaration& f) { f.Memo("M", 200); }, 1, 200},
        {"binary memo", [](FileDeclaration& f) { f.Memo("M", 10).Binary(); }, 3, 10},
        {"memo without size", [](FileDeclaration& f) { f.Memo("M"); }, 1, 0},
    };
    for (const Case& c : cases) {
        FileDeclaration file("F");
        c.declare(file);
        const Bytes blob = file.Blob();
        const auto memo = static_cast<std::size_t>(
            Int32At(blob, static_cast<std::size_t>(Int32At(blob, kMemosOffset))));
        EXPECT_EQ(blob[memo + 8], 0) << c.what;
        EXPECT_EQ(blob[memo + 9], c.flags) << c.what;
        EXPECT_EQ(Int32At(blob, memo + 10), c.length) << c.what;
    }
}

TEST(FileInfo, MemoNameComesBeforeItsLabel) {
    const Bytes blob =
        FileDeclaration("F").Prefix("cus").Memo("Notes", 20).ExternalName("notes_col").Blob();
    const auto memo = static_cast<std::size_t>(
        Int32At(blob, static_cast<std::size_t>(Int32At(blob, kMemosOffset))));
    // A memo has 14 fixed bytes. "notes_col" and its zero byte take 10 more, which puts the label
    // at 24.
    EXPECT_EQ(Int32At(blob, memo), 14);
    EXPECT_EQ(TextAt(blob, memo + 14), "notes_col");
    EXPECT_EQ(Int32At(blob, memo + 4), 14 + 10);
    EXPECT_EQ(TextAt(blob, memo + 24), "CUS:NOTES");
}

TEST(FileInfo, AbsentAndEmptyCollectionsDiffer) {
    const Bytes absent = FileDeclaration("F").Blob();
    EXPECT_EQ(absent[kKeys], 0);
    EXPECT_EQ(Int32At(absent, kKeysOffset), 0);
    EXPECT_EQ(absent[kMemos], 0);
    EXPECT_EQ(Int32At(absent, kMemosOffset), 0);

    const Bytes empty = FileDeclaration("F").WithKeyCollection().WithMemoCollection().Blob();
    // An empty collection adds no bytes, so the only difference from an absent one is a nonzero
    // offset in the header.
    EXPECT_EQ(empty.size(), absent.size());
    EXPECT_EQ(empty[kKeys], 0);
    // The offset is where the slot table would begin, which here is one past the last byte. A
    // reader has to look at the count before it follows the offset.
    EXPECT_EQ(Int32At(empty, kKeysOffset), static_cast<int32_t>(empty.size()));
    EXPECT_EQ(empty[kMemos], 0);
    EXPECT_EQ(Int32At(empty, kMemosOffset), static_cast<int32_t>(empty.size()));
}

TEST(FileInfo, CountsAtTheLimitFit) {
    // The counts are single bytes, so 255 is the largest that fits. Keys, memos and the components
    // of one key are all brought to that limit in the same blob.
    std::vector<int32_t> components(255);
    std::iota(components.begin(), components.end(), 1);
    FileDeclaration file("Wide");
    // Only 254 keys are added here, because "Last" below is the 255th and carries the full
    // component list.
    for (int i = 1; i <= 254; ++i) file.Key("K" + std::to_string(i));
    file.Key("Last", components);
    for (int i = 1; i <= 255; ++i) file.Memo("M" + std::to_string(i));
    const Bytes blob = file.Blob();
    EXPECT_EQ(blob[kKeys], 255);
    EXPECT_EQ(blob[kMemos], 255);
    // Slots are four bytes each and keep declaration order, so the last key's slot lies 4 * 254 =
    // 1016 bytes into the table.
    const auto last = static_cast<std::size_t>(
        Int32At(blob, static_cast<std::size_t>(Int32At(blob, kKeysOffset)) + 4u * 254u));
    EXPECT_EQ(blob[last + 12], 255);
}

// One more than 255 would wrap to 0 in a count byte, so the writer has to refuse the declaration
// instead of storing a truncated count.
TEST(FileInfo, CountsBeyondTheFormatThrowNamingDeclarationAndCount) {
    struct Case {
        const char* what;
        void (*declare)(FileDeclaration&);
        const char* count;
    };
    const Case cases[] = {
        {"keys",
         [](FileDeclaration& f) {
             for (int i = 0; i < 256; ++i) f.Key("K" + std::to_string(i));
         },
         "256 keys"},
        {"memos",
         [](FileDeclaration& f) {
             // Only BLOBs are declared here, yet the message counts "MEMOs and BLOBs", since both
             // kinds share one collection and one count.
             for (int i = 0; i < 300; ++i) f.Blob("B" + std::to_string(i));
         },
         "300 MEMOs and BLOBs"},
        {"components", [](FileDeclaration& f) { f.Key("Huge", std::vector<int32_t>(256, 1)); },
         "256 components"},
    };
    for (const Case& c : cases) {
        FileDeclaration file("Orders");
        c.declare(file);
        // A try block is used instead of EXPECT_THROW because the message is checked too: it must
        // name the declaration and the count found.
        try {
            // Construction alone has to throw; no bytes are asked for. If it succeeds, ADD_FAILURE
            // records that and the loop goes on to the next case.
            CFileInfo info(file);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("Orders"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.count), std::string::npos) << e.what();
        }
    }
}

// A syntax tree whose key has fewer sort-order flags than components.
class ShortFlagsKey final : public TavorenCompilerFile::IASTFileKey {
public:
    bool IsIndex() const override { return false; }
    bool IsPrimary() const override { return false; }
    bool IsOpt() const override { return false; }
    bool IsDup() const override { return false; }
    TavorenCompilerFile::Text GetLabel() const override { return "K"; }
    TavorenCompilerFile::Text GetName() const override { return std::nullopt; }
    // Two components against the single flag returned below: the second component has no sort
    // order, and taking one for it would read past the end of the flags.
    TavorenCompilerFile::IntArray GetFields() const override { return std::vector<int32_t>{1, 2}; }
    TavorenCompilerFile::BoolArray GetSortOrderDesc() const override {
        return std::vector<bool>{false};
    }
    int32_t GetId() const override { return 1; }
    const TavorenCompilerFile::IASTFile* GetFile() const override { return nullptr; }
    bool IsSortNoCase() const override { return false; }
};

// Passes a real declaration's texts and record through and replaces its keys with the mismatched
// one. The Key() calls above give direction and component as one value, so this mismatch needs a
// tree of its own.
class FileWithKey final : public TavorenCompilerFile::IASTFile {
public:
    explicit FileWithKey(const FileDeclaration& base) : m_base(base) {}
    TavorenCompilerFile::Text GetLabel() const override { return m_base.GetLabel(); }
    TavorenCompilerFile::Text GetDriverName() const override { return m_base.GetDriverName(); }
    TavorenCompilerFile::Text GetDriverString() const override { return m_base.GetDriverString(); }
    TavorenCompilerFile::Text GetName() const override { return m_base.GetName(); }
    TavorenCompilerFile::Text GetOwner() const override { return m_base.GetOwner(); }
    TavorenCompilerFile::Text GetPre() const override { return m_base.GetPre(); }
    const TavorenCompilerFile::IASTFileField& GetRecord() const override {
        return m_base.GetRecord();
    }
    TavorenCompilerFile::Collection<TavorenCompilerFile::IASTFileKey> GetKeys() const override {
        // The pointer refers to a member of this object, so the returned collection is valid only
        // while the FileWithKey lives.
        return std::vector<const TavorenCompilerFile::IASTFileKey*>{&m_key};
    }
    TavorenCompilerFile::Collection<TavorenCompilerFile::IASTFileBlob> GetBlobs() const override {
        // The absent form of the collection, not an empty one, which leaves the key as the only
        // unusual part of this file.
        return std::nullopt;
    }
    bool IsCreate() const override { return false; }
    bool IsReclaim() const override { return false; }
    bool IsEncrypt() const override { return false; }
    bool IsBindable() const override { return false; }
    bool IsThread() const override { return false; }
    bool IsOem() const override { return false; }

private:
    // Held by reference and not copied, so the declaration must outlive this object.
    const FileDeclaration& m_base;
    ShortFlagsKey m_key;
};

TEST(FileInfo, FewerSortFlagsThanComponentsIsRejected) {
    // The declaration is a named local because FileWithKey keeps a reference to it. The
    // FileWithKey itself can be a temporary, as it lasts until the full expression with the
    // CFileInfo constructor has ended.
    const FileDeclaration base("F");
    EXPECT_THROW(CFileInfo{FileWithKey(base)}, std::invalid_argument);
}

}  // namespace
