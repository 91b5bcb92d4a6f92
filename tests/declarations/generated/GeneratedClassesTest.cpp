// The classes generated from every_type.toml, through the real engine on
// MEMORY and SQLITE: every field type comes back as stored, keys on
// fields at every offset (inside groups too) order and find records, and
// the generated offsets are the descriptor reader's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SampleFile.h"
#include "SampleVisitsView.h"
#include "VisitFile.h"
#include "VisitsOfSamplesView.h"
#include "bridge/CLegacyEvaluate.h"
#include "declarations/DeclarationSet.h"
#include "declarations/RecordLayout.h"
#include "files/OpenModes.h"
#include "platform/ErrData.h"

namespace {

using GenTest::SampleFile;
using GenTest::SampleRecord;
using GenTest::SampleVisitsView;
using GenTest::VisitFile;
using Tavoren::ErrData;
using Tavoren::TavString;

// Tests here hold one stored file open through two objects at the same time, so each open has to
// leave the others full access.
constexpr std::int32_t kReadWriteDenyNone =
    Tavoren::OpenModes::kReadWrite | Tavoren::OpenModes::kDenyNone;

// Turns the current error state into text: empty for code 0, otherwise code and message. It has to
// be called before another engine call can replace that state.
std::string Failure() {
    return ErrData::CurrentErrorCode() == 0
               ? std::string()
               : std::to_string(ErrData::CurrentErrorCode()) + " " + ErrData::CurrentMessage();
}

// Runs the statement, then compares the error state with "no error", printing the statement's
// source on failure. The ASSERT inside returns from the enclosing function, so the macro fits only
// functions returning void and ends the test at the first failed call. The do-while makes it a
// single statement.
#define EXPECT_OK(statement)                    \
    do {                                        \
        statement;                              \
        ASSERT_EQ(Failure(), "") << #statement; \
    } while (false)

// Fixed-length strings come back padded, so trailing blanks and zero bytes are cut before
// comparing. A value that itself ended in blanks would lose them too.
std::string Text(const TavString& s) {
    std::string text = s.ToString();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// Gives each field a known value for ExpectFilled to look for. Several lie beyond the range of the
// signed type of the same width (200, 60000, 4000000000), so a wrong signedness would show. The
// floating-point values are exact in binary, which allows comparison without a tolerance. Fields
// built from id tell the records apart.
void Fill(SampleRecord& r, std::int32_t id, const std::string& name) {
    r.Id = id;
    r.Tiny = 200;
    r.Signed = -7;
    r.Small = -30000;
    r.Word = 60000;
    r.Count = 4000000000u;
    r.Ratio = 0.5f;
    r.Measure = -1234.5625;
    r.Old4 = 2.5;
    r.Old8 = -0.125;
    // Both decimals use their full precision: 9 + 2 digits here and 4 + 3 in the next, so a lost
    // digit at either end would be noticed.
    r.Amount = Tavoren::TavDecimal(11, 2, "-123456789.25");
    r.Packed = Tavoren::TavDecimal(7, 3, "1234.567");
    r.Name.AssignString(name);
    r.Code.AssignString("C" + std::to_string(id));
    r.Tag.AssignString("tag");
    r.Born = Tavoren::TavDate(80000 + id);
    r.At = Tavoren::TavTime(360000 + id);
    // A leap day close to midnight; the hundredths are zero.
    r.Stamp = {2024, 2, 29, 23, 59, 58, 0};
    for (std::size_t i = 0; i < 2; ++i) {
        // The values are 0, 1, 2 and 10, 11, 12, so swapped dimensions would give different
        // numbers.
        for (std::size_t j = 0; j < 3; ++j) r.Scores[i][j] = static_cast<std::int16_t>(i * 10 + j);
    }
    r.Labels[0].AssignString("ab");
    r.Labels[1].AssignString("cd");
    r.Labels[2].AssignString("ef");
    r.Address.Street.AssignString("High Street " + std::to_string(id));
    // Falls as id rises, so that ordering by Zip reverses the order by Id.
    r.Address.Zip = 1000 - id;
    r.Phones[0].Kind = 1;
    r.Phones[0].Number.AssignString("555-0100");
    r.Phones[1].Kind = 2;
    r.Phones[1].Number.AssignString("555-0199");
}

// Counterpart of Fill: the expected values are repeated here, and a change to one function needs
// the same change in the other. Arrays are checked by sample elements, among them the last of
// each, whose offset depends on all the elements before it.
void ExpectFilled(const SampleRecord& r, std::int32_t id, const std::string& name) {
    EXPECT_EQ(r.Id, id);
    EXPECT_EQ(r.Tiny, 200);
    EXPECT_EQ(r.Signed, -7);
    EXPECT_EQ(r.Small, -30000);
    EXPECT_EQ(r.Word, 60000);
    EXPECT_EQ(r.Count, 4000000000u);
    EXPECT_EQ(r.Ratio, 0.5f);
    EXPECT_EQ(r.Measure, -1234.5625);
    EXPECT_EQ(r.Old4, 2.5);
    EXPECT_EQ(r.Old8, -0.125);
    EXPECT_EQ(r.Amount.ToString(), "-123456789.25");
    EXPECT_EQ(r.Packed.ToString(), "1234.567");
    EXPECT_EQ(Text(r.Name), name);
    EXPECT_EQ(Text(r.Code), "C" + std::to_string(id));
    EXPECT_EQ(Text(r.Tag), "tag");
    EXPECT_EQ(r.Born.Serial(), 80000 + id);
    EXPECT_EQ(r.At, Tavoren::TavTime(360000 + id));
    EXPECT_EQ(r.Stamp, (Tavoren::DateTime{2024, 2, 29, 23, 59, 58, 0}));
    EXPECT_EQ(r.Scores[1][2], 12);
    EXPECT_EQ(r.Scores[0][1], 1);
    EXPECT_EQ(Text(r.Labels[2]), "ef");
    EXPECT_EQ(Text(r.Address.Street), "High Street " + std::to_string(id));
    EXPECT_EQ(r.Address.Zip, 1000 - id);
    EXPECT_EQ(r.Phones[1].Kind, 2);
    EXPECT_EQ(Text(r.Phones[1].Number), "555-0199");
}

// Runs each test once per driver name. The members supply the names that the file objects are
// given by address, so they have to outlive those objects; as fixture members they do.
class GeneratedClasses : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's directory,
        // and the driver name in the file names keeps the two runs apart.
        m_dir = std::filesystem::temp_directory_path() /
                ("generated_classes_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        m_owner = TavString((m_dir / "gen.db").string());
        m_name = TavString(std::string("samples_") + GetParam());
        m_visits = TavString(std::string("visits_") + GetParam());
    }
    // Runs after the test body has returned, when its local file objects are already destroyed.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    bool Sqlite() const { return std::string(GetParam()) == "SQLITE"; }
    // Only SQLITE gets the database path as owner; MEMORY is given a null pointer.
    const TavString* Owner() const { return Sqlite() ? &m_owner : nullptr; }

    std::filesystem::path m_dir;
    TavString m_owner;
    TavString m_name;
    TavString m_visits;
};

TEST_P(GeneratedClasses, EveryFieldTypeRoundTripsAndKeysFindByEveryField) {
    const auto blob = SampleFile::Declare(GetParam()).Blob();
    SampleFile file(blob, &m_name, Owner());
    EXPECT_OK(file.Create());
    EXPECT_OK(file.Open(kReadWriteDenyNone));
    // Added in the order 3, 1, 2, which is neither of the orders expected from the keys below, so
    // insertion order cannot pass for key order.
    const std::vector<std::pair<std::int32_t, std::string>> rows = {
        {3, "carol"}, {1, "Alice"}, {2, "bob"}};
    for (const auto& [id, name] : rows) {
        // Each row starts from a cleared record, so nothing of the previous row can carry over
        // into it.
        file.ClearRec();
        Fill(file.Record, id, name);
        file.Notes.AssignString("note " + name);
        EXPECT_OK(file.Add());
    }

    // A second object reads what the first stored.
    SampleFile reader(blob, &m_name, Owner());
    EXPECT_OK(reader.Open(kReadWriteDenyNone));
    // Clearing first and setting only the key field means that the other values checked afterwards
    // must come from the stored record.
    reader.ClearRec();
    reader.Record.Id = 2;
    EXPECT_OK(reader.Get(&reader.IdKey));
    ExpectFilled(reader.Record, 2, "bob");
    EXPECT_EQ(Text(reader.Notes), "note bob");
    // The OVER field reads the bytes of Id.
    EXPECT_EQ(reader.Record.IdBytes.Buffer()[0], 2);

    // NOCASE name order, and a key on a field inside a group (Zip = 1000 - Id).
    auto order = [&](Tavoren::CKey& key) {
        std::vector<std::int32_t> ids;
        reader.ClearRec();
        reader.Set(&key);
        // The loop stops at the first nonzero error code, which is how the end of the file shows.
        // A genuine read error would end it as well and appear as a list that is too short.
        for (reader.Next(); ErrData::CurrentErrorCode() == 0; reader.Next()) {
            ids.push_back(reader.Record.Id);
        }
        return ids;
    };
    EXPECT_EQ(order(reader.NameKey), (std::vector<std::int32_t>{1, 2, 3}));
    // Zip is 997, 998 and 999 for the ids 3, 2 and 1.
    EXPECT_EQ(order(reader.ZipKey), (std::vector<std::int32_t>{3, 2, 1}));

    reader.Record.Id = 3;
    // The record is fetched before it is changed, so Put has a current record to update and the
    // fields not touched here keep their stored values.
    EXPECT_OK(reader.Get(&reader.IdKey));
    reader.Record.Address.Street.AssignString("Changed");
    EXPECT_OK(reader.Put());
    file.Record.Id = 3;
    // The change made through reader is read back through the other object. The phone number,
    // which lies behind Street in the record, must be unaffected.
    EXPECT_OK(file.Get(&file.IdKey));
    EXPECT_EQ(Text(file.Record.Address.Street), "Changed");
    EXPECT_EQ(Text(file.Record.Phones[0].Number), "555-0100");
    EXPECT_OK(reader.Close());
    EXPECT_OK(file.Close());
}

TEST_P(GeneratedClasses, ViewJoinsThroughTheGeneratedKey) {
    const auto samplesBlob = SampleFile::Declare(GetParam()).Blob();
    const auto visitsBlob = VisitFile::Declare(GetParam()).Blob();
    SampleFile samples(samplesBlob, &m_name, Owner());
    VisitFile visits(visitsBlob, &m_visits, Owner());
    // Both files must exist and be open before the view is built over them.
    for (Tavoren::CFile* f : std::vector<Tavoren::CFile*>{&samples, &visits}) {
        EXPECT_OK(f->Create());
        EXPECT_OK(f->Open(kReadWriteDenyNone));
    }
    for (const std::int32_t id : {1, 2}) {
        samples.ClearRec();
        Fill(samples.Record, id, "name" + std::to_string(id));
        EXPECT_OK(samples.Add());
    }
    // Added out of order, with two visits for sample 2, so the test covers sorting as well as a
    // sample that is joined more than once.
    for (const auto& [sample, seq] : std::vector<std::pair<int, int>>{{2, 1}, {1, 1}, {2, 2}}) {
        visits.ClearRec();
        visits.Record.SampleId = sample;
        visits.Record.Seq = static_cast<std::int16_t>(seq);
        EXPECT_OK(visits.Add());
    }
    SampleVisitsView view(visits, samples);
    EXPECT_OK(view.Open(&Tavoren::CLegacyEvaluate::Evaluator()));
    EXPECT_OK(view.Set());
    std::vector<std::string> seen;
    // Each step of the view fills the records of the file objects it was given, so the row is read
    // from visits and samples and not from the view.
    for (view.Next(); ErrData::CurrentErrorCode() == 0; view.Next()) {
        seen.push_back(std::to_string(visits.Record.SampleId) + "/" +
                       std::to_string(visits.Record.Seq) + " " + Text(samples.Record.Name));
    }
    // One row per visit, ordered by sample and then by sequence number, each with the name of its
    // own sample.
    EXPECT_EQ(seen, (std::vector<std::string>{"1/1 name1", "2/1 name2", "2/2 name2"}));
    EXPECT_OK(view.Close());
}

TEST_P(GeneratedClasses, ViewTakesOneObjectPerComponentForANestedJoinBack) {
    const auto samplesBlob = SampleFile::Declare(GetParam()).Blob();
    const auto visitsBlob = VisitFile::Declare(GetParam()).Blob();
    SampleFile samples(samplesBlob, &m_name, Owner());
    // A second object on the same stored samples. The view reaches that file twice, and each
    // component needs a record buffer of its own.
    SampleFile names(samplesBlob, &m_name, Owner());
    VisitFile visits(visitsBlob, &m_visits, Owner());
    for (Tavoren::CFile* f : std::vector<Tavoren::CFile*>{&samples, &visits}) {
        EXPECT_OK(f->Create());
        EXPECT_OK(f->Open(kReadWriteDenyNone));
    }
    // Opened but not created, because samples has already created the file they share; this has to
    // follow the loop above.
    EXPECT_OK(names.Open(kReadWriteDenyNone));
    for (const std::int32_t id : {2, 1}) {
        samples.ClearRec();
        Fill(samples.Record, id, "name" + std::to_string(id));
        EXPECT_OK(samples.Add());
    }
    for (const auto& [sample, seq] : std::vector<std::pair<int, int>>{{2, 1}, {1, 1}, {2, 2}}) {
        visits.ClearRec();
        visits.Record.SampleId = sample;
        visits.Record.Seq = static_cast<std::int16_t>(seq);
        EXPECT_OK(visits.Add());
    }
    // The arguments follow the nesting: samples, then their visits, then the sample looked up
    // again from each visit.
    GenTest::VisitsOfSamplesView view(samples, visits, names);
    EXPECT_OK(view.Open(&Tavoren::CLegacyEvaluate::Evaluator()));
    EXPECT_OK(view.Set());
    std::vector<std::string> seen;
    for (view.Next(); ErrData::CurrentErrorCode() == 0; view.Next()) {
        // Each row combines all three buffers: the outer sample's id, the visit, and the name from
        // the inner sample. "2 2/1 name2" is consistent only if the join went out to the visit and
        // back to the same sample.
        seen.push_back(std::to_string(samples.Record.Id) + " " +
                       std::to_string(visits.Record.SampleId) + "/" +
                       std::to_string(visits.Record.Seq) + " " + Text(names.Record.Name));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1 1/1 name1", "2 2/1 name2", "2 2/2 name2"}));
    EXPECT_OK(view.Close());
}

INSTANTIATE_TEST_SUITE_P(Drivers, GeneratedClasses, ::testing::Values("MEMORY", "SQLITE"),
                         [](const auto& info) { return std::string(info.param); });

// Needs neither a driver parameter nor storage: the object is never created or opened, and only
// its layout is examined.
TEST(GeneratedOffsets, AgreeWithTheDescriptorReader) {
    SampleFile file;
    ASSERT_NE(file.GetTavFile(), nullptr);
    EXPECT_EQ(file.GetTavFile()->nRecLen, SampleRecord::kSize);
    // Phones begins where the Address group ends, and its two elements reach exactly to the end of
    // the record, so there is no gap or further field after them.
    EXPECT_EQ(SampleRecord::kAddressOffset + SampleRecord::AddressGroup::kSize,
              SampleRecord::kPhonesOffset);
    EXPECT_EQ(SampleRecord::kPhonesOffset + 2 * SampleRecord::PhonesGroup::kSize,
              SampleRecord::kSize);
    // The layout the generator used, checked against the reader's stream.
    const auto declaration = SampleFile::Declare();
    const TavorenDeclarations::RecordLayout layout(declaration);
    // The offsets are computed afresh from the declaration and compared with the descriptor, and
    // the resulting size must equal the constant in the generated class.
    EXPECT_NO_THROW(layout.CheckAgainstDescriptor(declaration));
    EXPECT_EQ(layout.Size(), SampleRecord::kSize);
}

TEST(GeneratedOffsets, ADescriptorOfAnotherRecordIsRefused) {
    // The constructor itself has to refuse a descriptor of another record, before the generated
    // offsets could be applied to bytes laid out differently.
    EXPECT_THROW(SampleFile(VisitFile::Descriptor(), nullptr, nullptr), std::logic_error);
}

}  // namespace
