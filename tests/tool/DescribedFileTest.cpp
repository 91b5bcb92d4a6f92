// The runtime-described file on the real engine: every field kind written by
// text and read back after a round trip through the driver, typed values,
// array elements and group members by label, keys, MEMOs and BLOBs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "descriptors/FileDeclaration.h"
#include "files/CDescribedFile.h"
#include "platform/ErrData.h"

namespace {

using Tavoren::CDescribedFile;
using Tavoren::DescribedFileLocation;
using Tavoren::ErrData;
using Tavoren::Value;
using TavorenCompilerFile::FileDeclaration;

// Drives CDescribedFile from declarations built at run time, once for each driver in the suite at
// the end. Everything builds the record that most tests share, kTexts lists what is written to its
// fields and what must come back, and the fixture gives each test its own directory and table
// name. Fields are set in the record buffer by label, Add stores that buffer, and a keyed Get
// fills it again. Tests of conversion alone never open the file. Failures of file calls show in
// the ErrData state, refused labels and values as exceptions.
constexpr std::int32_t kSharedReadWrite = 0x42;

std::string ErrorText() {
    return std::to_string(ErrData::CurrentErrorCode()) + " " + ErrData::CurrentMessage() + " / " +
           ErrData::FileErrorText(3);
}

// Checks the error state right after the statement, before another call can replace it. ASSERT_EQ
// returns from the enclosing function on failure, so this fits functions returning void only, such
// as test bodies; the do/while keeps it a single statement after an if.
#define EXPECT_OK(statement)                                                            \
    do {                                                                                \
        statement;                                                                      \
        ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << #statement << ": " << ErrorText(); \
    } while (0)

// Every kind the record can hold, an array, a group, a dimensioned group,
// keys, a MEMO and a BLOB.
FileDeclaration Everything(const std::string& name) {
    // The order of the calls is the order of the fields in the record, which
    // ElementsListEveryValueInRecordOrder relies on: Id must stay first, and Scores, Address and
    // Lines last.
    FileDeclaration d("Everything");
    d.Prefix("EVR").Name(name).Create();
    d.Long("Id").Byte("Tiny").SByte("Signed").Short("Small").UShort("USmall").ULong("Big");
    d.SReal("Single").Real("Double").BFloat4("B4").BFloat8("B8");
    d.Decimal("Money", 11, 2).PDecimal("Packed", 7, 3);
    d.String("Name", 20).CString("CName", 10).PString("PName", 10);
    d.Date("Day").Time("Clock").DateTime("Stamp");
    // Dim applies to what was declared just before it: here to the LONG, two lines below to the
    // whole group Lines, so that Qty and Price are each reached with one index.
    d.Long("Scores").Dim({3});
    d.Group("Address").String("Street", 30).String("City", 20).End();
    d.Group("Lines").Dim({2}).Short("Qty").Decimal("Price", 7, 2).End();
    d.Key("IdKey", {"+Id"}).Primary();
    d.Key("NameKey", {"-Name"}).Dup().NoCase();
    d.Memo("Notes", 200);
    d.Blob("Photo").Binary();
    return d;
}

// One field label with the text handed to SetText and the text that Text() must return.
// RefusesWhatAFieldCannotHold reuses the type and leaves read empty, since a refused text has
// nothing to read back.
struct TextCase {
    const char* label;
    const char* written;
    const char* read;  // what comes back
};

// Labels appear bare, with the prefix and in other letter case, and must all find their field.
// Several integers sit on the limit of their type, such as 255 or -32768. The read text differs
// where the field reshapes it: " -1234.5 " loses its blanks and gains a second decimal, and
// 3.14159 is rounded to the three places of Packed, 3.142.
const TextCase kTexts[] = {
    {"Id", "7", "7"},
    {"EVR:TINY", "255", "255"},
    {"Small", "-32768", "-32768"},
    {"usmall", "65535", "65535"},
    {"Big", "4294967295", "4294967295"},
    {"Single", "1.5", "1.5"},
    {"Double", "0.1", "0.1"},
    {"B4", "-2.25", "-2.25"},
    {"B8", "1e+30", "1e+30"},
    {"Money", " -1234.5 ", "-1234.50"},
    {"Packed", "3.14159", "3.142"},
    {"Name", "Ada Lovelace", "Ada Lovelace"},
    {"CName", "Café", "Café"},
    {"PName", "Pascal", "Pascal"},
    {"Day", "2024-02-29", "2024-02-29"},
    {"Clock", "13:45:07.25", "13:45:07.25"},
    {"Stamp", "2023-12-31 23:59:59.99", "2023-12-31 23:59:59.99"},
    {"Scores[1]", "10", "10"},
    {"Scores[3]", "30", "30"},
    {"Street", "1 Main Street", "1 Main Street"},
    {"EVR:City", "Springfield", "Springfield"},
    {"Qty[2]", "4", "4"},
    {"Price[1]", "9.99", "9.99"},
    {"Price[2]", "-0.01", "-0.01"},
};

// Runs each test once per driver name, which GetParam() supplies. The directory serves the SQLITE
// database and goes away with the test.
class DescribedFileTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string stem = "tavoren-described-" + TableName();
        std::replace(stem.begin(), stem.end(), '/', '_');
        m_dir = std::filesystem::temp_directory_path() / stem;
        std::filesystem::create_directories(m_dir);
        // The error state outlives a test, so one left by an earlier test would otherwise fail the
        // first EXPECT_OK here.
        ErrData::ClearError();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    DescribedFileLocation Where() const {
        DescribedFileLocation where;
        where.sDriver = GetParam();
        // MEMORY gets no owner at all; its tables are told apart by name alone.
        if (GetParam() == "SQLITE") where.sOwner = (m_dir / "data.db").string();
#ifdef TAVOREN_PG_TEST_OWNER
        if (GetParam() == "POSTGRESQL") where.sOwner = TAVOREN_PG_TEST_OWNER;
#endif
        return where;
    }
    // MEMORY tables are shared by NAME within the process, a server's by
    // every run against it.
    static std::string TableName() {
        // Within the server's 63 bytes.
        std::string name = "evr_" + std::to_string(::getpid()) + "_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterized test holds a slash, as in EveryKindRoundTripsAsText/SQLITE.
        // The longest test name here has 35 characters; with "/POSTGRESQL", "evr_", a pid of seven
        // digits and the underscore it comes to 58 bytes, so little room is left for longer test
        // names.
        std::replace(name.begin(), name.end(), '/', '_');
        return name;
    }

    std::filesystem::path m_dir;
};

TEST_P(DescribedFileTest, EveryKindRoundTripsAsText) {
    const FileDeclaration declaration = Everything(TableName());
    CDescribedFile file(declaration, Where());
    EXPECT_OK(file.Open(kSharedReadWrite));
    // All five string fields are among these rows, so none goes to the driver with the zero bytes
    // of a fresh buffer.
    for (const TextCase& c : kTexts) file.Field(c.label).SetText(c.written);
    EXPECT_OK(file.Add());

    // A second file object has a record buffer of its own, so the texts read below must have come
    // through the driver and not from what the writer still holds.
    CDescribedFile reader(declaration, Where());
    EXPECT_OK(reader.Open(kSharedReadWrite));
    // Get receives the key but no value: the value to look for is taken from the key's field in
    // the record, which must therefore be set first.
    reader.Field("Id").SetText("7");
    EXPECT_OK(reader.Get(reader.FindKey("IdKey")));
    for (const TextCase& c : kTexts) {
        EXPECT_EQ(reader.Field(c.label).Text(), c.read) << c.label;
    }
    // Fields never written read as blank or zero.
    EXPECT_EQ(reader.Field("Scores[2]").Text(), "0");
    EXPECT_EQ(reader.Field("Qty[1]").Text(), "0");
    reader.Close();
    file.Close();
}

// Works on the record buffer without opening the file. The field's kind decides what Get returns,
// whatever kind Set was given: an int32 put into Double comes back as a double.
TEST_P(DescribedFileTest, TypedValuesKeepTheirKinds) {
    const FileDeclaration declaration = Everything(TableName());
    CDescribedFile file(declaration, Where());
    file.Field("Id").Set(Value(std::int32_t{42}));
    // Rounded to the two places of Money: 12.345 is read back as 12.35.
    file.Field("Money").Set(Value(Tavoren::TavDecimal("12.345")));
    file.Field("Day").Set(Value(Tavoren::TavDate(Tavoren::TavDate::Date(3, 15, 2024))));
    // The last number counts thousandths of a second, so 60 reads as .06.
    file.Field("Stamp").Set(Value(Tavoren::DateTime{2020, 1, 2, 3, 4, 5, 60}));
    file.Field("Double").Set(Value(std::int32_t{3}));
    file.Field("Small").Set(Value(7.9));  // cut toward zero, as an assignment does

    EXPECT_EQ(*file.Field("Id").Get().Get<std::int32_t>(), 42);
    EXPECT_EQ(file.Field("Money").Get().Get<Tavoren::TavDecimal>()->ToString(), "12.35");
    EXPECT_EQ(file.Field("Day").Text(), "2024-03-15");
    EXPECT_EQ(file.Field("Day").Get().Get<Tavoren::TavDate>()->Month(), 3);
    EXPECT_EQ(file.Field("Stamp").Text(), "2020-01-02 03:04:05.06");
    EXPECT_EQ(*file.Field("Double").Get().Get<double>(), 3.0);
    EXPECT_EQ(*file.Field("Small").Get().Get<std::int16_t>(), 7);
    EXPECT_TRUE(file.Field("Name").Get().Is<Tavoren::TavString>());
    EXPECT_TRUE(file.Field("Tiny").Get().Is<std::uint8_t>());
}

TEST_P(DescribedFileTest, RefusesWhatAFieldCannotHold) {
    const FileDeclaration declaration = Everything(TableName());
    CDescribedFile file(declaration, Where());
    file.Field("Id").SetText("5");
    // Each text breaks one limit: 256 exceeds a byte, 1.5 is not whole, twelve digits do not fit
    // the nine before the point of DECIMAL(11,2), ten characters leave no room for the closing
    // zero of a CSTRING(10), 2023 has no 29 February, and Address is a group, not a value. B8
    // takes 1e+30 in kTexts, but 1e100 is beyond its range.
    const TextCase refused[] = {
        {"Id", "five", ""},          {"Tiny", "256", ""},
        {"Small", "1.5", ""},        {"Money", "123456789012", ""},
        {"CName", "ten chars!", ""}, {"Day", "2023-02-29", ""},
        {"Clock", "12:60", ""},      {"Stamp", "yesterday", ""},
        {"Address", "x", ""},        {"B8", "1e100", ""},
    };
    for (const TextCase& c : refused) {
        EXPECT_THROW(file.Field(c.label).SetText(c.written), std::invalid_argument) << c.label;
    }
    // The first refused text was aimed at Id, so this shows that a refusal leaves the old value in
    // place.
    EXPECT_EQ(file.Field("Id").Text(), "5");
    EXPECT_THROW(file.Field("NoSuchField"), std::invalid_argument);
    // An index that is absent, too large or one too many is out_of_range; an unknown label or an
    // index that is no number is invalid_argument. Neither exception type derives from the other,
    // so callers that catch one miss the other.
    EXPECT_THROW(file.Field("Scores"), std::out_of_range);
    EXPECT_THROW(file.Field("Scores[4]"), std::out_of_range);
    EXPECT_THROW(file.Field("Price[1,1]"), std::out_of_range);
    EXPECT_THROW(file.Field("Scores[x]"), std::invalid_argument);
}

TEST_P(DescribedFileTest, ElementsListEveryValueInRecordOrder) {
    const FileDeclaration declaration = Everything(TableName());
    CDescribedFile file(declaration, Where());
    std::vector<std::string> labels;
    for (const auto& element : file.Elements()) labels.push_back(element.Label());
    // A dimensioned group is listed element by element, QTY[1], PRICE[1], QTY[2], PRICE[2], and
    // not field by field. The groups themselves have no entry.
    const std::vector<std::string> tail = {"EVR:SCORES[1]", "EVR:SCORES[2]", "EVR:SCORES[3]",
                                           "EVR:STREET",    "EVR:CITY",      "EVR:QTY[1]",
                                           "EVR:PRICE[1]",  "EVR:QTY[2]",    "EVR:PRICE[2]"};
    // Has to stop the test on failure: with fewer labels the iterator arithmetic below would step
    // before the start of the vector.
    ASSERT_GE(labels.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(labels.end() - static_cast<std::ptrdiff_t>(tail.size()),
                                       labels.end()),
              tail);
    EXPECT_EQ(labels.front(), "EVR:ID");
    // Element offsets agree with the group's element size: QTY[2] lies one
    // Lines element (2 + 4 bytes) after QTY[1].
    EXPECT_EQ(file.Field("Qty[2]").Offset() - file.Field("Qty[1]").Offset(), 6);
}

TEST_P(DescribedFileTest, MemosAndBlobsTravelWithTheRecord) {
    const FileDeclaration declaration = Everything(TableName());
    // Zero bytes at the front and inside, and bytes above 0x7f, would show if a driver treated the
    // BLOB as text or cut it at a zero.
    const std::vector<std::uint8_t> photo = {0, 1, 2, 0xff, 0x80, 0, 'x'};
    {
        CDescribedFile file(declaration, Where());
        EXPECT_OK(file.Open(kSharedReadWrite));
        // A fresh buffer holds zero bytes, which a server's text column
        // refuses; a cleared record holds blanks.
        EXPECT_OK(file.ClearRec());
        file.Field("Id").SetText("1");
        const std::string notes = "first line\nsecond line";
        file.SetMemoBytes(*file.FindMemo("EVR:Notes"),
                          std::vector<std::uint8_t>(notes.begin(), notes.end()));
        EXPECT_OK(file.SetMemoBytes(*file.FindMemo("photo"), photo));
        EXPECT_OK(file.Add());
        file.Close();
    }
    CDescribedFile file(declaration, Where());
    EXPECT_OK(file.Open(kSharedReadWrite));
    file.Field("Id").SetText("1");
    EXPECT_OK(file.Get(file.FindKey("idkey")));
    const std::vector<std::uint8_t> notes = file.MemoBytes(*file.FindMemo("Notes"));
    // Compares the 22 bytes that were written (10, a line feed and 11) and leaves open what
    // follows them in the MEMO, whereas the BLOB must match in full length.
    EXPECT_EQ(std::string(notes.begin(), notes.end()).substr(0, 22), "first line\nsecond line");
    EXPECT_EQ(file.MemoBytes(*file.FindMemo("Photo")), photo);
    // An unknown name gives a null pointer, so the dereferenced lookups above hold only for names
    // that are declared.
    EXPECT_EQ(file.FindMemo("Nothing"), nullptr);
    EXPECT_EQ(file.FindKey("Nothing"), nullptr);
    EXPECT_EQ(file.KeyLabel(*file.Keys()[1]), "EVR:NAMEKEY");
    file.Close();
}

TEST_P(DescribedFileTest, OverFieldsViewTheBytesOfTheirField) {
    FileDeclaration declaration("Stamped");
    declaration.Prefix("STP")
        .Name(TableName())
        .Create()
        .Long("Id")
        .Long("Number")
        .String("Tail", 2);
    declaration.Key("IdKey", {"+Id"}).Primary();
    CDescribedFile file(declaration, Where());
    using TavorenCompilerFile::FieldType;
    // Two SHORTs cover the four bytes of Number. The overlays below add a STRING of four over the
    // same bytes and name their field in another letter case.
    file.AddOverlay("Halves", FieldType::SHORT, 0, 0, {2}, "Number");
    file.AddOverlay("STP:RAW", FieldType::STRING, 4, 0, {}, "number");
    // A REAL needs eight bytes and Number has four, so the overlay would reach past its field.
    EXPECT_THROW(file.AddOverlay("Wide", FieldType::REAL, 0, 0, {}, "Number"),
                 std::invalid_argument);
    EXPECT_THROW(file.AddOverlay("Lost", FieldType::SHORT, 0, 0, {}, "Nothing"),
                 std::invalid_argument);

    file.Field("Id").SetText("1");
    file.Field("Tail").SetText("ok");
    // The low byte comes first in the record: 0x44434241 is stored as 41 42 43 44, which reads as
    // "ABCD", and the second SHORT holds the upper half, 0x4443.
    file.Field("Number").SetText(std::to_string(0x44434241));
    EXPECT_EQ(file.Field("STP:Raw").Text(), "ABCD");
    EXPECT_EQ(file.Field("Halves[2]").Text(), std::to_string(0x4443));
    // A write through the overlay is a write of the shared bytes.
    file.Field("Halves[1]").SetText("0");
    EXPECT_OK(file.Open(kSharedReadWrite));
    EXPECT_OK(file.Add());
    // Overwrites Number in the buffer so that the value checked after Get must come from the
    // table. Id still holds 1 for the lookup.
    file.Field("Number").SetText("0");
    EXPECT_OK(file.Get(file.FindKey("IdKey")));
    EXPECT_EQ(file.Field("Number").Text(), std::to_string(0x44430000));
    // The overlay's bytes are listed once, as the field's.
    for (const auto& element : file.Elements()) EXPECT_NE(element.Label(), "STP:HALVES[1]");
    file.Close();
}

// The driver name serves as both the parameter and the suffix of the test name, and so ends up in
// the table name too.
INSTANTIATE_TEST_SUITE_P(Drivers, DescribedFileTest,
                         ::testing::Values("MEMORY", "SQLITE"
#ifdef TAVOREN_TEST_POSTGRESQL
                                           ,
                                           "POSTGRESQL"
#endif
                                           ),
                         [](const auto& info) { return info.param; });

}  // namespace
