// The text-file drivers' own rules: the bytes of the files they write, the
// lines they refuse and where, their options, and files that other programs
// (Python's csv module here) read and write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DriverSuite.h"
#include "NoteFile.h"
#include "TextDirectory.h"
#include "sqlite/ChildProcess.h"

namespace TavorenText {
namespace {

using Tavoren::ErrData;
using Tavoren::TavDate;
using Tavoren::TavDecimal;
using Tavoren::TavTime;
using TavorenSuite::ErrorText;
using TavorenSuite::FilePlace;
using TavorenSuite::kSharedReadWrite;
using TavorenSuite::OrderFile;
using TavorenSuite::ProductFile;
using TavorenSuite::Trimmed;

// Expected both for a header that lacks a declared column and for a line whose text does not fit
// the declaration.
constexpr std::int32_t kDeclarationMismatch = 302;
constexpr std::int32_t kNotSupported = 403;
constexpr std::int32_t kInvalidOption = 404;
constexpr std::int32_t kReadOnly = 0x40;  // read, deny none

// Each test gets a directory of its own, so names such as notes.csv can recur between tests
// without one seeing the other's file.
class TextFiles : public ::testing::Test {
protected:
    void SetUp() override { m_dir.Make(); }
    void TearDown() override { m_dir.Remove(); }

    std::string PathOf(const std::string& name) const { return m_dir.PathOf(name); }
    FilePlace Place(const std::string& driver, const std::string& name) const {
        FilePlace p;
        p.driver = driver;
        p.name = PathOf(name);
        return p;
    }
    // Reads in binary, so that line ends compare exactly as the driver wrote them. A file that
    // cannot be opened gives an empty string, which then fails the comparison.
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Replaces whatever the file held. The stream is a temporary that closes at the end of the
    // statement, so the text is written out before a driver opens the file.
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    TextDirectory m_dir;
};

// Leaves the outcome of the Add in the error state, for the caller's SUITE_ASSERT_OK to check. The
// price comes as text, so no binary rounding gets into the decimal.
void AddProduct(ProductFile& f, std::int32_t id, const std::string& name, const char* price) {
    f.ClearRec();
    f.Record.Id = id;
    f.Record.Name.AssignString(name);
    f.Record.Price.Assign(TavDecimal(7, 2, price));
    f.Add();
}

// Fills the record without adding it, so that a test can still set the memo or make fields null
// before its own Add. The expected lines below spell out these values.
void FillNote(NoteFile& f, std::int32_t id, const std::string& text) {
    f.ClearRec();
    f.Record.Id = id;
    f.Record.Text.AssignString(text);
    f.Record.Day = TavDate(TavDate::Date(3, 15, 2024));
    // Hundredths of a second since midnight: 12 * 360000 + 33 * 6000 + 21 * 100 + 50 = 4520150.
    f.Record.At = TavTime(4520150);  // 12:33:21.50
    f.Record.Amount.Assign(TavDecimal(9, 2, "-1234.50"));
    // A quarter is exact in binary, so it is written as 0.25 with no stray digits.
    f.Record.Ratio = 0.25;
    f.Record.Count = -7;
}

TEST_F(TextFiles, AsciiLinesHaveTheDocumentedFixedLayout) {
    const FilePlace place = Place("ASCII", "products.txt");
    ProductFile f(place);
    SUITE_ASSERT_OK(f.Create());
    SUITE_ASSERT_OK(f.Open(kSharedReadWrite));
    SUITE_ASSERT_OK(AddProduct(f, 7, "Widget", "12.5"));
    SUITE_ASSERT_OK(AddProduct(f, -30, "", "-0.05"));
    // LONG in 11, STRING(24) padded, DECIMAL(7,2) in 7 digits + sign, zero, point.
    EXPECT_EQ(Contents(place.name),
              "          7Widget                       12.50\n"
              "        -30                             -0.05\n");
    // A line is 11 + 24 + 10 = 45 characters and a line feed, 46 bytes, so the second starts at
    // offset 46. Pointer counts from one, hence 47.
    EXPECT_EQ(f.Pointer(), 47) << "the second line's byte offset plus one";

    // The Adds left the file at its second line. Set and Next go back to the first, which is the
    // one Put then rewrites.
    f.Set();
    SUITE_ASSERT_OK(f.Next());
    f.Record.Name.AssignString("Gadget");
    SUITE_ASSERT_OK(f.Put());
    // The new name is padded to the same 24 characters, so the line keeps its 46 bytes and the one
    // after it need not move.
    EXPECT_EQ(Contents(place.name).substr(0, 46), "          7Gadget                       12.50\n")
        << "Put rewrites the line in place";
}

TEST_F(TextFiles, AsciiDatesTimesAndLineEnds) {
    const std::string path = PathOf("notes.txt");
    NoteFile f("ASCII", path, "CRLF", false);
    SUITE_ASSERT_OK(f.Create());
    SUITE_ASSERT_OK(f.Open(kSharedReadWrite));
    FillNote(f, 1, "a");
    SUITE_ASSERT_OK(f.Add());
    const std::string line = Contents(path);
    // Every column has a fixed width and numbers stand at its right: Amount, a DECIMAL(9,2), takes
    // 9 + 3 = 12 characters, so four blanks precede -1234.50. Date and time fill their columns and
    // follow each other without a gap.
    EXPECT_EQ(line,
              "          1a                             2024-03-1512:33:21.50    -1234.50"
              "                    0.25    -7\r\n");
    SUITE_ASSERT_OK(f.Close());

    // Both line ends are read; the last line may lack one.
    const std::string body = line.substr(0, line.size() - 2);
    // Three copies of one record, ended by a line feed, by CRLF and by the end of the file, so the
    // loop below can expect the same values each time.
    Write(path, body + "\n" + body + "\r\n" + body);
    // No line end is named here, unlike for f, so reading both kinds does not hang on the option.
    NoteFile g("ASCII", path, {}, false);
    SUITE_ASSERT_OK(g.Open(kReadOnly));
    EXPECT_EQ(g.Records(), 3);
    g.Set();
    for (int i = 0; i < 3; ++i) {
        SUITE_ASSERT_OK(g.Next());
        EXPECT_EQ(g.Record.Day.Serial(), TavDate::Date(3, 15, 2024));
        EXPECT_EQ(g.Record.At.Hundredths(), 4520150);
        EXPECT_EQ(g.Record.Amount.ToString(), "-1234.50");
        EXPECT_EQ(g.Record.Count, -7);
    }
}

// One line the driver must refuse. The text has no line end, since the test adds it, and what
// labels the case in a failure message.
struct BadLine {
    const char* what;
    std::string line;
};

TEST_F(TextFiles, AsciiStopsAtAnUnreadableLineAndNamesIt) {
    const std::string good = "          7Widget                       12.50";
    // The good line is 45 characters long. The first case cuts it to 40, and the second adds two
    // blanks, so even blank surplus is refused. In the last, 1.255 has three decimal places where
    // the price is declared with two.
    const std::vector<BadLine> cases = {
        {"too short", good.substr(0, 40)},
        {"too long", good + "  "},
        {"not a number", "        x7Widget                       12.50"},
        {"too many places", "          7Widget                       1.255"},
    };
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = PathOf("bad.txt");
        // The bad line is the third of four. Two good reads before it show that the error comes on
        // reaching the line, not on opening, and the good line after it must not be skipped to.
        Write(path, good + "\n" + good + "\n" + c.line + "\n" + good + "\n");
        FilePlace place = Place("ASCII", "bad.txt");
        ProductFile f(place);
        SUITE_ASSERT_OK(f.Open(kReadOnly));
        f.Set();
        SUITE_EXPECT_OK(f.Next());
        SUITE_EXPECT_OK(f.Next());
        SUITE_EXPECT_ERROR(f.Next(), kDeclarationMismatch);
        EXPECT_NE(ErrData::FileErrorText(3).find("line 3"), std::string::npos) << ErrorText();
        // Counting has to go through the lines as well, so it meets the same bad line and reports
        // it instead of giving a number.
        SUITE_EXPECT_ERROR(static_cast<void>(f.Records()), kDeclarationMismatch);
        SUITE_EXPECT_OK(f.Close());
    }
}

TEST_F(TextFiles, AsciiRefusesMemosAndUnknownOptions) {
    // The memo argument is left at its default of true, so this declaration has a MEMO. The next
    // one passes false, which leaves the option as the only thing to refuse.
    NoteFile memo("ASCII", PathOf("m.txt"));
    SUITE_EXPECT_ERROR(memo.Create(), kNotSupported);
    NoteFile option("ASCII", PathOf("o.txt"), "SEPARATOR=TAB", false);
    SUITE_EXPECT_ERROR(option.Create(), kInvalidOption);
}

TEST_F(TextFiles, BasicWritesQuotedCellsNullsAndMemos) {
    const std::string path = PathOf("notes.csv");
    NoteFile f("BASIC", path);
    SUITE_ASSERT_OK(f.Create());
    // Create already writes the header line, before any record is added.
    EXPECT_EQ(Contents(path), "ID,TEXT,DAY,AT,AMOUNT,RATIO,COUNT,NOTES\n");
    SUITE_ASSERT_OK(f.Open(kSharedReadWrite));
    FillNote(f, 1, "Smith, \"Jr.\"\nline two");
    // The memo is set after FillNote and before Add, which writes it as the last cell of the
    // record's own line.
    f.Notes->AssignString("memo text");
    SUITE_ASSERT_OK(f.Add());
    FillNote(f, 2, "");
    f.Notes->AssignString("");
    // Fields are numbered from one in header order, so 7 is COUNT and 3 is DAY. The nulls come
    // after FillNote, which gives both fields values.
    SUITE_ASSERT_OK(f.SetNull(7));  // Count
    SUITE_ASSERT_OK(f.SetNull(3));  // Day
    SUITE_ASSERT_OK(f.Add());
    // Cells are quoted only where needed: the comma, quotes and line feed in the first text call
    // for it, with inner quotes doubled, while the blank in the memo does not. A null is an empty
    // cell and a blank text is a quoted empty one, so a reader can tell them apart.
    EXPECT_EQ(Contents(path),
              "ID,TEXT,DAY,AT,AMOUNT,RATIO,COUNT,NOTES\n"
              "1,\"Smith, \"\"Jr.\"\"\nline two\",2024-03-15,12:33:21.50,-1234.50,0.25,-7,memo "
              "text\n"
              "2,\"\",,12:33:21.50,-1234.50,0.25,,\"\"\n");

    NoteFile g("BASIC", path);
    SUITE_ASSERT_OK(g.Open(kReadOnly));
    g.Set();
    SUITE_ASSERT_OK(g.Next());
    EXPECT_EQ(Trimmed(g.Record.Text), "Smith, \"Jr.\"\nline two");
    EXPECT_EQ(Trimmed(*g.Notes), "memo text");
    EXPECT_FALSE(g.Null(7));
    SUITE_ASSERT_OK(g.Next());
    EXPECT_TRUE(g.Null(7));
    EXPECT_TRUE(g.Null(3));
    EXPECT_FALSE(g.Null(2)) << "an empty quoted cell is a blank text, not a null";
    // The record before had -7 here. Reading a null must clear the field, not leave the old value
    // in it.
    EXPECT_EQ(g.Record.Count, 0);
}

TEST_F(TextFiles, BasicMatchesColumnsByNameAndChecksThem) {
    const std::string path = PathOf("p.csv");
    // The header differs from the declaration in order and letter case, and must still match. The
    // quotes make 1,234.00 a single cell, but its thousands comma is not accepted in a decimal.
    Write(path,
          "PRICE,name,Id\r\n"
          "\"1,234.00\",x,1\r\n");
    FilePlace place = Place("BASIC", "p.csv");
    {
        ProductFile f(place);
        SUITE_ASSERT_OK(f.Open(kReadOnly));
        f.Set();
        // Open succeeds because the header is good. Values are checked when their line is read.
        SUITE_EXPECT_ERROR(f.Next(), kDeclarationMismatch);
        EXPECT_NE(ErrData::FileErrorText(3).find("line 2"), std::string::npos) << ErrorText();
    }
    Write(path, "PRICE,name,Id\n12.50,\"a,b\",1\n\n3,c,2");
    {
        ProductFile f(place);
        SUITE_ASSERT_OK(f.Open(kReadOnly));
        f.Set();
        SUITE_ASSERT_OK(f.Next());
        EXPECT_EQ(f.Record.Id, 1);
        EXPECT_EQ(Trimmed(f.Record.Name), "a,b");
        EXPECT_EQ(f.Record.Price.ToString(), "12.50");
        SUITE_ASSERT_OK(f.Next());
        EXPECT_EQ(f.Record.Id, 2) << "an empty line is passed over; the last may lack its end";
        // The cell holds just 3, and the declared two decimal places are filled up.
        EXPECT_EQ(f.Record.Price.ToString(), "3.00");
    }
    Write(path, "Name,Id\nx,1\n");
    {
        ProductFile f(place);
        // A declared column that the header lacks is found on opening, and the error names it.
        SUITE_EXPECT_ERROR(f.Open(kReadOnly), kDeclarationMismatch);
        EXPECT_NE(ErrData::FileErrorText(3).find("PRICE"), std::string::npos) << ErrorText();
    }
    Write(path, "Name,Id,Price,Extra\nx,1,2.00,kept\n");
    {
        ProductFile f(place);
        // A column the declaration does not know bars opening for writing, but not for reading.
        // The failed Open leaves the object fit to be opened again.
        SUITE_EXPECT_ERROR(f.Open(kSharedReadWrite), kDeclarationMismatch);
        SUITE_ASSERT_OK(f.Open(kReadOnly));
        EXPECT_EQ(f.Records(), 1);
    }
    // After a closing quote only a separator or the end of the line may follow, and here a y does.
    Write(path, "Name,Id,Price\n\"x\"y,1,2.00\n");
    {
        ProductFile f(place);
        SUITE_ASSERT_OK(f.Open(kReadOnly));
        SUITE_EXPECT_ERROR(static_cast<void>(f.Records()), kDeclarationMismatch);
        EXPECT_NE(ErrData::FileErrorText(3).find("line 2"), std::string::npos) << ErrorText();
    }
}

TEST_F(TextFiles, BasicSeparatorAndHeaderOptions) {
    const std::string path = PathOf("n.csv");
    // Options may be parted by a blank, as here, or by a comma, as for the tab file below.
    NoteFile f("BASIC", path, "SEPARATOR=SEMICOLON HEADER=OFF", false);
    SUITE_ASSERT_OK(f.Create());
    SUITE_ASSERT_OK(f.Open(kSharedReadWrite));
    FillNote(f, 5, "a;b");
    SUITE_ASSERT_OK(f.Add());
    // With the semicolon as separator, the text that contains one is quoted. There is no header,
    // so the record is the first line.
    EXPECT_EQ(Contents(path), "5;\"a;b\";2024-03-15;12:33:21.50;-1234.50;0.25;-7\n");
    NoteFile tab("BASIC", PathOf("t.csv"), "SEPARATOR=TAB,LINEEND=CRLF", false);
    SUITE_ASSERT_OK(tab.Create());
    EXPECT_EQ(Contents(PathOf("t.csv")), "ID\tTEXT\tDAY\tAT\tAMOUNT\tRATIO\tCOUNT\r\n");
    NoteFile bad("BASIC", PathOf("b.csv"), "SEPARATOR=SPACE", false);
    SUITE_EXPECT_ERROR(bad.Create(), kInvalidOption);
}

TEST_F(TextFiles, BasicTextIsUtf8InTheRecordCodePage) {
    const std::string text = "\u20AC100 \u201Cquoted\u201D";  // euro sign, typographic quotes
    const std::string path = PathOf("euro.csv");
    NoteFile f("BASIC", path);
    SUITE_ASSERT_OK(f.Create());
    SUITE_ASSERT_OK(f.Open(kSharedReadWrite));
    FillNote(f, 1, text);
    f.Notes->AssignString(text);
    SUITE_ASSERT_OK(f.Add());
    SUITE_ASSERT_OK(f.Close());
    // Typographic quotes are not the ASCII quote character, so the cell is written without quoting
    // or doubling.
    EXPECT_NE(Contents(path).find("1," + text + ",2024-03-15"), std::string::npos)
        << Contents(path);
    EXPECT_NE(Contents(path).find("-7," + text + "\n"), std::string::npos);

    NoteFile g("BASIC", path);
    SUITE_ASSERT_OK(g.Open(kReadOnly));
    g.Set();
    SUITE_ASSERT_OK(g.Next());
    EXPECT_EQ(Trimmed(g.Record.Text), text);
    EXPECT_EQ(Trimmed(*g.Notes), text);

    // ISO 8859-15 has the euro sign too, but not the typographic quotes: a
    // file in that page cannot hold them, and says where.
    Write(path, "ID,TEXT,DAY,AT,AMOUNT,RATIO,COUNT,NOTES\n1," + text + ",,,,,,\n");
    NoteFile latin9("BASIC", path, "CODEPAGE=ISO-8859-15");
    SUITE_ASSERT_OK(latin9.Open(kReadOnly));
    SUITE_EXPECT_ERROR(static_cast<void>(latin9.Records()), kDeclarationMismatch);
    EXPECT_NE(ErrData::FileErrorText(3).find("line 2"), std::string::npos) << ErrorText();
}

TEST_F(TextFiles, BasicRefusesBlobs) {
    FilePlace place = Place("BASIC", "c.csv");
    TavorenSuite::CustomerFile f(place);
    // Refused on Create, before there is a file, and the error text names the type at fault.
    SUITE_EXPECT_ERROR(f.Create(), kNotSupported);
    EXPECT_NE(ErrData::FileErrorText(3).find("BLOB"), std::string::npos) << ErrorText();
}

// ---- files that Python's csv module reads and writes --------------------------

std::string RunPython(const std::string& script, const std::vector<std::string>& args) {
    TavorenSqlite::ChildProcess child;
    // Python puts "-c" itself in sys.argv[0], so the first of args is sys.argv[1] in the script.
    std::vector<std::string> all = {"-c", script};
    all.insert(all.end(), args.begin(), args.end());
    const std::string started = child.Start("/usr/bin/python3", all);
    EXPECT_EQ(started, "");
    std::string out;
    // Each line has up to 20 seconds, not the whole run. ReadLine returns lines without their end,
    // so it is put back here.
    while (auto line = child.ReadLine(std::chrono::seconds(20))) {
        out += *line + "\n";
    }
    const int status = child.Wait(std::chrono::seconds(20));
    EXPECT_EQ(status, 0) << TavorenSqlite::DescribeStatus(status);
    return out;
}

TEST_F(TextFiles, BasicFilesReadByPythonsCsvModule) {
    const std::string path = PathOf("notes.csv");
    NoteFile f("BASIC", path);
    SUITE_ASSERT_OK(f.Create());
    SUITE_ASSERT_OK(f.Open(kSharedReadWrite));
    FillNote(f, 1, "Smith, \"Jr.\"\nnext");
    f.Notes->AssignString("a;b,c");
    SUITE_ASSERT_OK(f.Add());
    // Closed first, so that Python reads a finished file.
    SUITE_ASSERT_OK(f.Close());
    const std::string out = RunPython(
        "import csv, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as fh:\n"
        "    for row in csv.DictReader(fh):\n"
        "        print(repr([row['ID'], row['TEXT'], row['DAY'], row['AMOUNT'], row['NOTES']]))\n",
        {path});
    // repr shows the line feed inside the text as a backslash and an n, so the record prints as
    // one line.
    EXPECT_EQ(out, "['1', 'Smith, \"Jr.\"\\nnext', '2024-03-15', '-1234.50', 'a;b,c']\n");
}

TEST_F(TextFiles, BasicReadsWhatPythonsCsvModuleWrites) {
    const std::string path = PathOf("py.csv");
    // The writer's defaults end rows with CRLF and double inner quotes. The columns are in another
    // order and letter case, and the memo holds a CRLF of its own, which must not end the record.
    RunPython(
        "import csv, sys\n"
        "with open(sys.argv[1], 'w', newline='', encoding='utf-8') as fh:\n"
        "    w = csv.writer(fh)\n"
        "    w.writerow(['Notes', 'Count', 'Text', 'Id', 'Ratio', 'Amount', 'At', 'Day'])\n"
        "    w.writerow(['line one\\r\\nline two', 3, 'He said \"hi\", then left', 9, 1.5,\n"
        "                '10.05', '08:00:00.00', '1999-12-31'])\n",
        {path});
    NoteFile f("BASIC", path);
    SUITE_ASSERT_OK(f.Open(kReadOnly));
    f.Set();
    SUITE_ASSERT_OK(f.Next());
    EXPECT_EQ(f.Record.Id, 9);
    EXPECT_EQ(Trimmed(f.Record.Text), "He said \"hi\", then left");
    EXPECT_EQ(Trimmed(*f.Notes), "line one\r\nline two");
    EXPECT_EQ(f.Record.Count, 3);
    EXPECT_EQ(f.Record.Ratio, 1.5);
    EXPECT_EQ(f.Record.Amount.ToString(), "10.05");
    EXPECT_EQ(f.Record.At.Hundredths(), 8 * 360000);
    EXPECT_EQ(f.Record.Day.Serial(), TavDate::Date(12, 31, 1999));
    // Python wrote one row, so the second Next finds no record.
    SUITE_EXPECT_ERROR(f.Next(), 201);
}

}  // namespace
}  // namespace TavorenText
