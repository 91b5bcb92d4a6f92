// Creating, opening and closing files; adding, reading, changing and
// deleting records and walking them in every order.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "CustomerData.h"
#include "DriverSuite.h"

namespace TavorenSuite {
namespace {

using Tavoren::CKey;
using Tavoren::ErrData;
using Tavoren::TavString;

using FileNavigation = DriverSuite;

// The lambda takes unsigned char because std::toupper is undefined for negative values other than
// EOF.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// The rows AddCustomers stores for the same n, in order of adding. The index is one less than the
// record number: rows[41] is record 42.
std::vector<CustomerRow> Customers(int n) {
    std::vector<CustomerRow> rows;
    for (int i = 1; i <= n; ++i) rows.push_back(MakeCustomer(i, n));
    return rows;
}

std::vector<std::int32_t> IdsOf(const std::vector<CustomerRow>& rows) {
    std::vector<std::int32_t> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    return ids;
}

std::vector<std::int32_t> Reversed(std::vector<std::int32_t> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

// Customers with the given ids, every other field generated.
void AddWithIds(CustomerFile& file, const std::vector<std::int32_t>& ids) {
    // Numbering from 1 in the set of 1000 keeps the names unique, whatever ids are asked for.
    int i = 0;
    for (std::int32_t id : ids) {
        CustomerRow row = MakeCustomer(++i, 1000);
        row.id = id;
        Fill(file, row);
        SUITE_ASSERT_OK(file.Add());
    }
}

TEST_P(FileNavigation, CreateOpenCloseAndReopen) {
    const FilePlace place = Fresh("cus");
    CustomerFile file(place);
    SUITE_ASSERT_OK(file.Create());
    // Status is 0 for a closed file and the open mode for an open one.
    EXPECT_EQ(file.Status(), 0) << "Create leaves the file closed";
    SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
    EXPECT_EQ(file.Status(), kSharedReadWrite);
    EXPECT_EQ(file.Records(), 0);
    AddCustomers(file, 3);
    SUITE_ASSERT_OK(file.Close());
    EXPECT_EQ(file.Status(), 0);

    // The stored table outlives the file object that wrote it.
    CustomerFile again(place);
    SUITE_ASSERT_OK(again.Open(kSharedReadWrite));
    // The count comes from the stored table, as this object has added nothing itself.
    EXPECT_EQ(again.Records(), 3);
    SUITE_EXPECT_ERROR(again.Open(kSharedReadWrite), kFileAlreadyOpen);
    // The refused second Open leaves the file open, so this Close still succeeds.
    SUITE_ASSERT_OK(again.Close());

    // Create replaces the stored table with an empty one.
    SUITE_ASSERT_OK(again.Create());
    SUITE_ASSERT_OK(again.Open(kSharedReadWrite));
    EXPECT_EQ(again.Records(), 0);
    SUITE_EXPECT_OK(again.Close());
}

TEST_P(FileNavigation, NameTextChoosesTheTableOverTheDeclaredName) {
    FilePlace place = Fresh("cus");
    // Both names are set and differ, so the table that receives the records shows which of them
    // counts.
    place.declaredName = place.name + "_declared";
    CustomerFile named(place);
    SUITE_ASSERT_OK(named.Open(kSharedReadWrite));
    EXPECT_EQ(named.Name(), place.name);
    AddCustomers(named, 3);
    SUITE_ASSERT_OK(named.Close());

    FilePlace same = place;
    // With the declared name gone, the same NAME must still lead to the three records.
    same.declaredName.clear();
    CustomerFile sameTable(same);
    SUITE_ASSERT_OK(sameTable.Open(kSharedReadWrite));
    EXPECT_EQ(sameTable.Records(), 3);
    SUITE_EXPECT_OK(sameTable.Close());

    FilePlace declared = place;
    declared.name = place.declaredName;
    declared.declaredName.clear();
    CustomerFile otherTable(declared);
    SUITE_ASSERT_OK(otherTable.Open(kSharedReadWrite));
    // Opening a table that does not exist yet creates it. A count of 0 therefore shows that
    // nothing was written under the declared name.
    EXPECT_EQ(otherTable.Records(), 0);
    SUITE_EXPECT_OK(otherTable.Close());
}

TEST_P(FileNavigation, ThousandRecordsReadBackByEveryKeyBothWays) {
    constexpr int kCount = 1000;
    CustomerFile file(Fresh("cus"));
    SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
    AddCustomers(file, kCount);
    // AddCustomers returns early on a failure and leaves the code behind, so it has to be checked
    // before the next request.
    ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
    ASSERT_EQ(file.Records(), kCount);

    const std::vector<CustomerRow> rows = Customers(kCount);
    std::map<std::int32_t, CustomerRow> byId;
    // Lets the walks below find the expected row from an id alone.
    for (const auto& r : rows) byId[r.id] = r;

    // By id, checking every field of every record on the way.
    std::vector<std::int32_t> idOrder;
    SUITE_ASSERT_OK(file.Set(&file.IdKey));
    for (file.Next(); ErrData::CurrentErrorCode() == 0; file.Next()) {
        const CustomerRow got = Read(file);
        idOrder.push_back(got.id);
        // ASSERT ends the test at the first difference instead of reporting up to a thousand.
        ASSERT_EQ(got, byId[got.id]);
    }
    // The loop ends on any failed read; this code tells the end of the file from a real failure.
    EXPECT_EQ(ErrData::CurrentErrorCode(), kRecordNotAvailable);
    std::vector<std::int32_t> ascending(kCount);
    // The generated ids are a permutation of 1 to 1000, so key order must give exactly this
    // sequence, without gaps or repeats.
    for (int i = 0; i < kCount; ++i) ascending[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(idOrder, ascending);
    EXPECT_EQ(WalkIds(file, &file.IdKey, false), Reversed(ascending));

    // NOCASE: the names' letter case does not take part in the order.
    std::vector<CustomerRow> byName = rows;
    // std::sort is not stable, but no two names are equal here: the four digits alone are unique
    // for n up to 1000. With letter case, N0074 would come before n0037; without it, n0037 comes
    // first.
    std::sort(byName.begin(), byName.end(),
              [](const auto& a, const auto& b) { return Upper(a.name) < Upper(b.name); });
    EXPECT_EQ(WalkIds(file, &file.NameKey, true), IdsOf(byName));
    EXPECT_EQ(WalkIds(file, &file.NameKey, false), Reversed(IdsOf(byName)));

    // A descending component first, then an ascending one.
    std::vector<CustomerRow> byBalance = rows;
    // Records i and i + 500 have the same balance, so the id decides within each such pair.
    // Comparing doubles with != works, because equal texts convert to equal values.
    std::sort(byBalance.begin(), byBalance.end(), [](const auto& a, const auto& b) {
        const double x = std::stod(a.balance), y = std::stod(b.balance);
        return x != y ? x > y : a.id < b.id;
    });
    EXPECT_EQ(WalkIds(file, &file.BalanceKey, true), IdsOf(byBalance));
    EXPECT_EQ(WalkIds(file, &file.BalanceKey, false), Reversed(IdsOf(byBalance)));

    // A DUP OPT key: records with a blank city are left out; equal cities
    // come in one stable order that Previous walks in reverse.
    const std::vector<std::int32_t> cityOrder = WalkIds(file, &file.CityKey, true);
    // The order among records of one city is left to the driver. The test therefore checks that
    // the cities are sorted, and below that Previous gives the exact reverse.
    std::vector<std::string> cities;
    for (std::int32_t id : cityOrder) cities.push_back(byId[id].city);
    EXPECT_TRUE(std::is_sorted(cities.begin(), cities.end()));
    // Every tenth record has no city, which leaves 1000 - 100 = 900.
    EXPECT_EQ(cityOrder.size(), static_cast<std::size_t>(kCount - kCount / 10));
    EXPECT_TRUE(
        std::none_of(cities.begin(), cities.end(), [](const auto& c) { return c.empty(); }));
    EXPECT_EQ(WalkIds(file, &file.CityKey, false), Reversed(cityOrder));

    // Record order holds every record once.
    std::vector<std::int32_t> recordOrder = WalkIds(file, nullptr, true);
    EXPECT_EQ(WalkIds(file, nullptr, false), Reversed(recordOrder));
    // The sequence itself is not prescribed, so the ids are sorted before the comparison; a
    // missing or repeated record would still show.
    std::sort(recordOrder.begin(), recordOrder.end());
    EXPECT_EQ(recordOrder, ascending);
    SUITE_EXPECT_OK(file.Close());
}

TEST_P(FileNavigation, GetByKeyAndByPointer) {
    CustomerFile file(Fresh("cus"));
    SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
    AddCustomers(file, 100);
    const std::vector<CustomerRow> rows = Customers(100);
    // Record 42 of 100: id 42 * 7919 % 100 + 1 = 99, name N0554.
    const CustomerRow& wanted = rows[41];

    // Clearing first makes sure that the other fields compared below come from the file and not
    // from the last Add.
    file.ClearRec();
    file.Record.Id = wanted.id;
    SUITE_ASSERT_OK(file.Get(&file.IdKey));
    EXPECT_EQ(Read(file), wanted);
    // Kept for the second read, which must reach the same record with no key value in the buffer.
    const std::int32_t pointer = file.Pointer();
    EXPECT_GT(pointer, 0);

    // By pointer, from a cleared buffer.
    file.ClearRec();
    SUITE_ASSERT_OK(file.Get(pointer));
    EXPECT_EQ(Read(file), wanted);
    EXPECT_EQ(file.Pointer(), pointer);

    // A NOCASE key finds the name in any letter case.
    file.ClearRec();
    // Picks a spelling that differs from the stored one. N0554 is already upper case, so the probe
    // is n0554; a name with a small n would be turned to capitals.
    file.Record.Name.AssignString(Upper(wanted.name) == wanted.name ? "n" + wanted.name.substr(1)
                                                                    : Upper(wanted.name));
    SUITE_ASSERT_OK(file.Get(&file.NameKey));
    EXPECT_EQ(Read(file), wanted);
    SUITE_EXPECT_OK(file.Close());
}

// What the first read in either direction must find after Set at the probe value. 0 can stand for
// nothing because the stored ids are all positive.
struct SetAtCase {
    std::int32_t probe;
    std::int32_t next;      // 0: Next finds nothing
    std::int32_t previous;  // 0: Previous finds nothing
};

TEST_P(FileNavigation, SetAtKeyValueThenNextAndPrevious) {
    CustomerFile file(Fresh("cus"));
    SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
    // Added out of order, so that key order and order of adding give different results.
    AddWithIds(file, {50, 10, 40, 20, 30});

    const SetAtCase cases[] = {
        {25, 30, 20},  // between two records
        {20, 20, 20},  // on a record: both directions include it
        {5, 10, 0},    // before the first
        {55, 0, 50},   // after the last
    };
    for (const SetAtCase& c : cases) {
        // Each direction starts with its own Set, since the first read moves the position.
        for (const bool forward : {true, false}) {
            SCOPED_TRACE("probe " + std::to_string(c.probe) + (forward ? " Next" : " Previous"));
            file.ClearRec();
            file.Record.Id = c.probe;
            // The second key argument makes Set start at the value in the record buffer, so Id has
            // to be filled in before the call.
            SUITE_ASSERT_OK(file.Set(&file.IdKey, &file.IdKey));
            forward ? file.Next() : file.Previous();
            const std::int32_t expected = forward ? c.next : c.previous;
            if (expected == 0) {
                EXPECT_EQ(ErrData::CurrentErrorCode(), kRecordNotAvailable) << ErrorText();
            } else {
                ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
                EXPECT_EQ(file.Record.Id, expected);
            }
        }
    }

    // The walk goes on from there in the key's order.
    file.Record.Id = 25;
    SUITE_ASSERT_OK(file.Set(&file.IdKey, &file.IdKey));
    std::vector<std::int32_t> seen;
    for (file.Next(); ErrData::CurrentErrorCode() == 0; file.Next()) seen.push_back(file.Record.Id);
    // 25 is not stored, so the walk begins with the next higher id and runs to the end.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{30, 40, 50}));
    SUITE_EXPECT_OK(file.Close());
}

TEST_P(FileNavigation, PutThatChangesKeysMovesTheRecordInKeyOrder) {
    const FilePlace place = Fresh("cus");
    CustomerFile file(place);
    SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
    AddCustomers(file, 200);
    file.Record.Id = 120;
    // Id 120 is record 1 of 200: 7919 % 200 + 1. Its name is n0037 and its balance 16.25.
    SUITE_ASSERT_OK(file.Get(&file.IdKey));
    const std::string oldName = Trimmed(file.Record.Name);

    // Sorts before every generated name, which begin with n or N. The balance below exceeds the
    // highest generated one, 623.75, so the record must come first in both orders.
    file.Record.Name.AssignString("AAAA first");
    file.Record.Balance.Assign(Tavoren::TavDecimal(11, 2, "999999.99"));
    SUITE_ASSERT_OK(file.Put());

    EXPECT_EQ(file.Records(), 200);
    EXPECT_EQ(WalkIds(file, &file.NameKey, true).front(), 120);
    EXPECT_EQ(WalkIds(file, &file.BalanceKey, true).front(), 120);
    // A record entered again without leaving its old place would make this 201.
    EXPECT_EQ(WalkIds(file, &file.IdKey, true).size(), 200u);

    // Another file object reads the stored change; the old value is gone.
    CustomerFile reader(place);
    SUITE_ASSERT_OK(reader.Open(kSharedReadWrite));
    reader.Record.Name.AssignString(oldName);
    // Generated names are unique, so no other record can answer for n0037.
    SUITE_EXPECT_ERROR(reader.Get(&reader.NameKey), kRecordNotFound);
    // Written in other letter case than stored, to go through the NOCASE comparison again.
    reader.Record.Name.AssignString("aaaa FIRST");
    SUITE_ASSERT_OK(reader.Get(&reader.NameKey));
    EXPECT_EQ(reader.Record.Id, 120);
    EXPECT_EQ(reader.Record.Balance.ToString(), "999999.99");
    SUITE_EXPECT_OK(reader.Close());
    SUITE_EXPECT_OK(file.Close());
}

TEST_P(FileNavigation, DeleteTakesTheRecordOutOfEveryOrder) {
    CustomerFile file(Fresh("cus"));
    SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
    AddCustomers(file, 50);
    // Id 7 is record 24 with city City3, so it is in the OPT key before the Delete and its absence
    // there afterwards means something.
    file.Record.Id = 7;
    SUITE_ASSERT_OK(file.Get(&file.IdKey));
    SUITE_ASSERT_OK(file.Delete());

    EXPECT_EQ(file.Records(), 49);
    // Each key is walked by itself, because the record count would not show an entry left behind
    // in one of them.
    for (CKey* key : {&file.IdKey, &file.NameKey, &file.CityKey, &file.BalanceKey}) {
        const auto ids = WalkIds(file, key, true);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 7), 0) << "key " << key->GetId();
    }
    file.Record.Id = 7;
    SUITE_EXPECT_ERROR(file.Get(&file.IdKey), kRecordNotFound);
    // Nothing is current after a Delete.
    file.Record.Id = 8;
    // Reads id 8 so that there is a current record to delete; the Put and Delete that follow then
    // have none.
    SUITE_ASSERT_OK(file.Get(&file.IdKey));
    SUITE_ASSERT_OK(file.Delete());
    SUITE_EXPECT_ERROR(file.Put(), kRecordNotAvailable);
    SUITE_EXPECT_ERROR(file.Delete(), kRecordNotAvailable);
    // 50 less the two deleted records; the refused Put and Delete changed nothing.
    EXPECT_EQ(file.Records(), 48);
    SUITE_EXPECT_OK(file.Close());
}

TEST_P(FileNavigation, RecordsCountsEachKeyWithoutOptExcludedRecords) {
    CustomerFile file(Fresh("cus"));
    SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
    AddCustomers(file, 100);
    EXPECT_EQ(file.Records(), 100);
    EXPECT_EQ(file.Records(&file.IdKey), 100);
    EXPECT_EQ(file.Records(&file.NameKey), 100);
    // Records 10, 20 and so on to 100 have a blank city, so ten are left out.
    EXPECT_EQ(file.Records(&file.CityKey), 90);

    // A record that gains a city joins the OPT key; one that loses it leaves.
    const std::vector<CustomerRow> rows = Customers(100);
    file.Record.Id = rows[9].id;  // record 10: blank city
    SUITE_ASSERT_OK(file.Get(&file.IdKey));
    ASSERT_EQ(Trimmed(file.Record.City), "");
    file.Record.City.AssignString("Somewhere");
    SUITE_ASSERT_OK(file.Put());
    EXPECT_EQ(file.Records(&file.CityKey), 91);

    // Record 1, id 20, has the city City1 and is therefore in the OPT key until the field is
    // blanked.
    file.Record.Id = rows[0].id;
    SUITE_ASSERT_OK(file.Get(&file.IdKey));
    file.Record.City.AssignString("");
    SUITE_ASSERT_OK(file.Put());
    EXPECT_EQ(file.Records(&file.CityKey), 90);
    // Leaving the OPT key does not remove the record from the file.
    EXPECT_EQ(file.Records(), 100);
    SUITE_EXPECT_OK(file.Close());
}

TEST_P(FileNavigation, DuplicateTellsWhichUniqueKeyAnAddWouldBreak) {
    const FilePlace place = Fresh("cus");
    CustomerFile writer(place);
    SUITE_ASSERT_OK(writer.Open(kSharedReadWrite));
    AddCustomers(writer, 10);
    const std::vector<CustomerRow> rows = Customers(10);

    // A file object with no current record: the buffer is what would be added.
    CustomerFile file(place);
    SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
    // Row 50 of the larger set, N0850 with balance 187.50, shares nothing unique with the ten
    // stored rows until it is given id 7.
    CustomerRow taken = MakeCustomer(50, 1000);
    taken.id = rows[3].id;
    Fill(file, taken);
    EXPECT_EQ(file.Duplicate(), 1);
    EXPECT_EQ(file.Duplicate(&file.IdKey), 1);
    EXPECT_EQ(file.Duplicate(&file.NameKey), 0) << "a DUP key is never broken";

    CustomerRow sameName = MakeCustomer(50, 1000);
    // Id 500 is free, so the name N0148 is the one value that repeats, and the key on names allows
    // that.
    sameName.id = 500;
    sameName.name = rows[3].name;
    Fill(file, sameName);
    EXPECT_EQ(file.Duplicate(), 0);

    // Balance and id together are unique in BalanceKey.
    CustomerRow sameBalance = sameName;
    sameBalance.id = rows[5].id;
    // Record 6 has id 5 and balance 97.50. Both must match to break BalanceKey, while the id alone
    // breaks IdKey.
    sameBalance.balance = rows[5].balance;
    Fill(file, sameBalance);
    EXPECT_EQ(file.Duplicate(&file.BalanceKey), 1);
    EXPECT_EQ(file.Duplicate(&file.IdKey), 1);

    // Another record's key in the buffer of a file with a current record.
    writer.Record.Id = rows[1].id;
    SUITE_ASSERT_OK(writer.Get(&writer.IdKey));
    // The current record has id 9 and the buffer now says 8, which belongs to a different record.
    writer.Record.Id = rows[2].id;
    EXPECT_EQ(writer.Duplicate(&writer.IdKey), 1);
    SUITE_EXPECT_OK(file.Close());
    SUITE_EXPECT_OK(writer.Close());
}

TEST_P(FileNavigation, PositionThenResetAndReget) {
    CustomerFile file(Fresh("cus"));
    SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
    AddCustomers(file, 100);
    SUITE_ASSERT_OK(file.Set(&file.IdKey));
    for (int i = 0; i < 10; ++i) SUITE_ASSERT_OK(file.Next());
    ASSERT_EQ(file.Record.Id, 10);
    // Taken while walking by IdKey, at id 10. Both positions are kept as values and used after the
    // file has moved on.
    const TavString position = file.Position();
    ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
    const TavString keyPosition = file.Position(&file.IdKey);
    ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();
    // Moves away from the record, so that a Reset that did nothing would be noticed.
    for (int i = 0; i < 5; ++i) SUITE_ASSERT_OK(file.Next());
    ASSERT_EQ(file.Record.Id, 15);

    // Reset positions at the record; the next read in either direction
    // starts there, in the position's key order.
    SUITE_ASSERT_OK(file.Set());
    // The Set before this switched to record order. In order of adding, id 10 is followed by 29,
    // so reading 11 after it shows that the position brought its key order back.
    SUITE_ASSERT_OK(file.Reset(position));
    SUITE_ASSERT_OK(file.Next());
    EXPECT_EQ(file.Record.Id, 10);
    SUITE_ASSERT_OK(file.Next());
    EXPECT_EQ(file.Record.Id, 11);
    SUITE_ASSERT_OK(file.Reset(&file.IdKey, keyPosition));
    // Includes the record at the position itself, so 10 comes before 9.
    SUITE_ASSERT_OK(file.Previous());
    EXPECT_EQ(file.Record.Id, 10);
    SUITE_ASSERT_OK(file.Previous());
    EXPECT_EQ(file.Record.Id, 9);

    // Reget reads the record at once and walks on from it.
    file.ClearRec();
    // Unlike Reset, this fills the buffer, so the next read gives 11 and not 10 again.
    SUITE_ASSERT_OK(file.Reget(position));
    EXPECT_EQ(file.Record.Id, 10);
    SUITE_ASSERT_OK(file.Next());
    EXPECT_EQ(file.Record.Id, 11);

    // A position outlives its record for Reset, not for Reget.
    file.Record.Id = 10;
    SUITE_ASSERT_OK(file.Get(&file.IdKey));
    SUITE_ASSERT_OK(file.Delete());
    SUITE_EXPECT_ERROR(file.Reget(position), kRecordNotFound);
    // Reset needs only the place in the order: with id 10 gone, Next finds the record after the
    // gap.
    SUITE_ASSERT_OK(file.Reset(position));
    SUITE_ASSERT_OK(file.Next());
    EXPECT_EQ(file.Record.Id, 11);
    SUITE_EXPECT_OK(file.Close());
}

SUITE_INSTANTIATE(FileNavigation);

}  // namespace
}  // namespace TavorenSuite
