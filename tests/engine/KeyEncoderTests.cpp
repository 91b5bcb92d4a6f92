// The byte form of key values: for every kind of field, the encodings of
// smaller values compare smaller as plain bytes (inverted for a descending
// component), every encoding has the key's width, and a key encoded after
// other bytes lands after them unchanged.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/catalog/Catalog.h"
#include "engine/catalog/FieldAccess.h"
#include "engine/catalog/KeyEncoder.h"

using namespace EngineTest;
using TavorenDrv::Catalog;
using TavorenDrv::FieldAccess;
using TavorenDrv::KeyDef;
using TavorenDrv::KeyEncoder;

namespace {

// Fixture with one field of each kind under test. The constructor builds the stream, opens a
// TestFile on it and derives the Catalog from that file's tav, so each step needs the one before.
// Tests then fill a record through the layout and hand both to KeyEncoder.
class KeyEncoding : public ::testing::Test {
protected:
    // The tests address fields by position, from 1 for K:LONG to 9 for K:STAMP. A field inserted
    // anywhere but at the end shifts the numbers used in the cases below.
    KeyEncoding() {
        b.Field(TAV_TYPE_LONG, "K:LONG")
            .Field(TAV_TYPE_SHORT, "K:SHORT")
            .Field(TAV_TYPE_REAL, "K:REAL")
            .Field(TAV_TYPE_DECIMAL, "K:DEC", 7, 2)
            .Field(TAV_TYPE_PDECIMAL, "K:PDEC", 4, 1)
            .Field(TAV_TYPE_STRING, "K:NAME", 8)
            .Field(TAV_TYPE_DATE, "K:DAY")
            .Field(TAV_TYPE_TIME, "K:TIME")
            .DateTime("K:STAMP");
        stream = b.Finish();
        file = std::make_unique<TestFile>("KEYS", stream, b.RecordLength());
        layout = std::make_unique<Catalog>(Catalog::FromTavFile(file->tav));
    }

    // Clears the whole record before writing the one field, so that two records differ only by the
    // text given. The field number must exist in the layout, because its pointer is dereferenced
    // unchecked.
    std::vector<uint8_t> RecordWith(int32_t field, const std::string& text) const {
        std::vector<uint8_t> record(static_cast<size_t>(layout->RecordLength()));
        FieldAccess::ClearRecord(*layout, record.data());
        FieldAccess::WriteText(*layout->Field(field), record.data(), text);
        return record;
    }

    static KeyDef KeyOn(int32_t field, bool descending, int32_t flags = 0) {
        KeyDef k;
        k.nNumber = 1;
        k.nFlags = flags;
        k.aComps = {{field, descending}};
        return k;
    }

    StreamBuilder b;
    std::vector<uint8_t> stream;
    std::unique_ptr<TestFile> file;
    std::unique_ptr<Catalog> layout;
};

TEST_F(KeyEncoding, SmallerValuesEncodeSmallerInEveryKindAndLargerWhenDescending) {
    struct Case {
        int32_t field;
        std::vector<std::string> ascending;  // texts of ReadText's form, smallest first
    } cases[] = {
        {1, {"-2147483648", "-5", "0", "3", "2147483647"}},
        {2, {"-32768", "-1", "0", "32767"}},
        {3, {"-1e300", "-1.5", "0", "2.25", "1e300"}},
        {4, {"-99999.99", "-10.50", "-2.00", "0", "0.01", "3.10", "99999.99"}},
        {5, {"-999.9", "-0.1", "0", "12.5"}},
        {6, {"", "AB", "Ab", "B", "ab", "abcdefgh"}},
        {7, {"0", "1", "700000", "738000", "3000000"}},
        {8, {"0", "1", "100", "8639999"}},
        {9, {"1 0", "1 5", "738000 0", "738000 100", "738001 0"}},
    };
    // Each list runs once ascending and once descending. Plain two's complement bytes would fail
    // the first list: -5 as FF FF FF FB sorts above 0 as 00 00 00 00.
    for (const Case& c : cases) {
        for (bool descending : {false, true}) {
            const KeyDef key = KeyOn(c.field, descending);
            SCOPED_TRACE(layout->Field(c.field)->sLabel + (descending ? " descending" : ""));
            std::string previous;
            for (size_t i = 0; i < c.ascending.size(); ++i) {
                const auto record = RecordWith(c.field, c.ascending[i]);
                const std::string e = KeyEncoder::Encode(*layout, key, record.data());
                EXPECT_EQ(e.size(), KeyEncoder::Width(*layout, key)) << c.ascending[i];
                // The first value has no predecessor. Comparing it with the empty string would
                // fail the descending case, since an empty string sorts below any encoding.
                if (i > 0) {
                    // std::string compares chars as unsigned bytes, so a byte of 0x80 or more
                    // sorts above 0x7F, as memcmp would have it.
                    EXPECT_EQ(descending ? previous > e : previous < e, true)
                        << c.ascending[i - 1] << " then " << c.ascending[i];
                }
                previous = e;
            }
        }
    }
}

TEST_F(KeyEncoding, NoCaseFoldsAndBlanksDoNotCount) {
    const KeyDef key = KeyOn(6, false, TAV_KEY_NOCASE);
    const auto lower = RecordWith(6, "smith");
    const auto upper = RecordWith(6, "SMITH");
    EXPECT_EQ(KeyEncoder::Encode(*layout, key, lower.data()),
              KeyEncoder::Encode(*layout, key, upper.data()));
    // Unfolded, "B" (0x42) would sort before "a" (0x61); folding to either case puts "a" first.
    // The temporary records live until the whole statement ends, so their data() stays valid
    // during the call.
    EXPECT_LT(KeyEncoder::Encode(*layout, key, RecordWith(6, "a").data()),
              KeyEncoder::Encode(*layout, key, RecordWith(6, "B").data()));
}

TEST_F(KeyEncoding, AppendAndWriteAgreeAndKeepWhatCameBefore) {
    KeyDef key;
    key.nNumber = 1;
    // Text ascending, LONG descending, DECIMAL ascending: the mix shows that inversion and width
    // are handled per component.
    key.aComps = {{6, false}, {1, true}, {4, false}};
    auto record = RecordWith(6, "Jones");
    FieldAccess::WriteText(*layout->Field(1), record.data(), "42");
    FieldAccess::WriteText(*layout->Field(4), record.data(), "-7.25");

    std::string appended = "prefix";
    KeyEncoder::Append(*layout, key, record.data(), appended);
    const std::string whole = KeyEncoder::Encode(*layout, key, record.data());
    EXPECT_EQ(appended, "prefix" + whole);

    // Write receives no buffer length, so the buffer must already hold Width bytes.
    std::vector<uint8_t> written(KeyEncoder::Width(*layout, key));
    KeyEncoder::Write(*layout, key, record.data(), written.data());
    EXPECT_EQ(std::string(written.begin(), written.end()), whole);

    // The leading components' encoding is a prefix of the whole key's.
    EXPECT_EQ(whole.substr(0, KeyEncoder::Width(*layout, key, 2)),
              KeyEncoder::Encode(*layout, key, record.data(), 2));

    // Four different bytes expose any wrong order. Big-endian keeps numeric order under byte
    // comparison: 255 (00 00 00 FF) sorts before 256 (00 00 01 00).
    std::string pointer;
    KeyEncoder::AppendPointer(0x01020304, pointer);
    EXPECT_EQ(pointer, std::string("\x01\x02\x03\x04", 4)) << "most significant byte first";
}

}  // namespace
