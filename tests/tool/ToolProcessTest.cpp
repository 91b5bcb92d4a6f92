// The tavoren tool run as a process on SQLITE database files that this test
// fills through a described file: check on a matching and a changed
// declaration, dump in every format, copy between two database files (and
// a stopped copy resumed), eval, and OWNER texts that never show. Where the
// test server runs, check and copy also work on its tables.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/CLegacyEvaluate.h"
#include "declarations/DeclarationSet.h"
#include "files/CDescribedFile.h"
#include "platform/ErrData.h"

namespace {

namespace fs = std::filesystem;
using Tavoren::CDescribedFile;
using Tavoren::ErrData;

// Runs the command line tool as a separate process and checks its exit code, output and error
// text. The fixture writes the declarations below to a directory per test, Seed fills tables with
// predictable records, and Tool starts a command and collects what it printed. CopyTest adds a
// target store as parameter and compares JSON dumps of source and target after whole, limited and
// interrupted copies. Expected texts in the tests follow from the values Seed computes from the
// record number, so the two must be changed together.
constexpr const char* kShop = R"(
[[file]]
label = "Customer"
prefix = "CUS"
driver = "SQLITE"
name = "customers"
create = true
fields = [
  { label = "Id", type = "LONG" },
  { label = "Name", type = "STRING", length = 30 },
  { label = "Limit", type = "DECIMAL", digits = 11, places = 2 },
  { label = "Since", type = "DATE" },
  { label = "Scores", type = "SHORT", dim = [2] },
]
keys = [
  { label = "IdKey", components = ["+Id"], primary = true },
  { label = "NameKey", components = ["+Name"], dup = true, nocase = true },
]
memos = [
  { label = "Notes", size = 100 },
  { label = "Photo", type = "BLOB", binary = true },
]
)";

// The same table as others would declare it after a change: Since gone,
// Email added, Limit made a LONG, Name longer (SQLITE stores the length in the type).
constexpr const char* kChangedShop = R"(
[[file]]
label = "Customer"
prefix = "CUS"
driver = "SQLITE"
name = "customers"
fields = [
  { label = "Id", type = "LONG" },
  { label = "Name", type = "STRING", length = 40 },
  { label = "Limit", type = "LONG" },
  { label = "Scores", type = "SHORT", dim = [2] },
  { label = "Email", type = "STRING", length = 60 },
]
keys = [ { label = "IdKey", components = ["+Id"], primary = true } ]
memos = [
  { label = "Notes", size = 100 },
  { label = "Photo", type = "BLOB", binary = true },
]
)";

// A file a text driver can hold too: no BLOB.
constexpr const char* kContacts = R"(
[[file]]
label = "Contact"
prefix = "CON"
driver = "SQLITE"
name = "contacts"
create = true
fields = [
  { label = "Id", type = "LONG" },
  { label = "Name", type = "STRING", length = 20 },
  { label = "Balance", type = "DECIMAL", digits = 9, places = 2 },
  { label = "Met", type = "DATE" },
]
keys = [ { label = "IdKey", components = ["+Id"], primary = true } ]
memos = [ { label = "Notes", size = 60 } ]
)";

// What one run left behind. An exitCode of -1 stands for a run that did not end in a normal exit.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& arg) {
    std::string q = "'";
    for (const char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Binary mode keeps the bytes as they are, which matters for the CR LF line ends checked in the
// CSV output. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The base class is a parameter so that plain tests and the parameterized CopyTest share the same
// helpers.
template <typename TestBase>
class ToolFixture : public TestBase {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("tavoren-tool-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // In a parameterized test the name holds a slash, so the path gets one more level;
        // create_directories makes both.
        fs::create_directories(m_dir);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a tool process reads it.
        std::ofstream(m_dir / "shop.toml") << kShop;
        std::ofstream(m_dir / "changed.toml") << kChangedShop;
        ErrData::ClearError();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const char* name) const { return (m_dir / name).string(); }

    // Runs the tool beside this program with `args`; `env` is put before it
    // ("NAME=value ...").
    ToolRun Tool(const std::vector<std::string>& args, const std::string& env = {}) const {
        // The text in env goes to the shell unquoted, so callers must quote the value in it
        // themselves. Each run overwrites the same out and err files, which is why both are read
        // into the result at once. Standard input is empty, so the tool cannot wait for an answer.
        const std::string command = env + " " + ToolCommand(args) + " >" + Quoted(Path("out")) +
                                    " 2>" + Quoted(Path("err")) + " </dev/null";
        const int status = std::system(command.c_str());
        // Anything but a normal exit becomes -1 and cannot be mistaken for the codes 0, 1 and 2
        // that the tests expect.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(m_dir / "out"),
                ReadFile(m_dir / "err")};
    }

    // The tool on a terminal of its own: script(1) gives it one, and its
    // standard output and error both come back in `out`.
    ToolRun ToolOnTerminal(const std::vector<std::string>& args) const {
        // The command is quoted twice: each argument for the shell that script starts, then the
        // whole line for the shell that starts script. The e option passes on the exit code of the
        // tool, without which a failure would look like success; the typescript itself goes to
        // /dev/null.
        const std::string command = "script -qec " + Quoted(ToolCommand(args)) + " /dev/null >" +
                                    Quoted(Path("out")) + " </dev/null";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(m_dir / "out"), {}};
    }

    static std::string ToolCommand(const std::vector<std::string>& args) {
        std::string command = Quoted(TAVOREN_TOOL);
        for (const std::string& arg : args) command += " " + Quoted(arg);
        return command;
    }

    // `count` customers in the database file `db`.
    void Seed(const std::string& db, int count) const {
        Tavoren::DescribedFileLocation where;
        where.sOwner = db;
        Seed(where, count);
    }
    // `count` customers in the table `where` names.
    void Seed(const Tavoren::DescribedFileLocation& where, int count) const {
        const auto set = TavorenDeclarations::DeclarationSet::Parse(kShop, "shop.toml");
        CDescribedFile file(*set.FindFile("Customer"), where);
        file.Open(0x42);
        ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrData::CurrentMessage();
        Tavoren::CLegacyEvaluate& session = Tavoren::CLegacyEvaluate::Evaluator();
        // Puts all the adds into one transaction, which Commit ends below; the larger copies seed
        // up to 2000 records. The asserts in the loop leave Seed before that Commit.
        session.Logout(5, {&file});
        // Numbers start at 1. For i = 7 the record is "Customer 993" with limit 7.25, date
        // 2024-01-08 replaced by null, score -7 and a photo of two bytes.
        for (int i = 1; i <= count; ++i) {
            file.Field("Id").SetText(std::to_string(i));
            // Names run against the id order, so the name key's order shows.
            file.Field("Name").SetText("Customer " + std::to_string(1000 - i));
            file.Field("Limit").SetText(std::to_string(i) + ".25");
            // i % 28 + 1 stays within 1 to 28, so the date is valid for every i. The zero is added
            // while the day has one digit: i = 8 gives "09", i = 9 gives "10", i = 28 starts again
            // at "01".
            file.Field("Since").SetText("2024-01-" + std::string(i % 28 < 9 ? "0" : "") +
                                        std::to_string(i % 28 + 1));
            // Scores[1] is left alone and shows as 0 in the dumps.
            file.Field("Scores[2]").SetText(std::to_string(-i));
            const std::string notes = "notes, \"quoted\"\nfor " + std::to_string(i);
            file.SetMemoBytes(*file.FindMemo("Notes"),
                              std::vector<std::uint8_t>(notes.begin(), notes.end()));
            // Sizes run from 0 to 4 bytes, so every fifth record has an empty photo. The last byte
            // is 0xff and those before it are zero: i = 3 gives 0000ff.
            std::vector<std::uint8_t> photo(static_cast<std::size_t>(i % 5), 0);
            if (!photo.empty()) photo.back() = 0xff;
            file.SetMemoBytes(*file.FindMemo("Photo"), photo);
            // Every seventh customer has no known start (SQL NULL).
            if (i % 7 == 0) {
                // Fields are counted from 1 in declaration order: Id, Name, Limit, Since. Moving
                // Since in kShop means changing the 4 here and in the other branch.
                file.SetNull(4);
            } else {
                // The same file object serves every record, so the null mark set for record 7 has
                // to be taken back before record 8 is added.
                file.SetNoNull(4);
            }
            file.Add();
            ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrData::CurrentMessage();
        }
        session.Commit();
        file.Close();
    }

    // `name`: the table's NAME, when not the declaration's.
    std::string Dump(const std::string& db, const std::string& format = "csv",
                     const std::string& driver = "SQLITE", const std::string& name = {}) const {
        std::vector<std::string> args = {"dump", Path("shop.toml"), "Customer", "--driver",
                                         driver, "--owner",         db,         "--format",
                                         format};
        // Left out when empty, so that the tool falls back to the name in the declaration.
        if (!name.empty()) args.insert(args.end(), {"--name", name});
        const ToolRun run = Tool(args);
        // Expects rather than asserts, since a function that returns a value cannot use ASSERT; on
        // failure the caller still gets the output and compares it.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }

    fs::path m_dir;
};

using ToolProcessTest = ToolFixture<::testing::Test>;

TEST_F(ToolProcessTest, CheckListsEveryDifference) {
    Seed(Path("shop.db"), 1);
    // The exit code carries the outcome: 0 for a match, 1 for differences, 2 when no comparison
    // could be made.
    const ToolRun same = Tool({"check", Path("shop.toml"), "Customer", "--owner", Path("shop.db")});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_NE(same.out.find("ok: Customer matches the stored table"), std::string::npos);

    const ToolRun changed =
        Tool({"check", Path("changed.toml"), "Customer", "--owner", Path("shop.db")});
    EXPECT_EQ(changed.exitCode, 1) << changed.err;
    EXPECT_NE(changed.out.find("missing  EMAIL VARCHAR(60)"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("changed  NAME: stored VARCHAR(30), declared VARCHAR(40)"),
              std::string::npos)
        << changed.out;
    EXPECT_NE(changed.out.find("extra    SINCE TEXT"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("changed  LIMIT: stored DECIMAL(11,2), declared INTEGER"),
              std::string::npos)
        << changed.out;
    // One missing column (EMAIL), one extra (SINCE) and two changed ones (NAME and LIMIT). The
    // keys dropped from the changed declaration are not counted.
    EXPECT_NE(changed.err.find("4 difference(s)"), std::string::npos) << changed.err;

    const ToolRun missing =
        Tool({"check", Path("shop.toml"), "Customer", "--owner", Path("none.db")});
    EXPECT_EQ(missing.exitCode, 2);
    // The declaration says create = true, yet check must not make the database file it was asked
    // to look at.
    EXPECT_FALSE(fs::exists(m_dir / "none.db"));

    // Without FILE every declared file is checked; the worst outcome decides.
    std::ofstream(m_dir / "both.toml") << kShop << kContacts;
    // The two declarations sit in one file, but only the customers table was seeded. Customer
    // alone would give 0, Contact cannot be read and gives 2, and 2 wins.
    const ToolRun all = Tool({"check", Path("both.toml"), "--owner", Path("shop.db")});
    EXPECT_EQ(all.exitCode, 2) << all.err;
    EXPECT_NE(all.out.find("ok: Customer matches the stored table"), std::string::npos);
    EXPECT_NE(all.err.find("Contact: reading the stored table's columns: File not found"),
              std::string::npos)
        << all.err;
    // A file whose columns could not be read is counted as one that differs.
    EXPECT_NE(all.err.find("1 of 2 files differ"), std::string::npos) << all.err;

    // The array is never closed, so parsing fails before any database is opened; the message has
    // to name the declaration file.
    std::ofstream(m_dir / "broken.toml") << "[[file]]\nlabel = \"Customer\"\nfields = [\n";
    const ToolRun broken =
        Tool({"check", Path("broken.toml"), "Customer", "--owner", Path("shop.db")});
    EXPECT_EQ(broken.exitCode, 2);
    EXPECT_NE(broken.err.find("broken.toml:"), std::string::npos) << broken.err;
}

#ifdef TAVOREN_PG_TEST_OWNER
// On the server the differences are in its own types; a STRING's length is
// no difference there (text has none).
TEST_F(ToolProcessTest, CheckOnTheServerListsEveryDifference) {
    const std::string table = "tool_check_" + std::to_string(::getpid());
    Tavoren::DescribedFileLocation where;
    where.sDriver = "POSTGRESQL";
    where.sName = table;
    where.sOwner = TAVOREN_PG_TEST_OWNER;
    Seed(where, 1);
    // The OWNER travels in an environment variable and the tool is told only the variable's name,
    // so it does not appear among the tool's arguments. Quoting is needed because Tool puts this
    // text before the command as it is.
    const std::string env = "TAVOREN_TOOL_PG=" + Quoted(TAVOREN_PG_TEST_OWNER);
    const auto check = [&](const char* declarations, const std::string& name) {
        return Tool({"check", Path(declarations), "Customer", "--driver", "POSTGRESQL", "--name",
                     name, "--owner-env", "TAVOREN_TOOL_PG"},
                    env);
    };
    const ToolRun same = check("shop.toml", table);
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_NE(same.out.find("ok: Customer matches the stored table"), std::string::npos)
        << same.out;

    const ToolRun changed = check("changed.toml", table);
    EXPECT_EQ(changed.exitCode, 1) << changed.err;
    EXPECT_NE(changed.out.find("missing  email text"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("extra    since date"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("changed  limit: stored numeric(11,2), declared integer"),
              std::string::npos)
        << changed.out;
    // One fewer than with SQLITE: the change of NAME from 30 to 40 characters leaves its type at
    // text.
    EXPECT_NE(changed.err.find("3 difference(s)"), std::string::npos) << changed.err;

    const ToolRun missing = check("shop.toml", table + "_none");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("File not found"), std::string::npos) << missing.err;
    // Covers the matching, the differing and the failing run, because an error message could
    // repeat the OWNER as easily as a result could.
    for (const ToolRun* run : {&same, &changed, &missing}) {
        EXPECT_EQ(run->out.find(TAVOREN_PG_TEST_OWNER), std::string::npos) << run->out;
        EXPECT_EQ(run->err.find(TAVOREN_PG_TEST_OWNER), std::string::npos) << run->err;
    }
}
#endif

TEST_F(ToolProcessTest, DumpFormats) {
    Seed(Path("shop.db"), 3);
    // Records end in CR LF, while the line feed inside the memo stays a bare one within quotes.
    // Quotes in the text are doubled, and the BLOB is written as hexadecimal digits.
    EXPECT_EQ(Dump(Path("shop.db"), "csv"),
              "ID,NAME,LIMIT,SINCE,SCORES[1],SCORES[2],NOTES,PHOTO\r\n"
              "1,Customer 999,1.25,2024-01-02,0,-1,\"notes, \"\"quoted\"\"\nfor 1\",ff\r\n"
              "2,Customer 998,2.25,2024-01-03,0,-2,\"notes, \"\"quoted\"\"\nfor 2\",00ff\r\n"
              "3,Customer 997,3.25,2024-01-04,0,-3,\"notes, \"\"quoted\"\"\nfor 3\",0000ff\r\n");
    const std::string json = Dump(Path("shop.db"), "json");
    // rfind with position 0 can match only at the start, so the result 0 means that the output
    // begins with this text. In JSON the numbers are unquoted and the memo's line feed is written
    // as an escape.
    EXPECT_EQ(json.rfind("[\n  {\"ID\": 1, \"NAME\": \"Customer 999\", \"LIMIT\": 1.25, "
                         "\"SINCE\": \"2024-01-02\", \"SCORES[1]\": 0, \"SCORES[2]\": -1, "
                         "\"NOTES\": \"notes, \\\"quoted\\\"\\u000afor 1\", \"PHOTO\": \"ff\"},\n",
                         0),
              0u)
        << json;
    EXPECT_NE(
        json.find("\"NOTES\": \"notes, \\\"quoted\\\"\\u000afor 3\", \"PHOTO\": \"0000ff\"}\n]\n"),
        std::string::npos)
        << json;
    const std::string table = Dump(Path("shop.db"), "table");
    EXPECT_NE(table.find("ID  NAME          LIMIT  SINCE       SCORES[1]  SCORES[2]  NOTES"),
              std::string::npos)
        << table;
    // A table row has to stay on one line, so the line feed shows as a backslash and n, and the
    // BLOB only by its size, three bytes for record 3.
    EXPECT_NE(table.find(" 3  Customer 997   3.25  2024-01-04          0         -3  notes, "
                         "\"quoted\"\\nfor 3  <3 bytes>"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("(3 records)"), std::string::npos);

    // The name key runs the other way; --from and --limit cut it.
    const ToolRun byName =
        Tool({"dump", Path("shop.toml"), "Customer", "--owner", Path("shop.db"), "--key", "NameKey",
              "--from", "customer 998", "--limit", "1", "--format", "csv"});
    EXPECT_EQ(byName.exitCode, 0) << byName.err;
    // By name the order is 997, 998, 999, that is records 3, 2, 1. Starting at "customer 998", in
    // lower case because NameKey ignores case, skips record 3, and the limit of one stops before
    // record 1.
    EXPECT_NE(byName.out.find("\r\n2,Customer 998,"), std::string::npos) << byName.out;
    EXPECT_EQ(byName.out.find("\r\n1,"), std::string::npos) << byName.out;
    EXPECT_EQ(byName.out.find("\r\n3,"), std::string::npos) << byName.out;
}

TEST_F(ToolProcessTest, CopyToATextFileAndBack) {
    std::ofstream(m_dir / "contacts.toml") << kContacts;
    {
        const auto set = TavorenDeclarations::DeclarationSet::Parse(kContacts, "contacts.toml");
        Tavoren::DescribedFileLocation where;
        where.sOwner = Path("from.db");
        CDescribedFile file(*set.FindFile("Contact"), where);
        file.Open(0x42);
        for (int i = 1; i <= 25; ++i) {
            file.Field("Id").SetText(std::to_string(i));
            // The comma in the name forces the text driver to quote the field; without quotes the
            // copy back would split it in two.
            file.Field("Name").SetText("Contact, " + std::to_string(i));
            file.Field("Balance").SetText("-" + std::to_string(i) + ".5");
            // Odd records get an empty date, so the round trip covers blank dates as well as real
            // ones.
            file.Field("Met").SetText(i % 2 == 0 ? "2023-06-15" : "");
            const std::string notes = "met \"twice\"";
            file.SetMemoBytes(*file.FindMemo("Notes"),
                              std::vector<std::uint8_t>(notes.begin(), notes.end()));
            file.Add();
            ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrData::CurrentMessage();
        }
        file.Close();
    }
    // A text file has neither transactions nor keys: batches are streamed,
    // and the copy back reads it in record order.
    const ToolRun out =
        Tool({"copy", Path("contacts.toml"), "Contact", "--from", "SQLITE:" + Path("from.db"),
              "--to", "BASIC", "--to-name", Path("contacts.csv"), "--batch", "10"});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    // 25 records in batches of 10 make 10, 10 and 5.
    EXPECT_NE(out.out.find("copied 25 records in 3 batches"), std::string::npos) << out.out;
    EXPECT_NE(ReadFile(m_dir / "contacts.csv").find("\"Contact, 7\",-7.50"), std::string::npos);

    const ToolRun back =
        Tool({"copy", Path("contacts.toml"), "Contact", "--from", "BASIC", "--from-name",
              Path("contacts.csv"), "--to", "SQLITE:" + Path("back.db")});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_NE(back.out.find("verified: both hold 25 records"), std::string::npos) << back.out;
    const auto dump = [&](const std::string& db) {
        return Tool({"dump", Path("contacts.toml"), "Contact", "--owner", db, "--format", "json"})
            .out;
    };
    // Comparing the two databases through the same dump shows a value lost on either leg, which
    // the record count alone would not.
    EXPECT_EQ(dump(Path("back.db")), dump(Path("from.db")));
}

TEST_F(ToolProcessTest, OwnerComesFromTheEnvironmentAndIsNeverShown) {
    Seed(Path("shop.db"), 2);
    const ToolRun fromEnv =
        Tool({"dump", Path("shop.toml"), "Customer", "--owner-env", "SHOP_DB", "--format", "csv"},
             "SHOP_DB=" + Quoted(Path("shop.db")));
    EXPECT_EQ(fromEnv.exitCode, 0) << fromEnv.err;
    // Dump passes the same path with --owner, so both ways of giving the OWNER must yield
    // identical output.
    EXPECT_EQ(fromEnv.out, Dump(Path("shop.db")));

    const ToolRun unset =
        Tool({"dump", Path("shop.toml"), "Customer", "--owner-env", "NO_SUCH_VAR"});
    EXPECT_EQ(unset.exitCode, 2);
    EXPECT_NE(unset.err.find("NO_SUCH_VAR is not set"), std::string::npos) << unset.err;

    // A store given as its OWNER alone is refused without being echoed.
    const ToolRun noDriver = Tool({"copy", Path("shop.toml"), "Customer", "--from",
                                   "host=db password=s3cr3t", "--to", "SQLITE:" + Path("x.db")});
    // The store is written as driver, colon, OWNER. This one names no driver, and the message must
    // say so without repeating the text.
    EXPECT_EQ(noDriver.exitCode, 2);
    EXPECT_EQ(noDriver.err.find("s3cr3t"), std::string::npos) << noDriver.err;

    // A secret OWNER that the driver cannot use stays out of every message.
    const std::string secret = Path("s3cr3t-password");
    // A directory at this path exists but cannot be opened as a database file, so the driver is
    // certain to fail with the secret in hand.
    fs::create_directories(secret);
    const ToolRun failed = Tool({"dump", Path("shop.toml"), "Customer", "--owner", secret});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_EQ(failed.err.find("s3cr3t"), std::string::npos) << failed.err;
    EXPECT_EQ(failed.out.find("s3cr3t"), std::string::npos) << failed.out;
}

TEST_F(ToolProcessTest, EvalOnTheEngine) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* out;
    };
    // An expression that does not compile ends with 1, a malformed command line such as a binding
    // without a name with 2. In both cases standard output stays empty, which the exact comparison
    // below checks.
    const Case cases[] = {
        {{"eval", "1 + 2 * 3"}, 0, "7\n"},
        {{"eval", "UPPER(Name) & '!'", "--bind", "Name=ada"}, 0, "ADA!\n"},
        {{"eval", "Qty * Price", "--bind", "Qty=3", "--bind", "Price=2.50"}, 0, "7.5\n"},
        // Each --bind takes one value, so the expression may come after them.
        {{"eval", "--bind", "A=x", "--bind", "B=2", "A & B"}, 0, "x2\n"},
        {{"eval", "1 +"}, 1, ""},
        {{"eval", "x", "--bind", "=1"}, 2, ""},
    };
    for (const Case& c : cases) {
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[1] << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.args[1];
    }
}

TEST_F(ToolProcessTest, EveryCommandHasHelp) {
    for (const char* command : {"check", "dump", "copy", "eval"}) {
        const ToolRun run = Tool({command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << command;
        EXPECT_NE(run.out.find("Usage:"), std::string::npos) << command;
    }
}

// A store `copy` can write to: another driver is one more entry of kTargets
// (its OWNER made from the test's directory).
struct CopyTarget {
    const char* driver;
    // A plain function pointer is enough because the lambdas in kTargets capture nothing. The
    // owner depends on the test's directory, which exists only once SetUp has run, so it is
    // computed on demand.
    std::string (*owner)(const fs::path& dir);
    // The store outlives the test's directory (a server): each test's
    // table gets a name of its own.
    bool bShared = false;
};

const CopyTarget kTargets[] = {
    {"SQLITE", [](const fs::path& dir) { return (dir / "to.db").string(); }},
#ifdef TAVOREN_PG_TEST_OWNER
    {"POSTGRESQL", [](const fs::path&) { return std::string(TAVOREN_PG_TEST_OWNER); }, true},
#endif
};

// GoogleTest finds this by argument type and uses it to print the parameter; otherwise it would
// show the raw bytes of the struct.
void PrintTo(const CopyTarget& target, std::ostream* os) { *os << target.driver; }

class CopyTest : public ToolFixture<::testing::TestWithParam<CopyTarget>> {
protected:
    std::string TargetOwner() const { return GetParam().owner(m_dir); }
    std::string Target() const { return std::string(GetParam().driver) + ":" + TargetOwner(); }
    // Empty: the declaration's.
    std::string TargetName() const {
        // A target in the test's own directory starts out empty, so the declared name cannot clash
        // with that of another test.
        if (!GetParam().bShared) return {};
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Cuts the driver suffix, as a slash has no place in a table name:
        // "EveryRecordArrivesInBatches/POSTGRESQL" keeps the part before it. With at most 40
        // characters of that, "copy_" and a pid of seven digits, the name has no more than 53
        // bytes.
        test = test.substr(0, test.find('/'));
        return "copy_" + std::to_string(::getpid()) + "_" + test.substr(0, 40);
    }
    // The copy has made the target table.
    bool TargetExists() const {
        // For SQLITE the database file itself is the sign; a server has to be asked for the table.
        if (!GetParam().bShared) return fs::exists(TargetOwner());
        const auto set = TavorenDeclarations::DeclarationSet::Parse(kShop, "shop.toml");
        Tavoren::DescribedFileLocation where;
        where.sDriver = GetParam().driver;
        where.sName = TargetName();
        where.sOwner = TargetOwner();
        CDescribedFile file(*set.FindFile("Customer"), where);
        constexpr std::int32_t kPropColumns = 29493;
        // Asks for the stored columns without opening the file, so polling neither creates the
        // table nor holds it open. The request fails for as long as the table is not there.
        file.GetProperty(kPropColumns, 1);
        const bool exists = ErrData::CurrentErrorCode() == 0;
        // A failed probe is an expected outcome here and must not leave its error behind for a
        // later check.
        ErrData::ClearError();
        return exists;
    }
    // JSON tells a null from an empty text.
    std::string DumpTarget() const {
        return Dump(TargetOwner(), "json", GetParam().driver, TargetName());
    }
    std::string DumpSource() const {
        const std::string json = Dump(Path("from.db"), "json");
        // Makes sure that the source really holds the null of record 7. Without it, equal dumps
        // would not prove that nulls are copied.
        EXPECT_NE(
            json.find("\"ID\": 7, \"NAME\": \"Customer 993\", \"LIMIT\": 7.25, \"SINCE\": null"),
            std::string::npos)
            << json;
        return json;
    }
    std::vector<std::string> Copy(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"copy",   Path("shop.toml"),           "Customer",
                                         "--from", "SQLITE:" + Path("from.db"), "--to",
                                         Target()};
        // A shared store needs the name of this test's table; the others go by the declaration.
        if (!TargetName().empty()) args.insert(args.end(), {"--to-name", TargetName()});
        // Extra options come last, so each test adds only what differs from the plain copy.
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};

TEST_P(CopyTest, EveryRecordArrivesInBatches) {
    Seed(Path("from.db"), 57);
    const ToolRun copy = Tool(Copy({"--batch", "10"}));
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    // 57 records in batches of 10 make five full batches and one of 7.
    EXPECT_NE(copy.out.find("copied 57 records in 6 batches"), std::string::npos) << copy.out;
    EXPECT_NE(copy.out.find("records/s"), std::string::npos);
    EXPECT_NE(copy.out.find("verified: both hold 57 records"), std::string::npos);
    // No progress bar without a terminal; no OWNER anywhere.
    EXPECT_EQ(copy.err, "");
    EXPECT_EQ(copy.out.find(m_dir.string()), std::string::npos) << copy.out;
    EXPECT_EQ(copy.out.find(TargetOwner()), std::string::npos) << copy.out;
    EXPECT_EQ(DumpTarget(), DumpSource());

    // On a terminal the progress bar is drawn, one line redrawn to 100%.
    const ToolRun shown = ToolOnTerminal({"copy", Path("shop.toml"), "Customer", "--from",
                                          "SQLITE:" + Path("from.db"), "--to",
                                          "SQLITE:" + Path("shown.db"), "--batch", "10"});
    EXPECT_EQ(shown.exitCode, 0) << shown.out;
    // The carriage return at the front is what redraws the bar on its own line.
    EXPECT_NE(shown.out.find("\r  copying [####"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("100%  57/57"), std::string::npos) << shown.out;

    // The target is now full, and without --resume a second copy has to stop instead of adding the
    // records twice.
    const ToolRun again = Tool(Copy());
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("the target already holds 57 records"), std::string::npos);
}

TEST_P(CopyTest, StoppedCopyResumesAfterTheCommittedBatches) {
    Seed(Path("from.db"), 33);
    const ToolRun first = Tool(Copy({"--batch", "4", "--limit", "10"}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The limit falls inside the third batch: 4, 4 and 2. The short batch must be committed too,
    // or the second run could not start at record 11.
    EXPECT_NE(first.out.find("copied 10 records in 3 batches"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("--resume"), std::string::npos) << first.out;

    const ToolRun second = Tool(Copy({"--batch", "4", "--resume"}));
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // 33 less the 10 already there. The copy has to find its place from the target alone, as the
    // command line tells it no position.
    EXPECT_NE(second.out.find("copied 23 records"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("verified: both hold 33 records"), std::string::npos);
    EXPECT_EQ(DumpTarget(), DumpSource());
}

TEST_P(CopyTest, InterruptedCopyKeepsItsBatchesAndResumes) {
    Seed(Path("from.db"), 2000);
    // One record a transaction keeps the copy busy long enough to be caught.
    const std::vector<std::string> args = Copy({"--batch", "1"});
    // posix_spawn is used because the test needs the child's process id for the signal, which
    // std::system does not give. The pointers refer to the strings in args, so args must live
    // unchanged until the spawn.
    std::vector<char*> argv = {const_cast<char*>(TAVOREN_TOOL)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    // The argument list has to end in a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 go to the same files that Tool uses, so ReadFile finds the messages in
    // the usual place.
    posix_spawn_file_actions_addopen(&actions, 1, Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, TAVOREN_TOOL, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The target appears once the tool has opened it, after it took over the
    // signals that stop it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The short pause catches the copy soon after its start. If the deadline passes first, the
    // signal is sent all the same and the checks below decide.
    while (!TargetExists() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, SIGINT);
    int status = 0;
    // Waiting for the exit also ensures that the messages in err are complete before they are
    // read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The tool must catch the signal and exit by itself; a process killed by SIGINT would not
    // count as exited.
    ASSERT_TRUE(WIFEXITED(status));
    // Has to be read before the resumed run, which overwrites the file.
    const std::string err = ReadFile(m_dir / "err");
    // On a fast machine all 2000 records may be through before the signal arrives; then there is
    // nothing to resume, and the test is skipped rather than failed.
    if (WEXITSTATUS(status) == 0) GTEST_SKIP() << "the copy ended before the interrupt came";
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find("interrupted: "), std::string::npos) << err;
    EXPECT_NE(err.find("--resume"), std::string::npos) << err;

    const ToolRun resumed = Tool(Copy({"--resume"}));
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    // The number copied depends on when the signal came, so only the total is checked; the dumps
    // then show that no record is missing or doubled.
    EXPECT_NE(resumed.out.find("verified: both hold 2000 records"), std::string::npos);
    EXPECT_EQ(DumpTarget(), DumpSource());
}

// The suffix made from the driver name must consist of letters, digits or underscores to be a
// valid test name.
INSTANTIATE_TEST_SUITE_P(Targets, CopyTest, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.driver); });

}  // namespace
