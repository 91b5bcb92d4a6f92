// Failed requests: each gives its own documented code and leaves both the
// program's record and the stored data as they were.
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CustomerData.h"
#include "DriverSuite.h"

namespace TavorenSuite {
namespace {

using Tavoren::ErrData;

using ErrorCases = DriverSuite;

// For n = 5 the generated ids are 5, 4, 3, 2, 1 for i = 1 to 5, so ids 1 to 5 are taken and 999 or
// 500 is free.
constexpr int kStored = 5;

// One failing request. prepare must end without an error and fail makes a single request, so the
// code found afterwards belongs to that request.
struct ErrorCase {
    const char* what;
    // Brings the open file (holding MakeCustomer(1..kStored)) to the state
    // before the failing statement.
    std::function<void(CustomerFile&)> prepare;
    std::function<void(CustomerFile&)> fail;
    std::int32_t code;
};

// Takes the record number, not the id: 2 reads the record with id 4. That record becomes the
// current one, which Put needs.
void SetKeyTo(CustomerFile& f, int i) {
    f.ClearRec();
    f.Record.Id = MakeCustomer(i, kStored).id;
    f.Get(&f.IdKey);
}

// Built once and shared by the runs on every driver. The lambdas capture nothing and work on the
// file passed in, so no state goes from one run to the next.
const std::vector<ErrorCase>& Cases() {
    static const std::vector<ErrorCase> cases = {
        {"Add with an id that is taken",
         [](CustomerFile& f) {
             // Row 77 of the larger set (n0849, 1.25) shares neither name nor balance with the
             // five stored rows, so id 4 is the one clash.
             CustomerRow row = MakeCustomer(77, 1000);
             row.id = MakeCustomer(2, kStored).id;
             Fill(f, row);
         },
         [](CustomerFile& f) { f.Add(); }, kDuplicateKey},
        {"Put that gives a record another record's id",
         [](CustomerFile& f) {
             SetKeyTo(f, 2);
             // Id 4 becomes 3, which is taken. The new name goes along so that a partly stored Put
             // would show in the walk afterwards.
             f.Record.Id = MakeCustomer(3, kStored).id;
             f.Record.Name.AssignString("changed");
         },
         [](CustomerFile& f) { f.Put(); }, kDuplicateKey},
        {"Next past the last record",
         [](CustomerFile& f) {
             f.Set(&f.IdKey);
             // Five reads reach the last record; the sixth is the one that must fail.
             for (int i = 0; i < kStored; ++i) f.Next();
         },
         [](CustomerFile& f) { f.Next(); }, kRecordNotAvailable},
        {"Previous before the first record",
         [](CustomerFile& f) {
             f.Set(&f.IdKey);
             f.Next();
         },
         [](CustomerFile& f) { f.Previous(); }, kRecordNotAvailable},
        {"Get of a key value that is not stored",
         [](CustomerFile& f) {
             Fill(f, MakeCustomer(1, kStored));
             f.Record.Id = 999;
         },
         [](CustomerFile& f) { f.Get(&f.IdKey); }, kRecordNotFound},
        {"Next on a closed file",
         [](CustomerFile& f) {
             SetKeyTo(f, 4);
             f.Close();
         },
         [](CustomerFile& f) { f.Next(); }, kFileNotOpen},
        {"Add on a closed file",
         [](CustomerFile& f) {
             CustomerRow row = MakeCustomer(77, 1000);
             // A free id, so the closed file is the one reason to refuse the Add. If it were
             // stored, the count would be 6.
             row.id = 500;
             Fill(f, row);
             f.Close();
         },
         [](CustomerFile& f) { f.Add(); }, kFileNotOpen},
    };
    return cases;
}

TEST_P(ErrorCases, FailuresGiveTheirCodeAndChangeNothing) {
    std::set<std::int32_t> codes;
    for (const ErrorCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        const FilePlace place = Fresh("cus");
        CustomerFile file(place);
        SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
        AddCustomers(file, kStored);
        ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
        c.prepare(file);
        ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
        // Taken after prepare, so it includes what the case itself put into the buffer, such as id
        // 999, and what remains there after Close.
        const CustomerRow before = Read(file);

        c.fail(file);
        EXPECT_EQ(ErrData::CurrentErrorCode(), c.code) << ErrorText();
        EXPECT_FALSE(ErrData::CurrentMessage().empty());
        codes.insert(ErrData::CurrentErrorCode());
        EXPECT_EQ(Read(file), before) << "the record buffer";

        // The stored records are exactly the ones added.
        if (file.Status() == 0) SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
        // Needs an open file, hence the reopening above for the cases that closed theirs.
        EXPECT_EQ(file.Records(), kStored);
        SUITE_ASSERT_OK(file.Set(&file.IdKey));
        for (int id = 1; id <= kStored; ++id) {
            SUITE_ASSERT_OK(file.Next());
            CustomerRow expected;
            // Finds the record number behind an id: id 1 belongs to i = 5, id 5 to i = 1.
            for (int i = 1; i <= kStored; ++i) {
                if (MakeCustomer(i, kStored).id == id) expected = MakeCustomer(i, kStored);
            }
            EXPECT_EQ(Read(file), expected);
        }
        SUITE_EXPECT_OK(file.Close());
    }
    EXPECT_EQ(codes.size(), 4u) << "duplicate key, end of file, not found and not open differ";
}

TEST_P(ErrorCases, SuccessClearsTheErrorState) {
    CustomerFile file(Fresh("cus"));
    SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
    // Sets the error state first, so that the checks below show it being emptied by a success.
    SUITE_EXPECT_ERROR(file.Next(), kRecordNotAvailable);
    AddCustomers(file, 1);
    EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
    EXPECT_EQ(ErrData::FileErrorText(1), "");
    SUITE_EXPECT_OK(file.Close());
}

// Copy and Rename never replace a table that exists: its data would be lost.
TEST_P(ErrorCases, CopyAndRenameRefuseAnExistingTarget) {
    const FilePlace sourcePlace = Fresh("src");
    FilePlace targetPlace = Fresh("dst");
    {
        CustomerFile source(sourcePlace);
        SUITE_ASSERT_OK(source.Open(kSharedReadWrite));
        AddCustomers(source, 1);
        SUITE_ASSERT_OK(source.Close());
        CustomerFile target(targetPlace);
        SUITE_ASSERT_OK(target.Open(kSharedReadWrite));
        AddCustomers(target, 3);
        SUITE_ASSERT_OK(target.Close());
    }
    CustomerFile source(sourcePlace);
    // The bare name is enough, because Fresh gives both places of one test the same owner.
    SUITE_EXPECT_ERROR(source.Copy(targetPlace.name), kInvalidName);
    SUITE_EXPECT_ERROR(source.Rename(targetPlace.name), kInvalidName);
    // Counts of 1 and 3 tell the tables apart: a replaced target would hold 1 record, and a source
    // moved by Rename would open empty.
    for (const auto& [place, count] : {std::pair{sourcePlace, 1}, std::pair{targetPlace, 3}}) {
        CustomerFile file(place);
        SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
        EXPECT_EQ(file.Records(), count) << place.name;
        SUITE_EXPECT_OK(file.Close());
    }
    SUITE_EXPECT_OK(source.Copy(targetPlace.name + "_new"));
    targetPlace.name += "_new";
    CustomerFile copy(targetPlace);
    SUITE_ASSERT_OK(copy.Open(kSharedReadWrite));
    EXPECT_EQ(copy.Records(), 1);
    SUITE_EXPECT_OK(copy.Close());
}

SUITE_INSTANTIATE(ErrorCases);

// IsValidDriverName says yes exactly for the names the engine takes for one
// of its seventeen (an empty name, which means the default, aside).
TEST(DriverNames, TheLibraryAndTheEngineHaveOneRule) {
    static int next = 0;
    for (const char* name : {"MEMORY", "memory", "MEMORY ", " Memory\t", "MEMOR", "MEMORY X",
                             "DBF ", "dbf", "ORACLE"}) {
        SCOPED_TRACE(std::string("'") + name + "'");
        FilePlace place;
        place.driver = name;
        place.name = "names_" + std::to_string(::getpid()) + "_" + std::to_string(++next);
        CustomerFile file(place);
        file.Open(kSharedReadWrite);
        const std::int32_t code = ErrData::CurrentErrorCode();
        // Checks that both sides agree, not what the answer is. A code other than kInvalidName
        // counts as a known driver, even when Open failed.
        EXPECT_EQ(Tavoren::CFile::IsValidDriverName(name), code != kInvalidName) << ErrorText();
        file.Close();
    }
}

}  // namespace
}  // namespace TavorenSuite
