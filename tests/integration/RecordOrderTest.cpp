// Record order on every driver, the text-file drivers included: adding,
// walking both ways, skipping, counting, pointers and positions, changing and
// deleting records, batches and holds. And the answers of a driver that keeps
// no keys to every request in a key's order.
#include <array>
#include <string>
#include <vector>

#include "DriverSuite.h"
#include "bridge/CLegacyEvaluate.h"

namespace TavorenSuite {
namespace {

using Tavoren::CLegacyEvaluate;
using Tavoren::ErrData;
using Tavoren::TavDecimal;

using RecordOrder = DriverSuite;
using KeylessDriver = DriverSuite;

// A product as plain values, with the price as text. The defaulted comparison lets whole vectors
// of records be checked with one EXPECT_EQ.
struct Product {
    std::int32_t id;
    std::string name;
    std::string price;
    bool operator==(const Product&) const = default;
};

// GoogleTest uses this to print products when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Product& p) {
    return os << p.id << " '" << p.name << "' " << p.price;
}

// The comma and quotes in the name test how text-file drivers separate and quote fields. The cents
// run from 10 to 99, so the price has two decimals like the field's own text: product 3 is id 30
// with price 9.13, and product 200 has price 600.30.
Product MakeProduct(int i) {
    return {i * 10, "Product, \"no. " + std::to_string(i) + "\"",
            std::to_string(i * 3) + "." + std::to_string(10 + i % 90)};
}

// ClearRec comes first so that nothing from the previous record is left in the buffer. This only
// fills the buffer; the caller chooses Add or Put.
void Fill(ProductFile& file, const Product& p) {
    file.ClearRec();
    file.Record.Id = p.id;
    file.Record.Name.AssignString(p.name);
    file.Record.Price.Assign(TavDecimal(7, 2, p.price));
}

Product Read(const ProductFile& file) {
    return {file.Record.Id, Trimmed(file.Record.Name), file.Record.Price.ToString()};
}

void AddProducts(ProductFile& file, int n) {
    for (int i = 1; i <= n; ++i) {
        Fill(file, MakeProduct(i));
        SUITE_ASSERT_OK(file.Add());
    }
}

// Every record in record order (forward) or backward.
std::vector<Product> Walk(ProductFile& file, bool forward) {
    std::vector<Product> out;
    // One Set() serves both directions: Next then starts at the first record and Previous at the
    // last.
    file.Set();
    for (;;) {
        forward ? file.Next() : file.Previous();
        // Running out of records shows up as an error, which is the normal way out of the loop.
        // Any code other than kRecordNotAvailable fails the test, and the records read so far are
        // still returned.
        if (ErrData::CurrentErrorCode() != 0) {
            EXPECT_EQ(ErrData::CurrentErrorCode(), kRecordNotAvailable) << ErrorText();
            return out;
        }
        out.push_back(Read(file));
    }
}

// Creates the table before opening it, and leaves the file open for shared reading and writing.
class Opened {
public:
    explicit Opened(const FilePlace& place) : file(place) {
        file.Create();
        file.Open(kSharedReadWrite);
    }
    ProductFile file;
};

TEST_P(RecordOrder, AddedRecordsWalkBothWaysAndSurviveReopening) {
    const FilePlace place = Fresh("pro");
    std::vector<Product> expected;
    {
        // The inner scope ends this file object before another opens the same place, so the later
        // walks depend on what was stored.
        Opened o(place);
        AddProducts(o.file, 5);
        for (int i = 1; i <= 5; ++i) expected.push_back(MakeProduct(i));
        EXPECT_EQ(Walk(o.file, true), expected);
        EXPECT_EQ(o.file.Records(), 5);
        SUITE_EXPECT_OK(o.file.Close());
    }
    ProductFile again(place);
    SUITE_ASSERT_OK(again.Open(kSharedReadWrite));
    EXPECT_EQ(Walk(again, true), expected);
    std::vector<Product> backward(expected.rbegin(), expected.rend());
    EXPECT_EQ(Walk(again, false), backward);
    EXPECT_EQ(again.Records(), 5);
}

TEST_P(RecordOrder, SkipPointerPositionResetAndReget) {
    Opened o(Fresh("pro"));
    ProductFile& f = o.file;
    AddProducts(f, 6);
    std::vector<std::int32_t> pointers;
    f.Set();
    for (int i = 0; i < 6; ++i) {
        SUITE_ASSERT_OK(f.Next());
        pointers.push_back(f.Pointer());
    }
    for (size_t i = 1; i < pointers.size(); ++i) {
        EXPECT_LT(pointers[i - 1], pointers[i]) << "record order follows the pointers";
    }

    // From the start, Skip(2) passes products 1 and 2, so Next reads 3.
    f.Set();
    SUITE_ASSERT_OK(f.Skip(2));
    SUITE_ASSERT_OK(f.Next());
    EXPECT_EQ(Read(f), MakeProduct(3));
    const Tavoren::TavString position = f.Position();
    SUITE_ASSERT_OK(f.Next());
    EXPECT_EQ(Read(f), MakeProduct(4));

    // Reget reads the record at the position straight away. Reset only places the file before it,
    // so the following Next returns product 3 itself and Previous then gives 2.
    SUITE_ASSERT_OK(f.Reget(position));
    EXPECT_EQ(Read(f), MakeProduct(3));
    SUITE_ASSERT_OK(f.Reset(position));
    SUITE_ASSERT_OK(f.Next());
    EXPECT_EQ(Read(f), MakeProduct(3));
    SUITE_ASSERT_OK(f.Previous());
    EXPECT_EQ(Read(f), MakeProduct(2));

    // Index 4 is the fifth record. Get loads it directly, while Set with a pointer only chooses
    // the place and needs a Next to read it.
    SUITE_ASSERT_OK(f.Get(pointers[4]));
    EXPECT_EQ(Read(f), MakeProduct(5));
    SUITE_ASSERT_OK(f.Set(pointers[4]));
    SUITE_ASSERT_OK(f.Next());
    EXPECT_EQ(Read(f), MakeProduct(5));
    SUITE_EXPECT_ERROR(f.Get(pointers[5] + 100000), kRecordNotFound);
}

TEST_P(RecordOrder, PutChangesTheCurrentRecordAndDeleteWhereTheDriverCan) {
    const FilePlace place = Fresh("pro");
    Opened o(place);
    ProductFile& f = o.file;
    AddProducts(f, 4);
    f.Set();
    SUITE_ASSERT_OK(f.Next());
    SUITE_ASSERT_OK(f.Next());
    Product changed = MakeProduct(2);
    changed.name = "Changed; with, commas";
    changed.price = "99.99";
    // Put writes the buffer over the current record, product 2, which the two Next calls reached.
    // Refilling the buffer does not change which record is current.
    Fill(f, changed);
    f.Record.Id = changed.id;
    SUITE_ASSERT_OK(f.Put());

    // The walk goes on from the changed record, so this reads product 3, the one to be deleted.
    SUITE_ASSERT_OK(f.Next());
    if (Traits().bDelete) {
        SUITE_ASSERT_OK(f.Delete());
    } else {
        SUITE_EXPECT_ERROR(f.Delete(), kNotSupported);
    }
    SUITE_ASSERT_OK(f.Close());

    std::vector<Product> expected = {MakeProduct(1), changed};
    // Where Delete is refused, product 3 must still be there: 1, changed, 3, 4 instead of 1,
    // changed, 4.
    if (!Traits().bDelete) {
        expected.push_back(MakeProduct(3));
    }
    expected.push_back(MakeProduct(4));
    ProductFile again(place);
    SUITE_ASSERT_OK(again.Open(kSharedReadWrite));
    EXPECT_EQ(Walk(again, true), expected);
}

TEST_P(RecordOrder, StreamedAddsAndEmpty) {
    const FilePlace place = Fresh("pro");
    ProductFile f(place);
    SUITE_ASSERT_OK(f.Create());
    SUITE_ASSERT_OK(f.Open(0x12));  // read/write, exclusive: Empty needs it
    SUITE_ASSERT_OK(f.Stream());
    AddProducts(f, 200);
    // The 200 adds are flushed before they are counted.
    SUITE_ASSERT_OK(f.Flush());
    EXPECT_EQ(f.Records(), 200);
    SUITE_ASSERT_OK(f.Empty());
    EXPECT_EQ(f.Records(), 0);
    // The emptied file must still take new records, and the walk must find only this one.
    AddProducts(f, 1);
    EXPECT_EQ(Walk(f, true), std::vector<Product>{MakeProduct(1)});
}

TEST_P(RecordOrder, HeldRecordKeepsOutAnotherFileObjectUntilReleased) {
    const FilePlace place = Fresh("pro");
    Opened first(place);
    AddProducts(first.file, 2);
    ProductFile second(place);
    SUITE_ASSERT_OK(second.Open(kSharedReadWrite));

    first.file.Set();
    // Hold is called before the Next that reads the record, and it is that record, the first,
    // which is then held.
    SUITE_ASSERT_OK(first.file.Hold());
    SUITE_ASSERT_OK(first.file.Next());

    second.Set();
    // A held record can still be read by another file object; only its Put is refused. After
    // Release the same Put succeeds without reading the record again.
    SUITE_ASSERT_OK(second.Next());
    SUITE_EXPECT_ERROR(second.Put(), kRecordHeld);
    SUITE_ASSERT_OK(first.file.Release());
    SUITE_EXPECT_OK(second.Put());
}

RECORD_ORDER_INSTANTIATE(RecordOrder);

// Every request in a key's order, and transactions, answer "not supported";
// the file stays usable in record order.
TEST_P(KeylessDriver, KeyedRequestsAndTransactionsAreNotSupported) {
    Opened o(Fresh("pro"));
    ProductFile& f = o.file;
    AddProducts(f, 3);
    // The buffer carries the id of a stored product, so the refusals below cannot be put down to a
    // key value that does not exist.
    Fill(f, MakeProduct(2));
    SUITE_EXPECT_ERROR(f.Get(&f.IdKey), kNotSupported);
    SUITE_EXPECT_ERROR(f.Set(&f.IdKey), kNotSupported);
    SUITE_EXPECT_ERROR(f.SetKey(&f.IdKey), kNotSupported);
    SUITE_EXPECT_ERROR(f.Build(), kNotSupported);
    SUITE_EXPECT_ERROR(f.Build(&f.IdKey), kNotSupported);
    // The returned value is discarded, as only the error matters here.
    SUITE_EXPECT_ERROR(static_cast<void>(f.Records(&f.IdKey)), kNotSupported);
    SUITE_EXPECT_ERROR(static_cast<void>(f.Duplicate()), kNotSupported);
    SUITE_EXPECT_ERROR(static_cast<void>(f.Duplicate(&f.IdKey)), kNotSupported);

    const std::array<Tavoren::CFile*, 1> files{&f};
    SUITE_EXPECT_ERROR(CLegacyEvaluate::Evaluator().Logout(1, files), kNotSupported);

    // The refused requests must leave all three records in place and readable in record order.
    EXPECT_EQ(f.Records(), 3);
    EXPECT_EQ(Walk(f, true).size(), 3u);
}

TEXT_DRIVERS_INSTANTIATE(KeylessDriver);

}  // namespace
}  // namespace TavorenSuite
