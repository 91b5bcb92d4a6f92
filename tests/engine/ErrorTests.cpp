// Bad input at the entry: each gives its own stable code and three texts,
// and leaves the record buffer and the stored data as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "CustomerFile.h"

using namespace EngineTest;

namespace {

// Every test starts with one stored record (1, "Ann") in an open table and with other values in
// the record buffer, so damage to either one can be seen. A fatal failure in SetUp keeps the test
// body from running.
class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(c.Create(), 0);
        ASSERT_EQ(c.Open(), 0);
        ASSERT_EQ(c.Add(1, "Ann"), 0);
        // The buffer now holds a name that differs from the stored "Ann". A failing request that
        // reads the record again or clears the buffer would therefore change it.
        c.SetLong(kId, 1);
        c.SetText(kName, "keep me");
    }
    void TearDown() override { c.Close(); }

    // The name is kept apart because a second declaration has to open the same table. It must stay
    // declared before c, since members are built in declaration order and c takes it.
    std::string m_name = UniqueName("ERRORS");
    Customers c{m_name};
};

// Each request goes through c.b, also when it concerns another file, so the code and the texts are
// always read from one block. The other files only lend a declaration or a key.
TEST_F(BadInput, EachFailureHasItsOwnCodeAndLeavesEverythingAlone) {
    Customers closed{UniqueName("CLOSED")};
    Customers missing{UniqueName("MISSING")};
    Customers unnamed{""};
    Customers unavailable{UniqueName("DBF"), "DBF"};
    Customers unknownDriver{UniqueName("X"), "NOSUCHDRIVER"};
    Customers other{UniqueName("OTHER")};
    // The requests are stored as functions because they must run one at a time inside the loop,
    // after prepare and the snapshot. A case without a prepare gets an empty function, which tests
    // as false.
    struct Case {
        const char* what;
        std::function<int32_t()> request;
        int32_t code;
        const char* text;
        std::function<void()> prepare = {};
    } cases[] = {
        {"open of a missing table",
         [&] { return c.b.Init(TAV_OP_OPEN).File(missing).P1(0x42).Call(); }, 101,
         "File not found"},
        {"a file without a name", [&] { return c.b.Init(TAV_OP_CREATE).File(unnamed).Call(); }, 102,
         "Path or name invalid"},
        {"an unknown driver name",
         [&] { return c.b.Init(TAV_OP_CREATE).File(unknownDriver).Call(); }, 102,
         "Path or name invalid"},
        {"a known driver without implementation",
         [&] { return c.b.Init(TAV_OP_CREATE).File(unavailable).Call(); }, 401,
         "Driver not available"},
        {"a second open", [&] { return c.Open(); }, 104, "File already open"},
        {"a read of a closed file", [&] { return c.b.Init(TAV_OP_NEXT).File(closed).Call(); }, 105,
         "File not open"},
        {"reading past the end", [&] { return c.Next(); }, 201, "Record not available",
         [&] {
             // The table holds one record: this Next reads it, so the Next of the request itself
             // finds nothing more.
             c.Run(TAV_OP_SET);
             c.Next();
         }},
        {"a key of another file",
         [&] { return c.b.Init(TAV_OP_GET_KEY).File(c).Key(other.Key(1)).Call(); }, 206,
         "Invalid key"},
        {"an impossible open mode",
         [&] { return c.b.Init(TAV_OP_OPEN).File(closed).P1(0x99).Call(); }, 604,
         "Invalid argument"},
        {"an unknown request", [&] { return c.Run(999); }, 403, "Operation not supported"},
        {"a request without a file", [&] { return c.b.Init(TAV_OP_NEXT).Call(); }, 604,
         "Invalid argument"},
        {"a field number out of range",
         [&] { return c.b.Init(TAV_OP_SETNULL).File(c).P1(0).Call(); }, 303,
         "Invalid field number"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.prepare) {
            k.prepare();
        }
        // The buffer is filled again after prepare, whose Next has read "Ann" into it, and only
        // then copied for the comparison.
        c.SetLong(kId, 1);
        c.SetText(kName, "keep me");
        const std::vector<uint8_t> before = c.record;
        const int32_t rc = k.request();
        EXPECT_EQ(rc, k.code);
        EXPECT_EQ(c.b.d.nParam1, k.code) << "the code is left at nParam1";
        EXPECT_EQ(c.b.Text(1), k.text);
        EXPECT_EQ(c.record, before);
    }
    // The loop includes failing creates, opens and reads; the count shows that the stored record
    // outlived all of them.
    EXPECT_EQ(c.Records(), 1);
}

// Opens the stored table under a second declaration with only two fields and a NAME 30 wide where
// the customer record has 20. The refusal must leave the first file open and usable.
TEST_F(BadInput, ADeclarationThatDoesNotMatchTheStoredTable) {
    StreamBuilder s;
    s.Field(TAV_TYPE_LONG, "CUS:ID").Field(TAV_TYPE_STRING, "CUS:NAME", 30);
    auto stream = s.Finish();
    // It carries the same table name as c, so the open finds a table and fails on the comparison
    // (302), not on a missing file (101).
    TestFile wider(m_name, stream, s.RecordLength());
    Block b;
    EXPECT_EQ(b.Init(TAV_OP_OPEN).File(wider).P1(0x42).Call(), 302);
    EXPECT_EQ(b.Text(1), "Declaration does not match the stored table");
    EXPECT_EQ(b.Text(2), m_name);
    EXPECT_EQ(c.Records(), 1);
}

// The owner is set before the table exists, so the Open fails while the file carries it, and each
// of the three error texts is searched for the password.
TEST_F(BadInput, TheOwnerNeverShowsInATextOrAnAnswer) {
    const std::string secret = "user=me password=hunter2";
    Customers f{UniqueName("SECRET")};
    ASSERT_EQ(f.b.Init(TAV_OP_SET_FILE_PROPERTY)
                  .File(f)
                  .Slot(1, std::to_string(TAV_PROP_OWNER))
                  .Slot(2, secret)
                  .Call(),
              0);
    EXPECT_EQ(f.Open(), 101);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(f.b.Text(k).find("hunter2"), std::string::npos);
    }
    ASSERT_EQ(f.Create(), 0);
    ASSERT_EQ(f.Open(), 0);
    ASSERT_EQ(
        f.b.Init(TAV_OP_GET_FILE_PROPERTY).File(f).Slot(1, std::to_string(TAV_PROP_OWNER)).Call(),
        0);
    // Asking for the owner succeeds with code 0, but the answer is an empty text.
    EXPECT_EQ(f.b.Result(2), "");
    f.Close();
}

// Streams that lie about their sizes are refused as invalid declarations.
TEST(TypeDescriptorStream, LiesAreInvalidDeclarations) {
    // CustomerStream hands back the record length through recLen. The lies below use the root
    // entry's layout: type at byte 0, size at 2, count at 6, nNext at 10, and the first member at
    // 14.
    int32_t recLen = 0;
    const std::vector<uint8_t> good = CustomerStream(recLen);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, int32_t&)> lie;
    } cases[] = {
        {"record length bigger than the root", [](auto&, int32_t& n) { n += 1; }},
        {"record length over 64 KiB", [](auto&, int32_t& n) { n = 70000; }},
        {"root nNext past the stream",
         [](auto& s, int32_t&) {
             int32_t v = static_cast<int32_t>(s.size()) + 9;
             // The four-byte words sit at offsets such as 10, which are not multiples of four, so
             // they are written with memcpy instead of through an int pointer.
             std::memcpy(s.data() + 10, &v, 4);
         }},
        {"root nNext inside an entry",
         [](auto& s, int32_t&) {
             int32_t v = static_cast<int32_t>(s.size()) - 3;
             std::memcpy(s.data() + 10, &v, 4);
         }},
        {"root count off by one",
         [](auto& s, int32_t&) {
             // The sound stream has five fields, so 6 is one too many.
             int32_t v = 6;
             std::memcpy(s.data() + 6, &v, 4);
         }},
        {"root size smaller than its members",
         [](auto& s, int32_t& n) {
             // The record length and the root size shrink together and still agree with each
             // other. What is left to notice is that the members need four bytes more.
             n -= 4;
             int32_t v = n;
             std::memcpy(s.data() + 2, &v, 4);
         }},
        {"a string longer than the record", [](auto& s, int32_t&) { s[14 + 2 + 7 + 1] = 0x3F; }},
        {"not a group at the start", [](auto& s, int32_t&) { s[0] = TAV_TYPE_LONG; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts from a fresh copy, so one lie cannot hide behind the one before. The
        // padding must come after the lie, because some lies are worked out from the stream's
        // size.
        std::vector<uint8_t> stream = good;
        int32_t n = recLen;
        k.lie(stream, n);
        stream.resize(stream.size() + 64,
                      0);  // room, so a reader that ignores the sizes stays in bounds
        // The file is built with a length of at least 1, while the request's nRecLen gets the lie
        // itself.
        TestFile f(UniqueName("LIAR"), stream, std::max(n, 1));
        f.tav.nRecLen = n;
        Block b;
        EXPECT_EQ(b.Init(TAV_OP_CREATE).File(f).Call(), 301) << b.Text(3);
        EXPECT_EQ(b.Text(1), "Invalid record declaration");
    }
}

TEST(TypeDescriptorStream, RandomBytesNeverCrash) {
    // The fixed seed gives the same 2000 streams on each run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    int32_t recLen = 0;
    const std::vector<uint8_t> good = CustomerStream(recLen);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> stream = good;
        // Flip a few bytes of a sound stream, or replace it by noise.
        if (round % 3 == 0) {
            for (auto& byte : stream) {
                byte = static_cast<uint8_t>(rng());
            }
            // Noise would mostly fail at the first byte. With a group type and an nNext between 14
            // and 4109 the reader gets as far as the random entries.
            stream[0] = TAV_TYPE_GROUP;
            const int32_t next = 14 + static_cast<int32_t>(rng() % 4096);
            std::memcpy(stream.data() + 10, &next, 4);
        } else {
            // One to four bytes are overwritten, depending on the round. A position may come up
            // twice, and the new byte may equal the old one.
            for (int i = 0; i < 1 + round % 4; ++i) {
                stream[rng() % stream.size()] = static_cast<uint8_t>(rng());
            }
        }
        // The engine reads at most the root's nNext bytes (it cannot know
        // more); lies about that one word are the table test's business.
        int32_t next = 0;
        // A flip may have hit nNext itself; a value below 0 or above 65536 is replaced by the
        // sound size.
        std::memcpy(&next, stream.data() + 10, 4);
        if (next < 0 || next > (1 << 16)) {
            next = static_cast<int32_t>(good.size());
            std::memcpy(stream.data() + 10, &next, 4);
        }
        // The buffer must cover nNext, which may exceed the stream: with nNext 4109 it grows to
        // 4125 bytes.
        stream.resize(std::max(stream.size(), static_cast<size_t>(next)) + 16, 0);
        TestFile f(UniqueName("NOISE"), stream, recLen);
        Block b;
        const int32_t rc = b.Init(TAV_OP_CREATE).File(f).Call();
        // Code 0 is allowed because a changed byte may leave the declaration valid. Any other code
        // than 0 or 301 fails.
        EXPECT_TRUE(rc == 0 || rc == 301) << rc;
    }
}

}  // namespace
