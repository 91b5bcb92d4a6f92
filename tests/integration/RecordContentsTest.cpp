// What travels with a record besides its fields: MEMO and BLOB contents,
// the null state of each field, and saved file states.
#include <cstdint>
#include <string>
#include <vector>

#include "CustomerData.h"
#include "DriverSuite.h"

namespace TavorenSuite {
namespace {

using Tavoren::ErrData;
using Tavoren::TavString;
using Tavoren::Value;
using Bytes = std::vector<std::uint8_t>;

using RecordContents = DriverSuite;

// Only the first Length() bytes are taken, since the buffer may reach beyond them. Zero bytes
// inside the text are kept.
Bytes BytesOf(const TavString& s) {
    const auto b = s.Buffer();
    return Bytes(b.begin(), b.begin() + s.Length());
}

// Reads the whole BLOB as one property. A Value that holds no TavString gives an empty result, so
// a record without a blob compares equal to an empty vector.
Bytes BlobContents(Tavoren::CBlob& blob) {
    const Value v = blob.GetProp(kBlobContents, 0);
    const TavString* s = v.Get<TavString>();
    return s == nullptr ? Bytes{} : BytesOf(*s);
}

// Id is set after ClearRec so that the clear cannot undo it, and the keyed Get then looks it up.
// Nothing is returned, so callers check the outcome with SUITE_ASSERT_OK around the call.
void GetById(CustomerFile& file, std::int32_t id) {
    file.ClearRec();
    file.Record.Id = id;
    file.Get(&file.IdKey);
}

TEST_P(RecordContents, MemoAndBlobContentsAreStoredWithTheRecord) {
    const FilePlace place = Fresh("cus");
    CustomerFile writer(place);
    SUITE_ASSERT_OK(writer.Open(kSharedReadWrite));

    // Zero bytes at the start and in the middle, and values above 0x7F, show that the contents are
    // kept as binary and do not end at the first zero.
    const Bytes picture{0x00, 0x01, 0x02, 0xFF, 'A', 0x00, 0x80};
    Fill(writer, MakeCustomer(1, 3));
    writer.Notes.AssignString("first note");
    writer.Photo.ReplaceSlice(0, static_cast<std::int32_t>(picture.size()), picture);
    SUITE_ASSERT_OK(writer.Add());

    Fill(writer, MakeCustomer(2, 3));
    writer.Notes.AssignString(std::string(150, 'x'));  // longer than the memo
    writer.Photo.SetProp(kBlobContents, 0, Value("whole contents"));
    SUITE_ASSERT_OK(writer.Add());

    // Neither Notes nor Photo is set here, on the same object that has just stored both for
    // customer 2. The read of customer 3 below expects both to be empty.
    Fill(writer, MakeCustomer(3, 3));
    SUITE_ASSERT_OK(writer.Add());

    // A second file object reads what the first stored.
    CustomerFile reader(place);
    SUITE_ASSERT_OK(reader.Open(kSharedReadWrite));
    SUITE_ASSERT_OK(GetById(reader, MakeCustomer(1, 3).id));
    EXPECT_EQ(Trimmed(reader.Notes), "first note");
    EXPECT_EQ(reader.Notes.Length(), 100) << "a MEMO comes back at its full size";
    EXPECT_EQ(BlobContents(reader.Photo), picture);
    // The end of a slice is exclusive: 2 to 5 gives the bytes at 2, 3 and 4. A start beyond the
    // end, as in the next check, gives an empty slice.
    EXPECT_EQ(BytesOf(reader.Photo.GetSlice(2, 5)), (Bytes{0x02, 0xFF, 'A'}));
    EXPECT_EQ(reader.Photo.GetSlice(5, 3).Length(), 0);

    SUITE_ASSERT_OK(GetById(reader, MakeCustomer(2, 3).id));
    EXPECT_EQ(Trimmed(reader.Notes), std::string(100, 'x')) << "cut to the memo's size";
    const std::string whole = "whole contents";
    EXPECT_EQ(BlobContents(reader.Photo), Bytes(whole.begin(), whole.end()));

    SUITE_ASSERT_OK(GetById(reader, MakeCustomer(3, 3).id));
    EXPECT_EQ(Trimmed(reader.Notes), "");
    EXPECT_TRUE(BlobContents(reader.Photo).empty()) << "no blob from an earlier record";

    // A slice written into a read record, and a new memo text, travel with Put.
    SUITE_ASSERT_OK(GetById(writer, MakeCustomer(1, 3).id));
    // Replaces the bytes at 1 and 2 (0x01, 0x02) with two others, so the length stays 7 and the
    // 0xFF at 3 is untouched.
    writer.Photo.ReplaceSlice(1, 3, Bytes{0x09, 0x09});
    writer.Notes.AssignString("changed");
    SUITE_ASSERT_OK(writer.Put());
    SUITE_ASSERT_OK(GetById(reader, MakeCustomer(1, 3).id));
    EXPECT_EQ(Trimmed(reader.Notes), "changed");
    EXPECT_EQ(BlobContents(reader.Photo), (Bytes{0x00, 0x09, 0x09, 0xFF, 'A', 0x00, 0x80}));

    // A Put that leaves the blob alone keeps it.
    reader.Record.City.AssignString("Elsewhere");
    SUITE_ASSERT_OK(reader.Put());
    // Read through the other file object, so the values come from what was stored and not from the
    // buffer that wrote them.
    SUITE_ASSERT_OK(GetById(writer, MakeCustomer(1, 3).id));
    EXPECT_EQ(Trimmed(writer.Record.City), "Elsewhere");
    EXPECT_EQ(BlobContents(writer.Photo), (Bytes{0x00, 0x09, 0x09, 0xFF, 'A', 0x00, 0x80}));
    SUITE_EXPECT_OK(reader.Close());
    SUITE_EXPECT_OK(writer.Close());
}

TEST_P(RecordContents, NullStateRoundTrip) {
    const FilePlace place = Fresh("cus");
    const auto& declaration = CustomerFile::For(Driver()).declaration;
    // Fields are looked up both by plain name and by prefixed label; the test needs both forms to
    // give the field's number.
    const std::int32_t name = declaration.FieldNumber("Name");
    const std::int32_t city = declaration.FieldNumber("CUS:CITY");
    const std::size_t fields = static_cast<std::size_t>(declaration.FieldCount());
    // Builds the expected null map, one character per field, '1' for null. Field numbers start at
    // 1 and string positions at 0: with four fields, map({3}) is "0010", and an empty list gives
    // all zeros.
    auto map = [&](std::initializer_list<std::int32_t> nullFields) {
        std::string m(fields, '0');
        for (std::int32_t f : nullFields) m[static_cast<std::size_t>(f - 1)] = '1';
        return m;
    };

    CustomerFile writer(place);
    SUITE_ASSERT_OK(writer.Open(kSharedReadWrite));
    Fill(writer, MakeCustomer(1, 2));
    SUITE_ASSERT_OK(writer.SetNull(city));
    SUITE_ASSERT_OK(writer.Add());
    // The writer is refilled without a SetNoNull for city, so the all-zero map expected for
    // customer 2 shows that customer 1's null did not carry over.
    Fill(writer, MakeCustomer(2, 2));
    SUITE_ASSERT_OK(writer.Add());

    CustomerFile reader(place);
    SUITE_ASSERT_OK(reader.Open(kSharedReadWrite));
    SUITE_ASSERT_OK(GetById(reader, MakeCustomer(1, 2).id));
    EXPECT_TRUE(reader.Null(city));
    EXPECT_FALSE(reader.Null(name));
    EXPECT_EQ(reader.GetNulls(), map({city}));
    SUITE_ASSERT_OK(GetById(reader, MakeCustomer(2, 2).id));
    EXPECT_EQ(reader.GetNulls(), map({})) << "null state belongs to each record";

    // A whole map set and stored with Put, then one field cleared again.
    SUITE_ASSERT_OK(GetById(reader, MakeCustomer(1, 2).id));
    // The map replaces the state of every field: city was null in the stored record, and
    // afterwards only name is.
    SUITE_ASSERT_OK(reader.SetNulls(map({name})));
    SUITE_ASSERT_OK(reader.Put());
    SUITE_ASSERT_OK(GetById(writer, MakeCustomer(1, 2).id));
    EXPECT_EQ(writer.GetNulls(), map({name}));
    SUITE_ASSERT_OK(writer.SetNoNull(name));
    SUITE_ASSERT_OK(writer.Put());
    SUITE_ASSERT_OK(GetById(reader, MakeCustomer(1, 2).id));
    EXPECT_EQ(reader.GetNulls(), map({}));
    SUITE_EXPECT_OK(reader.Close());
    SUITE_EXPECT_OK(writer.Close());
}

TEST_P(RecordContents, GetStateRestoreStateBringsBackPositionOrderAndRecord) {
    CustomerFile file(Fresh("cus"));
    SUITE_ASSERT_OK(file.Open(kSharedReadWrite));
    AddCustomers(file, 20);
    SUITE_ASSERT_OK(file.Set(&file.IdKey));
    for (int i = 0; i < 5; ++i) SUITE_ASSERT_OK(file.Next());
    ASSERT_EQ(file.Record.Id, 5);
    const CustomerRow saved = Read(file);
    const std::int32_t state = file.GetState(false);
    // GetState returns the handle, so its success is checked separately through the error code.
    ASSERT_EQ(ErrData::CurrentErrorCode(), 0) << ErrorText();

    // Elsewhere in another order, with a changed buffer.
    SUITE_ASSERT_OK(file.Set(&file.NameKey));
    SUITE_ASSERT_OK(file.Next());
    file.Record.Name.AssignString("scribbled");
    // With true the saved record returns as well, overwriting "scribbled".
    SUITE_ASSERT_OK(file.RestoreState(state, true));
    EXPECT_EQ(Read(file), saved);
    SUITE_ASSERT_OK(file.Next());
    EXPECT_EQ(file.Record.Id, 6) << "the id order and the place come back";

    // Without the record: only the place and order come back.
    file.Record.Name.AssignString("kept");
    // The same handle serves a second time, as it stays valid until FreeState. The Next above had
    // moved on to 6, so the Previous below reads 4 only if the place is back at 5; otherwise it
    // would read 5.
    SUITE_ASSERT_OK(file.RestoreState(state, false));
    EXPECT_EQ(Trimmed(file.Record.Name), "kept");
    SUITE_ASSERT_OK(file.Previous());
    EXPECT_EQ(file.Record.Id, 4);

    SUITE_ASSERT_OK(file.FreeState(state));
    // Once freed, the handle is refused both for restoring and for a second FreeState.
    SUITE_EXPECT_ERROR(file.RestoreState(state, true), kInvalidState);
    SUITE_EXPECT_ERROR(file.FreeState(state), kInvalidState);
    SUITE_EXPECT_OK(file.Close());
}

SUITE_INSTANTIATE(RecordContents);

}  // namespace
}  // namespace TavorenSuite
