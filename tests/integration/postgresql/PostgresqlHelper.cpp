// The second process of the POSTGRESQL tests: another program on its own
// connection to the same server. It works on a customer table through the
// library's public API and reports its progress as lines on standard output;
// "wait" below means: until standard input ends.
//
//   postgresql_test_helper <mode> <owner> <table> [<n> [<m>]]
//     transaction <count> <every>  one Logout ("logout") adding <count>
//                                  records ("added <i>" after the first,
//                                  every <every>-th and the last), "commit",
//                                  Commit, "committed", wait
//     hold <id>                    holds the record ("held"), wait
//     lock                         locks the file ("locked"), wait
//     open <mode>                  opens with <mode> instead of deny none:
//                                  "opened" or "refused <code>", wait
//     change <id>                  changes the record's name ("changed")
//     count <id> <rounds>          "ready", waits for a line, then <rounds>
//                                  times adds 1 to the record's balance
//                                  inside Logout/Commit; "done"
//
// Any failure goes to standard error and ends the program with 2.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "SqliteRows.h"
#include "bridge/CLegacyEvaluate.h"
#include "platform/ErrData.h"

namespace {

using Tavoren::CLegacyEvaluate;
using Tavoren::ErrData;
using TavorenSqlite::CustomerFile;

constexpr int kFailed = 2;
constexpr int kUsage = 64;
// Seconds a Logout waits for the file locks of the other writers.
constexpr std::int32_t kLogoutWait = 60;

[[noreturn]] void Fail(std::string_view what) {
    std::fprintf(stderr, "postgresql_test_helper: %.*s: %d %s [%s] %s\n",
                 static_cast<int>(what.size()), what.data(), ErrData::CurrentErrorCode(),
                 ErrData::CurrentMessage().c_str(), ErrData::FileErrorText(2).c_str(),
                 ErrData::FileErrorText(3).c_str());
    std::_Exit(kFailed);
}

void Check(std::string_view what) {
    if (ErrData::CurrentErrorCode() != 0) Fail(what);
}

// Unbuffered, so the parent sees each line the moment it is written.
void Say(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("writing to the parent");
        done += static_cast<std::size_t>(n);
    }
}

// Returns at the end of a line (`line`) or of the input.
void Await(bool line) {
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || (line && c == '\n')) return;
    }
}

std::int32_t Number(const char* text) {
    std::int32_t value = 0;
    const std::string_view s(text);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    if (ec != std::errc() || end != s.data() + s.size() || value <= 0) {
        std::fprintf(stderr, "postgresql_test_helper: not a positive number: %s\n", text);
        std::_Exit(kUsage);
    }
    return value;
}

void GetById(CustomerFile& file, std::int32_t id) {
    file.ClearRec();
    file.Record.Id = id;
    file.Get(&file.IdKey);
}

int Transaction(CustomerFile& file, std::int32_t count, std::int32_t every) {
    CLegacyEvaluate& ev = CLegacyEvaluate::Evaluator();
    ev.Logout(kLogoutWait, {&file});
    Check("Logout");
    Say(TavorenSqlite::kLoggedOut);
    for (std::int32_t i = 1; i <= count; ++i) {
        TavorenSqlite::FillFor(file, TavorenSqlite::IdAt(i, count));
        file.Add();
        Check("Add");
        if (i == 1 || i % every == 0 || i == count) Say(TavorenSqlite::AddedLine(i));
    }
    Say(TavorenSqlite::kCommitting);
    ev.Commit();
    Check("Commit");
    Say(TavorenSqlite::kCommitted);
    Await(false);
    return 0;
}

int Count(CustomerFile& file, std::int32_t id, std::int32_t rounds) {
    Say(TavorenSqlite::kReady);
    Await(true);
    CLegacyEvaluate& ev = CLegacyEvaluate::Evaluator();
    for (std::int32_t r = 0; r < rounds; ++r) {
        ev.Logout(kLogoutWait, {&file});
        Check("Logout");
        GetById(file, id);
        Check("Get");
        file.Record.Balance.AssignUnscaled(file.Record.Balance.Unscaled() + Tavoren::Int128(100));
        file.Put();
        Check("Put");
        ev.Commit();
        Check("Commit");
    }
    Say("done");
    return 0;
}

int Run(std::string_view mode, CustomerFile& file, int argc, char** argv) {
    if (mode == "transaction" && argc == 6)
        return Transaction(file, Number(argv[4]), Number(argv[5]));
    if (mode == "count" && argc == 6) return Count(file, Number(argv[4]), Number(argv[5]));
    if (mode == "hold" && argc == 5) {
        file.Hold(0);
        GetById(file, Number(argv[4]));
        Check("Hold and Get");
        Say("held");
    } else if (mode == "lock" && argc == 4) {
        file.Lock(0);
        Check("Lock");
        Say("locked");
    } else if (mode == "change" && argc == 5) {
        GetById(file, Number(argv[4]));
        Check("Get");
        file.Record.Name.AssignString("Changed elsewhere");
        file.Put();
        Check("Put");
        Say("changed");
        return 0;
    } else {
        std::fprintf(stderr, "postgresql_test_helper: bad arguments for %s\n", argv[1]);
        return kUsage;
    }
    Await(false);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: postgresql_test_helper <mode> <owner> <table> [<n> [<m>]]\n");
        return kUsage;
    }
    const std::string_view mode(argv[1]);
    try {
        static_cast<void>(CLegacyEvaluate::Evaluator());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "postgresql_test_helper: no engine: %s\n", e.what());
        return kFailed;
    }
    CustomerFile file(TavorenSuite::FilePlace{"POSTGRESQL", argv[3], argv[2], {}});
    if (mode == "open") {
        file.Open(argc == 5 ? Number(argv[4]) : 0);
        Say(ErrData::CurrentErrorCode() == 0
                ? "opened"
                : "refused " + std::to_string(ErrData::CurrentErrorCode()));
        Await(false);
        return 0;
    }
    file.Open(TavorenSqlite::kSharedReadWrite);
    Check("Open");
    const int rc = Run(mode, file, argc, argv);
    file.Close();
    if (rc == 0) Check("Close");
    return rc;
}
