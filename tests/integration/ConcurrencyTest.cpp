// Several file objects on one table: optimistic checks (Watch), record locks
// (Hold), and threads that work on the same MEMORY table at once.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "CustomerData.h"
#include "DriverSuite.h"
#include "bridge/CLegacyEvaluate.h"

namespace TavorenSuite {
namespace {

using Tavoren::ErrData;

using Concurrency = DriverSuite;

void GetById(CustomerFile& file, std::int32_t id) {
    file.ClearRec();
    file.Record.Id = id;
    file.Get(&file.IdKey);
}

std::string StoredCity(const FilePlace& place, std::int32_t id) {
    CustomerFile reader(place);
    reader.Open(kSharedReadWrite);
    GetById(reader, id);
    const std::string city = ErrData::CurrentErrorCode() == 0 ? Trimmed(reader.Record.City) : "?";
    reader.Close();
    return city;
}

TEST_P(Concurrency, WatchRefusesToOverwriteAChangeByAnotherFileObject) {
    const FilePlace place = Fresh("cus");
    CustomerFile a(place);
    CustomerFile b(place);
    SUITE_ASSERT_OK(a.Open(kSharedReadWrite));
    SUITE_ASSERT_OK(b.Open(kSharedReadWrite));
    AddCustomers(a, 10);

    SUITE_ASSERT_OK(a.Watch());
    SUITE_ASSERT_OK(GetById(a, 3));
    SUITE_ASSERT_OK(GetById(b, 3));
    b.Record.City.AssignString("ByB");
    SUITE_ASSERT_OK(b.Put());

    a.Record.City.AssignString("ByA");
    SUITE_EXPECT_ERROR(a.Put(), kRecordChanged);
    EXPECT_EQ(Trimmed(a.Record.City), "ByA") << "the program's fields stay as they were";
    EXPECT_EQ(StoredCity(place, 3), "ByB");

    // Read again under Watch: now the Put goes through.
    SUITE_ASSERT_OK(a.Watch());
    SUITE_ASSERT_OK(GetById(a, 3));
    a.Record.City.AssignString("ByA");
    SUITE_ASSERT_OK(a.Put());
    EXPECT_EQ(StoredCity(place, 3), "ByA");

    // A record deleted by the other object counts as changed.
    SUITE_ASSERT_OK(a.Watch());
    SUITE_ASSERT_OK(GetById(a, 4));
    SUITE_ASSERT_OK(GetById(b, 4));
    SUITE_ASSERT_OK(b.Delete());
    SUITE_EXPECT_ERROR(a.Put(), kRecordChanged);

    // Without Watch the last writer wins.
    SUITE_ASSERT_OK(GetById(a, 5));
    SUITE_ASSERT_OK(GetById(b, 5));
    b.Record.City.AssignString("ByB");
    SUITE_ASSERT_OK(b.Put());
    a.Record.City.AssignString("ByA");
    SUITE_ASSERT_OK(a.Put());
    EXPECT_EQ(StoredCity(place, 5), "ByA");

    // The winner's whole record, also the fields it did not change.
    SUITE_ASSERT_OK(GetById(a, 6));
    SUITE_ASSERT_OK(GetById(b, 6));
    const std::string name = Trimmed(a.Record.Name);
    b.Record.Name.AssignString("NameByB");
    SUITE_ASSERT_OK(b.Put());
    a.Record.City.AssignString("ByA");
    SUITE_ASSERT_OK(a.Put());
    SUITE_ASSERT_OK(GetById(b, 6));
    EXPECT_EQ(Trimmed(b.Record.Name), name);
    EXPECT_EQ(Trimmed(b.Record.City), "ByA");
    SUITE_EXPECT_OK(b.Close());
    SUITE_EXPECT_OK(a.Close());
}

TEST_P(Concurrency, HoldByOneFileObjectBlocksAnother) {
    const FilePlace place = Fresh("cus");
    CustomerFile a(place);
    CustomerFile b(place);
    SUITE_ASSERT_OK(a.Open(kSharedReadWrite));
    SUITE_ASSERT_OK(b.Open(kSharedReadWrite));
    AddCustomers(a, 10);

    SUITE_ASSERT_OK(a.Hold());
    SUITE_ASSERT_OK(GetById(a, 3));

    // Holding the same record fails and leaves b's buffer alone.
    b.ClearRec();
    b.Record.Id = 3;
    SUITE_ASSERT_OK(b.Hold());
    SUITE_EXPECT_ERROR(b.Get(&b.IdKey), kRecordHeld);
    EXPECT_EQ(Trimmed(b.Record.Name), "");
    // Reading without a hold is not blocked; writing is.
    SUITE_ASSERT_OK(b.Release());
    SUITE_ASSERT_OK(GetById(b, 3));
    b.Record.City.AssignString("ByB");
    SUITE_EXPECT_ERROR(b.Put(), kRecordHeld);
    EXPECT_NE(StoredCity(place, 3), "ByB");
    SUITE_EXPECT_ERROR(b.Delete(), kRecordHeld);
    // Other records are free.
    SUITE_ASSERT_OK(b.Hold());
    SUITE_ASSERT_OK(GetById(b, 4));
    SUITE_ASSERT_OK(b.Release());

    // Released, the record can be held by the other object, which then
    // blocks the first.
    SUITE_ASSERT_OK(a.Release());
    SUITE_ASSERT_OK(b.Hold());
    SUITE_ASSERT_OK(GetById(b, 3));
    SUITE_ASSERT_OK(a.Hold());
    SUITE_EXPECT_ERROR(GetById(a, 3), kRecordHeld);

    // Closing a file releases its holds.
    SUITE_ASSERT_OK(b.Close());
    SUITE_ASSERT_OK(a.Hold());
    SUITE_ASSERT_OK(GetById(a, 3));
    a.Record.City.AssignString("ByA");
    SUITE_ASSERT_OK(a.Put());
    EXPECT_EQ(StoredCity(place, 3), "ByA");
    SUITE_EXPECT_OK(a.Close());
}

SUITE_INSTANTIATE(Concurrency);

// Each thread has its own engine context and file objects; all write into
// one table and read their own records back.
TEST(ConcurrencyThreads, EightThreadsAddAndReadTenThousandRecordsEach) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 10000;
    // The main thread keeps the engine loaded, as an application's does:
    // the module (and with it every MEMORY table) goes when the last
    // context lets it go.
    ASSERT_NO_THROW(static_cast<void>(Tavoren::CLegacyEvaluate::Evaluator()));
    // No other test uses this NAME, so the table starts empty.
    const FilePlace place{"MEMORY", "threads_shared", "", ""};
    struct Outcome {
        int failures = 0;
        std::string first;
        int read = 0;
        bool ordered = true;
    };
    std::vector<Outcome> outcomes(kThreads);

    auto work = [&](int t) {
        Outcome& out = outcomes[static_cast<std::size_t>(t)];
        auto check = [&](const char* what) {
            if (ErrData::CurrentErrorCode() != 0 && out.failures++ == 0) {
                out.first = std::string(what) + ": " + ErrorText();
            }
        };
        const std::int32_t base = t * kPerThread;
        CustomerFile file(place);
        file.Open(kSharedReadWrite);
        check("Open");
        for (int i = 1; i <= kPerThread; ++i) {
            CustomerRow row = MakeCustomer(i, kPerThread);
            row.id += base;
            Fill(file, row);
            file.Add();
            check("Add");
        }
        // This thread's id range, in key order, from a second file object.
        CustomerFile reader(place);
        reader.Open(kSharedReadWrite);
        check("Open reader");
        reader.ClearRec();
        reader.Record.Id = base + 1;
        reader.Set(&reader.IdKey, &reader.IdKey);
        check("Set");
        for (int i = 1; i <= kPerThread; ++i) {
            reader.Next();
            check("Next");
            if (ErrData::CurrentErrorCode() != 0) break;
            ++out.read;
            if (reader.Record.Id != base + i) out.ordered = false;
        }
        reader.Close();
        file.Close();
        check("Close");
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
    for (auto& th : threads) th.join();

    for (int t = 0; t < kThreads; ++t) {
        const Outcome& out = outcomes[static_cast<std::size_t>(t)];
        EXPECT_EQ(out.failures, 0) << "thread " << t << ", first: " << out.first;
        EXPECT_EQ(out.read, kPerThread) << "thread " << t;
        EXPECT_TRUE(out.ordered) << "thread " << t;
    }
    CustomerFile all(place);
    SUITE_ASSERT_OK(all.Open(kSharedReadWrite));
    EXPECT_EQ(all.Records(), kThreads * kPerThread);
    SUITE_EXPECT_OK(all.Close());
}

}  // namespace
}  // namespace TavorenSuite
