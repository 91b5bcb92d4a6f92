// The second process of the SQLITE tests. It works on the same customer
// table as the test program, through the library's public API, and reports
// its progress as lines on standard output:
//
//   sqlite_test_helper grow <owner> <table> <count> <batch>
//       opens the table, says "ready", waits for a line on standard input,
//       then adds <count> records in transactions of <batch> records each,
//       saying "committed <n>" after each; exits 0.
//   sqlite_test_helper transaction <owner> <table> <count> <every>
//       opens the table, starts one transaction ("logout"), adds <count>
//       records in it ("added <n>" after the first, after every <every>-th
//       and after the last), says "commit", commits, says "committed", and
//       waits for standard input to end before exiting 0.
//   sqlite_test_helper open <owner> <table> <mode> 1
//       opens the table with open mode <mode> (decimal); says "opened", or
//       "refused <code>" and exits 0; waits for standard input to end.
//   sqlite_test_helper hold <owner> <table> <id> 1
//       holds the record of <id> (Hold, Get by the id key), says "held",
//       waits for a line, releases it, says "released", waits for the end.
//   sqlite_test_helper lock <owner> <table> 1 1
//       takes the file lock, says "locked", waits for a line, unlocks, says
//       "unlocked", waits for the end.
//   sqlite_test_helper count <owner> <table> <rounds> <records>
//       <rounds> times: Hold (waiting), Get the record of id 1 + round mod
//       <records>, add 1 to its balance, Put, Release; says "counted".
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
// Seconds a Logout waits for the database lock.
constexpr std::int32_t kLogoutWait = 10;

[[noreturn]] void Fail(std::string_view what) {
    std::fprintf(stderr, "sqlite_test_helper: %.*s: %d %s [%s] %s\n", static_cast<int>(what.size()),
                 what.data(), ErrData::CurrentErrorCode(), ErrData::CurrentMessage().c_str(),
                 ErrData::FileErrorText(2).c_str(), ErrData::FileErrorText(3).c_str());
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

// Returns at the end of a line or of the input.
void AwaitLine() {
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') return;
    }
}

void AwaitEndOfInput() {
    char buf[64];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
    }
}

std::int32_t Number(const char* text) {
    std::int32_t value = 0;
    const std::string_view s(text);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || value <= 0) {
        std::fprintf(stderr, "sqlite_test_helper: not a positive number: %s\n", text);
        std::_Exit(kUsage);
    }
    return value;
}

void Add(CustomerFile& file, std::int32_t i, std::int32_t count) {
    TavorenSqlite::FillFor(file, TavorenSqlite::IdAt(i, count));
    file.Add();
    Check("Add");
}

int Grow(CustomerFile& file, std::int32_t count, std::int32_t batch) {
    Say(TavorenSqlite::kReady);
    AwaitLine();
    CLegacyEvaluate& ev = CLegacyEvaluate::Evaluator();
    for (std::int32_t done = 0; done < count;) {
        ev.Logout(kLogoutWait, {&file});
        Check("Logout");
        for (std::int32_t k = 0; k < batch && done < count; ++k) Add(file, ++done, count);
        ev.Commit();
        Check("Commit");
        Say(std::string(TavorenSqlite::kCommitted) + " " + std::to_string(done));
    }
    return 0;
}

int Transaction(CustomerFile& file, std::int32_t count, std::int32_t every) {
    CLegacyEvaluate& ev = CLegacyEvaluate::Evaluator();
    ev.Logout(kLogoutWait, {&file});
    Check("Logout");
    Say(TavorenSqlite::kLoggedOut);
    for (std::int32_t i = 1; i <= count; ++i) {
        Add(file, i, count);
        if (i == 1 || i % every == 0 || i == count) Say(TavorenSqlite::AddedLine(i));
    }
    Say(TavorenSqlite::kCommitting);
    ev.Commit();
    Check("Commit");
    Say(TavorenSqlite::kCommitted);
    AwaitEndOfInput();
    return 0;
}

void GetHeld(CustomerFile& file, std::int32_t id, std::int32_t seconds) {
    if (seconds > 0) {
        file.Hold(seconds);
    } else {
        file.Hold();
    }
    file.Record.Id = id;
    file.Get(&file.IdKey);
    Check("Hold and Get");
}

int HoldOne(CustomerFile& file, std::int32_t id) {
    GetHeld(file, id, 0);
    Say(TavorenSqlite::kHeld);
    AwaitLine();
    file.Release();
    Check("Release");
    Say(TavorenSqlite::kReleased);
    AwaitEndOfInput();
    return 0;
}

int LockFile(CustomerFile& file) {
    file.Lock(0);
    Check("Lock");
    Say(TavorenSqlite::kLocked);
    AwaitLine();
    file.Unlock();
    Check("Unlock");
    Say(TavorenSqlite::kUnlocked);
    AwaitEndOfInput();
    return 0;
}

// No transaction: the hold alone must keep the others' updates apart.
int Count(CustomerFile& file, std::int32_t rounds, std::int32_t records) {
    constexpr std::int32_t kHoldWait = 60;
    const Tavoren::TavDecimal one("1");
    for (std::int32_t round = 0; round < rounds; ++round) {
        GetHeld(file, 1 + round % records, kHoldWait);
        file.Record.Balance.Assign(file.Record.Balance + one);
        file.Put();
        Check("Put");
        file.Release();
        Check("Release");
    }
    Say(TavorenSqlite::kCounted);
    return 0;
}

int OpenWith(CustomerFile& file, std::int32_t mode) {
    file.Open(mode);
    if (ErrData::CurrentErrorCode() != 0) {
        Say(std::string(TavorenSqlite::kRefused) + " " +
            std::to_string(ErrData::CurrentErrorCode()));
        return 0;
    }
    Say(TavorenSqlite::kOpened);
    AwaitEndOfInput();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: sqlite_test_helper grow|transaction|open|hold|lock|count <owner> "
                     "<table> <count> <n>\n");
        return kUsage;
    }
    const std::string_view mode(argv[1]);
    const std::int32_t count = Number(argv[4]);
    const std::int32_t n = Number(argv[5]);
    try {
        static_cast<void>(CLegacyEvaluate::Evaluator());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sqlite_test_helper: no engine: %s\n", e.what());
        return kFailed;
    }
    TavorenSuite::FilePlace place{"SQLITE", argv[3], argv[2], {}};
    CustomerFile file(place);
    if (mode == "open") {
        const int rc = OpenWith(file, count);
        file.Close();
        return rc;
    }
    file.Open(TavorenSqlite::kSharedReadWrite);
    Check("Open");
    int rc = kUsage;
    if (mode == "hold") {
        rc = HoldOne(file, count);
    } else if (mode == "lock") {
        rc = LockFile(file);
    } else if (mode == "count") {
        rc = Count(file, count, n);
    } else if (mode == "grow") {
        rc = Grow(file, count, n);
    } else if (mode == "transaction") {
        rc = Transaction(file, count, n);
    } else {
        std::fprintf(stderr, "sqlite_test_helper: unknown mode %s\n", argv[1]);
    }
    file.Close();
    if (rc == 0) Check("Close");
    return rc;
}
