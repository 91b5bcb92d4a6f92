// Database files that cannot serve a table: Open and Create fail with the
// documented code and texts that never name the database file, leave the
// record buffer alone and the file object usable; nothing crashes.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ItemFile.h"
#include "SqliteFixture.h"

namespace TavorenSqlite {
namespace {

using Tavoren::ErrData;

constexpr const char* kTable = "ITEMS";
// Distinct enough that finding it in an error text can only mean the OWNER
// leaked into it.
constexpr const char* kDatabaseFile = "owner-marker-q7z.db";

// What is on disk before the request.
enum class Setup {
    MissingDirectory,        // OWNER's directory does not exist
    MissingFile,             // the directory exists, the database file does not
    ReadOnlyDirectory,       // a directory that may not be written, no database file
    UnreadableFile,          // a database file that may not be read
    ReadOnlyFile,            // an empty database file that may not be written
    Garbage,                 // a file of garbage bytes
    GarbageAfterHeader,      // the header's magic text, then garbage
    DamagedSchema,           // a real database whose first page was overwritten
    StoredTable,             // a table made from ItemShape::Stored, one record in it
    WalInReadOnlyDirectory,  // that table in WAL mode, in a directory that may not be written
};

enum class Request { Open, OpenForReading, Create };

struct OpenErrorCase {
    const char* name;
    Setup setup;
    ItemShape shape;
    Request request;
    std::int32_t code;
    // Needs a user that the file system's permissions hold back.
    bool unprivileged;
    // Text 3 names one of these (the column that differs); empty: any text.
    std::vector<std::string> detailNames;
};

const std::vector<OpenErrorCase>& Cases() {
    using enum Setup;
    using enum Request;
    using S = ItemShape;
    constexpr bool kAnyUser = false;
    constexpr bool kNobody = true;
    // clang-format off
    static const std::vector<OpenErrorCase> cases = {
        {"OpenInMissingDirectory",           MissingDirectory,   S::NoCreate,     Open,   kFileNotFound,        kAnyUser, {}},
        {"OpenWithCreateAttributeInMissingDirectory",
                                             MissingDirectory,   S::Stored,       Open,   kFileNotFound,        kAnyUser, {}},
        {"CreateInMissingDirectory",         MissingDirectory,   S::Stored,       Create, kFileNotFound,        kAnyUser, {}},
        {"OpenOfMissingDatabaseFile",        MissingFile,        S::NoCreate,     Open,   kFileNotFound,        kAnyUser, {}},
        {"CreateInReadOnlyDirectory",        ReadOnlyDirectory,  S::Stored,       Create, kAccessDenied,        kNobody,  {}},
        {"OpenWithCreateAttributeInReadOnlyDirectory",
                                             ReadOnlyDirectory,  S::Stored,       Open,   kAccessDenied,        kNobody,  {}},
        {"OpenOfUnreadableFile",             UnreadableFile,     S::Stored,       Open,   kAccessDenied,        kNobody,  {}},
        {"CreateInReadOnlyFile",             ReadOnlyFile,       S::Stored,       Create, kAccessDenied,        kNobody,  {}},
        {"OpenOfGarbage",                    Garbage,            S::Stored,       Open,   kDriverFailure,       kAnyUser, {}},
        {"CreateInGarbage",                  Garbage,            S::Stored,       Create, kDriverFailure,       kAnyUser, {}},
        {"OpenOfGarbageAfterHeader",         GarbageAfterHeader, S::Stored,       Open,   kDriverFailure,       kAnyUser, {}},
        {"OpenOfDamagedDatabase",            DamagedSchema,      S::Stored,       Open,   kDriverFailure,       kAnyUser, {}},
        {"CreateInDamagedDatabase",          DamagedSchema,      S::Stored,       Create, kDriverFailure,       kAnyUser, {}},
        {"OpenWithRetypedField",             StoredTable,        S::RetypedQty,   Open,   kDeclarationMismatch, kAnyUser, {"QTY"}},
        {"OpenWithRenamedField",             StoredTable,        S::RenamedLabel, Open,   kDeclarationMismatch, kAnyUser, {"LABEL", "TITLE"}},
        {"OpenWithExtraField",               StoredTable,        S::ExtraField,   Open,   kDeclarationMismatch, kAnyUser, {"NOTE"}},
        {"OpenWithFewerFields",              StoredTable,        S::FewerFields,  Open,   kDeclarationMismatch, kAnyUser, {"QTY"}},
        {"ReadOfWalDatabaseInReadOnlyDirectory",
                                             WalInReadOnlyDirectory, S::Stored,   OpenForReading, kAccessDenied, kNobody, {"WAL mode and its directory may not be written"}},
    };
    // clang-format on
    return cases;
}

// The messages of text 1, word for word.
const std::map<std::int32_t, std::string>& Messages() {
    static const std::map<std::int32_t, std::string> messages = {
        {kFileNotFound, "File not found"},
        {kAccessDenied, "Access denied"},
        {kFileNotOpen, "File not open"},
        {kDeclarationMismatch, "Declaration does not match the stored table"},
        {kDriverFailure, "Driver failure"},
    };
    return messages;
}

// What the failing request left behind, gathered where it ran (possibly a
// child process) and judged by the test.
struct Outcome {
    std::int32_t code = 0;
    std::array<std::string, 3> texts;
    bool recordKept = false;
    std::int32_t statusAfter = -1;
    std::int32_t nextCode = 0;
    std::int32_t closeCode = -1;
};

void Prime(ItemFile& file) {
    file.Record.Id = 4242;
    file.Record.Label.AssignString("keep me");
    file.Record.Qty = 77;
    file.Record.RealQty = 7.5;
    file.Record.Note.AssignString("note");
}

bool Primed(const ItemFile& file) {
    return file.Record.Id == 4242 && TavorenSuite::Trimmed(file.Record.Label) == "keep me" &&
           file.Record.Qty == 77 && file.Record.RealQty == 7.5 &&
           TavorenSuite::Trimmed(file.Record.Note) == "note";
}

Outcome RunRequest(const OpenErrorCase& c, const std::string& owner) {
    Outcome out;
    ItemFile file(c.shape, kTable, owner);
    Prime(file);
    ErrData::ClearError();
    // Read-only, deny none.
    constexpr std::int32_t kSharedRead = 0x40;
    switch (c.request) {
        case Request::Open:
            file.Open(kSharedReadWrite);
            break;
        case Request::OpenForReading:
            file.Open(kSharedRead);
            break;
        case Request::Create:
            file.Create();
            break;
    }
    out.code = ErrData::CurrentErrorCode();
    for (int i = 0; i < 3; ++i) {
        out.texts[static_cast<std::size_t>(i)] =
            i == 0 ? ErrData::CurrentMessage() : ErrData::FileErrorText(i + 1);
    }
    out.statusAfter = file.Status();
    // The file object goes on answering: a read says it is not open.
    file.Next();
    out.nextCode = ErrData::CurrentErrorCode();
    out.recordKept = Primed(file);
    file.Close();
    out.closeCode = ErrData::CurrentErrorCode();
    return out;
}

// ---- running a case as an unprivileged user -----------------------------------

void PutText(std::string& wire, const std::string& text) {
    wire += std::to_string(text.size()) + ":" + text;
}

std::optional<std::string> TakeText(const std::string& wire, std::size_t& at) {
    const std::size_t colon = wire.find(':', at);
    if (colon == std::string::npos) return std::nullopt;
    const std::size_t length = std::stoul(wire.substr(at, colon - at));
    if (colon + 1 + length > wire.size()) return std::nullopt;
    at = colon + 1 + length;
    return wire.substr(colon + 1, length);
}

std::string Encode(const Outcome& o) {
    std::string wire;
    for (std::int32_t n :
         {o.code, std::int32_t{o.recordKept}, o.statusAfter, o.nextCode, o.closeCode}) {
        PutText(wire, std::to_string(n));
    }
    for (const std::string& t : o.texts) PutText(wire, t);
    return wire;
}

std::optional<Outcome> Decode(const std::string& wire) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at < wire.size()) {
        std::optional<std::string> part = TakeText(wire, at);
        if (!part) return std::nullopt;
        parts.push_back(*part);
    }
    if (parts.size() != 8) return std::nullopt;
    Outcome o;
    o.code = std::stoi(parts[0]);
    o.recordKept = parts[1] == "1";
    o.statusAfter = std::stoi(parts[2]);
    o.nextCode = std::stoi(parts[3]);
    o.closeCode = std::stoi(parts[4]);
    for (std::size_t i = 0; i < 3; ++i) o.texts[i] = parts[5 + i];
    return o;
}

// The child's first byte: whether it could become the unprivileged user.
constexpr char kDropped = 'D';
constexpr char kNotDropped = 'N';

void WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Root may write anywhere; the case runs in a child that has become user
// nobody. The result is the outcome, or the reason the child could not run it
// (the string).
struct Unprivileged {
    std::optional<Outcome> outcome;
    std::string failure;
    bool impossible = false;
};

Unprivileged RunAsNobody(const OpenErrorCase& c, const std::string& owner) {
    Unprivileged result;
    passwd entry{};
    passwd* nobody = nullptr;
    std::vector<char> strings(16384);
    ::getpwnam_r("nobody", &entry, strings.data(), strings.size(), &nobody);
    if (nobody == nullptr || nobody->pw_uid == 0) {
        result.impossible = true;
        result.failure = "there is no user nobody to run the case as";
        return result;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.failure = "pipe failed";
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        result.impossible = true;
        result.failure = "fork failed";
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 &&
                             ::setuid(uid) == 0 && ::geteuid() == uid;
        if (!dropped) {
            WriteAll(fds[1], std::string(1, kNotDropped));
            ::_exit(0);
        }
        WriteAll(fds[1], std::string(1, kDropped) + Encode(RunRequest(c, owner)));
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string wire;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        char buf[1024];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = true;
        } else {
            wire.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fds[0]);
    if (!ended) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended) {
        result.failure = "the unprivileged child did not finish";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.failure =
            "the unprivileged child ended abnormally, wait status " + std::to_string(status);
    } else if (wire.empty()) {
        result.failure = "the unprivileged child said nothing";
    } else if (wire[0] == kNotDropped) {
        result.impossible = true;
        result.failure = "could not become user nobody (setgid/setuid refused)";
    } else {
        result.outcome = Decode(wire.substr(1));
        if (!result.outcome) result.failure = "the unprivileged child's answer is garbled";
    }
    return result;
}

// ---- the cases ------------------------------------------------------------

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Garbage(std::size_t n, std::uint32_t seed) {
    std::string bytes(n, '\0');
    for (char& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// The table of ItemShape::Stored with one record, in a database file that no
// connection holds afterwards.
void MakeStoredTable(const std::string& owner) {
    ItemFile maker(ItemShape::Stored, kTable, owner);
    SQ_ASSERT_OK(maker.Create());
    SQ_ASSERT_OK(maker.Open(kSharedReadWrite));
    maker.Record.Id = 1;
    maker.Record.Label.AssignString("stored");
    maker.Record.Qty = 5;
    SQ_ASSERT_OK(maker.Add());
    SQ_ASSERT_OK(maker.Close());
}

// Garbage over the first page past its 100-byte header: the page that
// holds the schema.
void DamageFirstPage(const std::filesystem::path& file) {
    std::fstream db(file, std::ios::binary | std::ios::in | std::ios::out);
    unsigned char size[2] = {0, 0};
    db.seekg(16);
    db.read(reinterpret_cast<char*>(size), 2);
    const std::size_t pageSize = size[0] == 0 && size[1] == 1 ? 65536 : size[0] * 256u + size[1];
    ASSERT_TRUE(db.good() && pageSize >= 512) << "not a database file";
    db.seekp(100);
    const std::string garbage = Garbage(pageSize - 100, 13);
    db.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    ASSERT_TRUE(db.good());
    // Nothing else may hold a good copy of the page.
    std::error_code ec;
    std::filesystem::remove(file.string() + "-wal", ec);
    std::filesystem::remove(file.string() + "-shm", ec);
}

class OpenErrors : public SqliteFixture, public ::testing::WithParamInterface<OpenErrorCase> {
protected:
    // Builds the case's files; the OWNER text of the request.
    std::string Prepare(const OpenErrorCase& c) {
        const std::filesystem::path file = m_dir / kDatabaseFile;
        switch (c.setup) {
            case Setup::MissingDirectory:
                return (m_dir / "missing-dir-k1" / kDatabaseFile).string();
            case Setup::MissingFile:
                return file.string();
            case Setup::ReadOnlyDirectory: {
                const std::filesystem::path dir = m_dir / "locked-dir-k2";
                std::filesystem::create_directory(dir);
                ::chmod(dir.c_str(), 0555);
                return (dir / kDatabaseFile).string();
            }
            case Setup::UnreadableFile:
                // An empty file is a database with no tables to SQLite.
                WriteBytes(file, "");
                ::chmod(file.c_str(), 0000);
                return file.string();
            case Setup::ReadOnlyFile: {
                const std::filesystem::path dir = m_dir / "writable-dir-k3";
                std::filesystem::create_directory(dir);
                ::chmod(dir.c_str(), 0777);
                WriteBytes(dir / kDatabaseFile, "");
                ::chmod((dir / kDatabaseFile).c_str(), 0444);
                return (dir / kDatabaseFile).string();
            }
            case Setup::Garbage:
                WriteBytes(file, Garbage(8192, 7));
                return file.string();
            case Setup::GarbageAfterHeader:
                WriteBytes(file, std::string("SQLite format 3") + '\0' + Garbage(8176, 11));
                return file.string();
            case Setup::DamagedSchema:
                MakeStoredTable(file.string());
                if (!HasFatalFailure()) DamageFirstPage(file);
                return file.string();
            case Setup::StoredTable:
                MakeStoredTable(file.string());
                return file.string();
            case Setup::WalInReadOnlyDirectory: {
                const std::filesystem::path dir = m_dir / "wal-dir-k4";
                std::filesystem::create_directory(dir);
                MakeStoredTable((dir / kDatabaseFile).string());
                ::chmod(dir.c_str(), 0555);
                return (dir / kDatabaseFile).string();
            }
        }
        return {};
    }
};

TEST_P(OpenErrors, FailsWithItsCodeAndTextsThatDoNotNameTheOwner) {
    const OpenErrorCase& c = GetParam();
    // So that the unprivileged user reaches the test's files at all.
    ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);
    const std::string owner = Prepare(c);
    ASSERT_FALSE(HasFatalFailure());

    Outcome out;
    if (c.unprivileged && ::geteuid() == 0) {
        const Unprivileged run = RunAsNobody(c, owner);
        if (run.impossible) GTEST_SKIP() << "not run: " << run.failure;
        ASSERT_TRUE(run.outcome.has_value()) << run.failure;
        out = *run.outcome;
    } else {
        out = RunRequest(c, owner);
    }
    const std::string texts =
        "[" + out.texts[0] + "] [" + out.texts[1] + "] [" + out.texts[2] + "]";
    RecordProperty("texts", texts);

    EXPECT_EQ(out.code, c.code) << texts;
    EXPECT_EQ(out.texts[0], Messages().at(c.code));
    EXPECT_EQ(out.texts[1], kTable) << "text 2 names the file";
    EXPECT_NE(out.texts[2], "") << "a detail";
    for (const std::string& name : c.detailNames) {
        if (out.texts[2].find(name) != std::string::npos) break;
        if (&name == &c.detailNames.back()) {
            ADD_FAILURE() << "the detail '" << out.texts[2] << "' names no differing column";
        }
    }
    const std::filesystem::path ownerPath(owner);
    for (const std::string& t : out.texts) {
        for (const std::string& part :
             {owner, m_dir.string(), m_dir.filename().string(), std::string(kDatabaseFile),
              ownerPath.parent_path().filename().string()}) {
            EXPECT_EQ(t.find(part), std::string::npos) << "'" << t << "' names '" << part << "'";
        }
    }
    EXPECT_TRUE(out.recordKept) << "the record buffer changed";
    EXPECT_EQ(out.statusAfter, 0) << "the file is not open";
    EXPECT_EQ(out.nextCode, kFileNotOpen);
    EXPECT_EQ(out.closeCode, 0);
}

void PrintTo(const OpenErrorCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<OpenErrorCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenErrors, ::testing::ValuesIn(Cases()), CaseName);

using StoredTable = SqliteFixture;

// The other side of the column comparison: what a failed open met was the
// stored table's shape, not its mere existence, and the table survives it.
TEST_F(StoredTable, OpensWithASizeChangeAndOutlivesAMismatch) {
    const std::string owner = DatabasePath(kDatabaseFile);
    MakeStoredTable(owner);
    ASSERT_FALSE(HasFatalFailure());
    {
        ItemFile other(ItemShape::RetypedQty, kTable, owner);
        other.Open(kSharedReadWrite);
        EXPECT_EQ(ErrData::CurrentErrorCode(), kDeclarationMismatch) << ErrorText();
    }
    ItemFile longer(ItemShape::LongerLabel, kTable, owner);
    SQ_ASSERT_OK(longer.Open(kSharedReadWrite));
    EXPECT_EQ(longer.Records(), 1);
    longer.Record.Id = 1;
    SQ_ASSERT_OK(longer.Get(&longer.IdKey));
    EXPECT_EQ(TavorenSuite::Trimmed(longer.Record.Label), "stored");
    EXPECT_EQ(longer.Record.Qty, 5);
    longer.Record.Id = 2;
    longer.Record.Label.AssignString(std::string(30, 'w'));
    SQ_ASSERT_OK(longer.Add());
    longer.Record.Id = 2;
    SQ_ASSERT_OK(longer.Get(&longer.IdKey));
    EXPECT_EQ(TavorenSuite::Trimmed(longer.Record.Label), std::string(30, 'w'));
    SQ_EXPECT_OK(longer.Close());
}

}  // namespace
}  // namespace TavorenSqlite
