// Keys: every order read both ways and from every kind of position agrees
// with the engine's own definition of key order (KeyEncoder), and the
// indexes enforce what the keys declare.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "SqliteTestFixture.h"
#include "SqliteTestLayout.h"
#include "engine/catalog/FieldAccess.h"
#include "engine/catalog/KeyEncoder.h"
#include "engine/drivers/sqlite/SqliteKeyPlan.h"

namespace TavorenDrv::SqliteTest {
namespace {

// Field numbers of the layout below.
enum : int32_t { kId = 1, kName = 2, kPrice = 3, kTag = 4, kWhen = 5 };

// Keys are numbered from 1 in the order given here, and the tests fetch them by that number. A
// negative field number makes the component descending. Only T:BYID lacks TAV_KEY_DUP and is
// therefore unique. T:BYTAG with TAV_KEY_OPT leaves blank records out.
Catalog Layout() {
    return TestLayout()
        .Long("T:ID")
        .String("T:NAME", 8)
        .Decimal("T:PRICE", 6, 2)
        .String("T:TAG", 4)
        .Date("T:WHEN")
        .Key("T:BYID", {kId})
        .Key("T:BYNAME", {kName}, TAV_KEY_DUP | TAV_KEY_NOCASE)
        .Key("T:BYPRICE", {-kPrice, kId}, TAV_KEY_DUP)
        .Key("T:BYNAMEPRICE", {kName, -kPrice}, TAV_KEY_DUP)
        .Key("T:BYTAG", {kTag, kWhen}, TAV_KEY_DUP | TAV_KEY_OPT)
        .Build();
}

// One index entry as the tests compute it, to be compared with what the table returns.
struct Entry {
    std::string sKey;  // encoding and pointer: plain byte order is key order
    RecordPointer nPointer;
};

// Keeps every inserted record in m_rows as well, so each test can work out the expected order from
// KeyEncoder and compare it with what the table delivers.
class SqliteKeyTest : public SqliteFixture {
protected:
    void SetUp() override {
        m_table = CreateAndOpen(m_catalog);
        // Names in mixed case with ISO 8859-1 letters, prices of both signs
        // and many repeats, blank tags: every rule of key order has work.
        const char* names[] = {"alpha", "Beta", "\xC9mile", "\xE9mile", "beta",
                               "ALPHA", "zed",  "",         "m\xFCller"};
        const char* prices[] = {"9.50", "10.00",  "-0.01", "-10.00",
                                "0.00", "100.25", "9.5",   "-9.50"};
        const char* tags[] = {"", "x", "", "y", "x"};
        // A fixed seed gives the same records in every run, so a failure can be repeated. The
        // arithmetic is unsigned and wraps around by definition.
        uint32_t seed = 7;
        for (int i = 0; i < 61; ++i) {
            seed = seed * 1103515245 + 12345;
            Row row = NewRow(m_catalog);
            // 37 and 61 share no factor, so the 61 steps hit each ID from -30 to 30 exactly once,
            // in scattered order: -30, 7, -17 and so on. The unique key T:BYID needs that.
            Set(m_catalog, row, "T:ID", std::to_string((i * 37) % 61 - 30));
            // Each field takes its choice from higher bits of the seed, because the low bits of
            // such a generator repeat after a few steps.
            Set(m_catalog, row, "T:NAME", names[(seed >> 8) % std::size(names)]);
            Set(m_catalog, row, "T:PRICE", prices[(seed >> 12) % std::size(prices)]);
            Set(m_catalog, row, "T:TAG", tags[(seed >> 16) % std::size(tags)]);
            const char* whens[] = {"0", "738000", "738001"};
            Set(m_catalog, row, "T:WHEN", whens[(seed >> 20) % 3]);
            m_table->Insert(row);
            // Insert has filled in nPointer, so the row can be filed under it. The map keeps its
            // rows in pointer order, which the tests use as the order without a key.
            m_rows[row.nPointer] = row;
        }
    }

    // The number must belong to a key of the layout, because the result is dereferenced unchecked.
    const KeyDef& Key(int32_t number) const { return *m_catalog.Key(number); }

    // The key's entries in key order, as the engine defines it.
    std::vector<Entry> Expected(const KeyDef& key) const {
        std::vector<Entry> entries;
        for (const auto& [ptr, row] : m_rows) {
            if (!KeyEncoder::IsExcluded(m_catalog, key, row.aRecord.data())) {
                entries.push_back({EntryOf(key, row.aRecord.data(), ptr), ptr});
            }
        }
        // The pointer at the end makes every entry distinct, so the order has no ties and a plain
        // sort is enough. Strings compare their bytes as unsigned, which puts accented letters
        // after the ASCII ones.
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.sKey < b.sKey; });
        return entries;
    }

    // Equal key values are told apart by the record pointer that follows them, so duplicates stand
    // in pointer order.
    std::string EntryOf(const KeyDef& key, const uint8_t* record, RecordPointer ptr) const {
        std::string s = KeyEncoder::Encode(m_catalog, key, record);
        KeyEncoder::AppendPointer(ptr, s);
        return s;
    }

    static std::vector<RecordPointer> Pointers(const std::vector<Entry>& entries) {
        std::vector<RecordPointer> p;
        for (const Entry& e : entries) {
            p.push_back(e.nPointer);
        }
        return p;
    }

    // Every record of the order, read the way a walk reads them.
    std::vector<RecordPointer> Walk(const KeyDef* key, Direction dir) {
        std::vector<RecordPointer> seen;
        Row row;
        // Edge starts at the first record in the direction of reading; after that, each anchor is
        // made from the record just read.
        Anchor anchor = Anchor::Edge();
        while (m_table->Fetch(key, dir, anchor, {}, row)) {
            seen.push_back(row.nPointer);
            // The anchor is built from this copy and not from row, which the next Fetch fills.
            m_last = row;
            anchor = Anchor::After(m_last.aRecord.data(), m_last.nPointer);
            // A walk that never ends is cut off one record past the full count, so it fails the
            // comparison instead of hanging the test.
            if (seen.size() > m_rows.size()) {
                break;
            }
        }
        return seen;
    }

    // Answers 0 when nothing is found, which works because the tests treat 0 as a pointer that no
    // record has.
    RecordPointer First(const KeyDef& key, Direction dir, const Anchor& anchor) {
        Row row;
        return m_table->Fetch(&key, dir, anchor, {}, row) ? row.nPointer : 0;
    }

    Catalog m_catalog = Layout();
    std::unique_ptr<ITable> m_table;
    std::map<RecordPointer, Row> m_rows;
    Row m_last;
};

TEST_F(SqliteKeyTest, EveryOrderReadsLikeTheEnginesKeyOrderBothWays) {
    // The batch size must not alter the result. Batches of 3 do not divide the 61 records evenly
    // (20 batches and one left over), and 1000 exceeds them all.
    for (int32_t batch : {0, 1, 3, 1000}) {
        m_table->SetReadAhead(batch);
        for (const KeyDef& key : m_catalog.Keys()) {
            SCOPED_TRACE(key.sLabel + " batch " + std::to_string(batch));
            std::vector<RecordPointer> expected = Pointers(Expected(key));
            EXPECT_EQ(Walk(&key, Direction::Forward), expected);
            std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(Walk(&key, Direction::Backward), expected);
        }
        // Without a key the order is that of the record pointers, and the map already yields them
        // ascending.
        std::vector<RecordPointer> all;
        for (const auto& entry : m_rows) {
            all.push_back(entry.first);
        }
        EXPECT_EQ(Walk(nullptr, Direction::Forward), all);
        std::reverse(all.begin(), all.end());
        EXPECT_EQ(Walk(nullptr, Direction::Backward), all);
    }
}

TEST_F(SqliteKeyTest, SeeksLandWhereTheKeyOrderSays) {
    // Probe values present and absent, between and beyond the stored ones.
    const std::vector<std::pair<std::string, std::string>> probes = {
        {"beta", "9.50"},       {"BETA", "9.49"}, {"b", "0"},
        {"\xC9MILE", "-10.00"}, {"zzz", "1000"},  {"", "-99"}};
    for (const KeyDef& key : m_catalog.Keys()) {
        const std::vector<Entry> entries = Expected(key);
        for (const auto& [name, price] : probes) {
            // Pointer 0 asks for the key value alone; 20 asks for a position inside a group of
            // equal values.
            for (RecordPointer ptr : {0, 20}) {
                SCOPED_TRACE(key.sLabel + " at " + name + "/" + price + " ptr " +
                             std::to_string(ptr));
                Row probe = NewRow(m_catalog);
                Set(m_catalog, probe, "T:NAME", name);
                Set(m_catalog, probe, "T:PRICE", price);
                // The ID takes the price's text. Which number results does not matter, since the
                // expected entry and the seek are both made from this same probe.
                Set(m_catalog, probe, "T:ID", price);
                const std::string at = EntryOf(key, probe.aRecord.data(), ptr);
                // Pointer 0 stands before every pointer forward, after every
                // pointer backward.
                const std::string atBackward =
                    ptr == 0 ? KeyEncoder::Encode(m_catalog, key, probe.aRecord.data()) +
                                   std::string(4, '\xFF')
                             : at;
                // Forward, the landing place is the first entry at or above the probe. A probe
                // beyond the last entry finds none, and both sides then give 0.
                auto fwd = std::find_if(entries.begin(), entries.end(),
                                        [&](const Entry& e) { return e.sKey >= at; });
                // Searching from the back finds the last entry at or below the probe, which is
                // where a backward read starts.
                auto bwd = std::find_if(entries.rbegin(), entries.rend(),
                                        [&](const Entry& e) { return e.sKey <= atBackward; });
                EXPECT_EQ(First(key, Direction::Forward, Anchor::AtKey(probe.aRecord.data(), ptr)),
                          fwd == entries.end() ? 0 : fwd->nPointer);
                EXPECT_EQ(First(key, Direction::Backward, Anchor::AtKey(probe.aRecord.data(), ptr)),
                          bwd == entries.rend() ? 0 : bwd->nPointer);
                // After is strict: an entry that matches in value and pointer is skipped, whereas
                // AtKey returns it.
                auto after = std::find_if(entries.begin(), entries.end(),
                                          [&](const Entry& e) { return e.sKey > at; });
                EXPECT_EQ(First(key, Direction::Forward, Anchor::After(probe.aRecord.data(), ptr)),
                          after == entries.end() ? 0 : after->nPointer);
            }
        }
    }
}

TEST_F(SqliteKeyTest, GetByKeyFindsTheFirstEqualEntry) {
    const KeyDef& byName = Key(2);
    Row probe = NewRow(m_catalog);
    Set(m_catalog, probe, "T:NAME", "\xE9MILE");  // NOCASE: matches both spellings
    const std::vector<Entry> entries = Expected(byName);
    const std::string value = KeyEncoder::Encode(m_catalog, byName, probe.aRecord.data());
    // The encoded value has no pointer, so it is compared as a prefix; the first entry that begins
    // with it has the lowest pointer among the equal ones.
    auto first = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
        return e.sKey.compare(0, value.size(), value) == 0;
    });
    ASSERT_NE(first, entries.end());
    Row found;
    ASSERT_TRUE(m_table->GetByKey(byName, probe.aRecord.data(), {}, found));
    EXPECT_EQ(found.nPointer, first->nPointer);
    // The whole record has to come back, not just the right pointer.
    EXPECT_EQ(found.aRecord, m_rows[found.nPointer].aRecord);

    Set(m_catalog, probe, "T:NAME", "nobody");
    EXPECT_FALSE(m_table->GetByKey(byName, probe.aRecord.data(), {}, found));
    // A miss must leave the caller's row as it was, so the pointer of the earlier hit is still
    // there.
    EXPECT_EQ(found.nPointer, first->nPointer);
}

TEST_F(SqliteKeyTest, UniqueKeysRefuseDuplicatesAndChangeNothing) {
    const KeyDef& byId = Key(1);
    Row copy = m_rows.begin()->second;
    const RecordPointer original = copy.nPointer;
    const int64_t before = m_table->Count(nullptr);

    // The last argument names the record to leave out of the check. With 0 the stored original
    // counts as a duplicate; with its own pointer it does not clash with itself.
    EXPECT_TRUE(m_table->WouldDuplicate(copy, &byId, 0));
    EXPECT_FALSE(m_table->WouldDuplicate(copy, &byId, original));
    // A null key checks the unique keys of the table together.
    EXPECT_TRUE(m_table->WouldDuplicate(copy, nullptr, 0));
    EXPECT_FALSE(m_table->WouldDuplicate(copy, &Key(2), 0));  // DUP

    // The copy still has the ID of a stored record, so T:BYID refuses it, and the error names that
    // key.
    const auto added = Failure([&] { m_table->Insert(copy); });
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->Code(), ErrorCode::DuplicateKey);
    EXPECT_EQ(added->Detail(), "key T:BYID");
    EXPECT_EQ(m_table->Count(nullptr), before);

    // The second record takes over the ID of the first. The changed name is there to expose an
    // update that stored some fields before it failed.
    Row other = std::next(m_rows.begin())->second;
    Set(m_catalog, other, "T:ID", Get(m_catalog, copy, "T:ID"));
    Set(m_catalog, other, "T:NAME", "changed");
    const auto changed = Failure([&] { m_table->Update(other, 0, false, nullptr); });
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->Code(), ErrorCode::DuplicateKey);
    Row stored;
    ASSERT_TRUE(m_table->GetByPointer(other.nPointer, {}, stored));
    // The stored record must equal the one from before the attempt, byte for byte.
    EXPECT_EQ(stored.aRecord, std::next(m_rows.begin())->second.aRecord);
}

TEST_F(SqliteKeyTest, OptKeysLeaveBlankRecordsOut) {
    const KeyDef& byTag = Key(5);
    const auto entries = Expected(byTag);
    // Guards the test itself: without at least one excluded record the counts below would prove
    // nothing.
    ASSERT_LT(entries.size(), m_rows.size());
    // Counting by a key counts its entries, so blank tags are missing here, while the other key
    // and the table as a whole count every record.
    EXPECT_EQ(m_table->Count(&byTag), static_cast<int64_t>(entries.size()));
    EXPECT_EQ(m_table->Count(&Key(2)), static_cast<int64_t>(m_rows.size()));
    EXPECT_EQ(m_table->Count(nullptr), static_cast<int64_t>(m_rows.size()));
}

TEST_F(SqliteKeyTest, DecimalKeysSortByValueAndKeepEveryDigit) {
    const Catalog c = TestLayout()
                          .PDecimal("D:BIG", 16, 10)
                          .Decimal("D:WHOLE", 9, 0)
                          .Key("D:BYBIG", {1})
                          .Key("D:BYWHOLE", {-2}, TAV_KEY_DUP)
                          .Build();
    auto table = CreateAndOpen(c, "D");
    // The longest values have 31 digits, far more than a double can hold. The others differ in the
    // last decimal place, in sign, or in their number of digits, where comparing texts would put
    // 100 before 9.
    const std::vector<std::string> values = {"123456789012345678901.2345678901",
                                             "-0.0000000001",
                                             "0.0000000000",
                                             "99.9000000000",
                                             "100.0000000000",
                                             "-123456789012345678901.2345678901",
                                             "-100.0000000000",
                                             "9.0000000001"};
    for (size_t i = 0; i < values.size(); ++i) {
        // The whole numbers run from -20 to 29 in steps of 7, in the order of insertion.
        Insert(*table, c,
               {{"D:BIG", values[i]}, {"D:WHOLE", std::to_string(static_cast<long>(i) * 7 - 20)}});
    }
    std::vector<std::string> sorted = values;
    // long double loses digits of the longest values, but these values lie far enough apart for
    // their order to survive.
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return std::stold(a) < std::stold(b);
    });
    std::vector<std::string> read;
    std::vector<std::string> whole;
    Row row;
    // As in Walk, m_last keeps the record from which the next anchor is made.
    for (Anchor a = Anchor::Edge(); table->Fetch(c.Key(1), Direction::Forward, a, {}, row);
         a = Anchor::After(m_last.aRecord.data(), m_last.nPointer)) {
        m_last = row;
        read.push_back(Get(c, row, "D:BIG"));
    }
    EXPECT_EQ(read, sorted);
    for (Anchor a = Anchor::Edge(); table->Fetch(c.Key(2), Direction::Forward, a, {}, row);
         a = Anchor::After(m_last.aRecord.data(), m_last.nPointer)) {
        m_last = row;
        whole.push_back(Get(c, row, "D:WHOLE"));
    }
    // The key is declared on field -2, so reading forward goes from the highest value to the
    // lowest.
    EXPECT_EQ(whole, (std::vector<std::string>{"29", "22", "15", "8", "1", "-6", "-13", "-20"}));
    // Looks at the stored columns themselves: a decimal without places is kept as an integer, and
    // the long one gives back all its digits.
    EXPECT_EQ(Sql("SELECT typeof(WHOLE), BIG FROM D WHERE _rowptr = 1"),
              (Rows{{"integer", "123456789012345678901.2345678901"}}));
}

TEST_F(SqliteKeyTest, NocaseUniqueKeysFoldAccentedLetters) {
    const Catalog c =
        TestLayout().String("N:NAME", 10).Key("N:BYNAME", {1}, TAV_KEY_NOCASE).Build();
    auto table = CreateAndOpen(c, "N");
    // In ISO 8859-1 these bytes are the capital and the small e with acute. SQLite's built-in
    // NOCASE folds only the ASCII letters and would let both names in.
    Insert(*table, c, {{"N:NAME", "\xC9mile"}});
    // The trailing blanks do not make the name a different one either.
    const auto error = Failure([&] { Insert(*table, c, {{"N:NAME", "\xE9MILE  "}}); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Code(), ErrorCode::DuplicateKey);
    // Only case is folded, not the accent: a plain E is another key value.
    Insert(*table, c, {{"N:NAME", "Emile"}});
    EXPECT_EQ(table->Count(nullptr), 2);
}

TEST_F(SqliteKeyTest, UniqueOptKeysAllowManyBlankRecords) {
    const Catalog c = TestLayout().String("O:CODE", 4).Key("O:BYCODE", {1}, TAV_KEY_OPT).Build();
    auto table = CreateAndOpen(c, "O");
    Insert(*table, c, {{"O:CODE", ""}});
    // The second blank code is accepted although the key is unique, because blank records have no
    // entry in it that could clash.
    Insert(*table, c, {{"O:CODE", ""}});
    Insert(*table, c, {{"O:CODE", "A"}});
    EXPECT_EQ(CodeOf([&] { Insert(*table, c, {{"O:CODE", "A"}}); }), ErrorCode::DuplicateKey);
    // Only the record with code A is in the key; the two blank ones show up in the table's count
    // alone.
    EXPECT_EQ(table->Count(c.Key(1)), 1);
    EXPECT_EQ(table->Count(nullptr), 3);
}

TEST_F(SqliteKeyTest, ANullKeyFieldSortsAsItsBlankValue) {
    const KeyDef& byPrice = Key(3);
    Row row = NewRow(m_catalog);
    // 500 lies outside the IDs -30 to 30 from SetUp, so the unique key does not get in the way.
    Set(m_catalog, row, "T:ID", "500");
    // One flag per field, found at the field number less one.
    row.aNulls.assign(static_cast<size_t>(m_catalog.FieldCount()), 0);
    row.aNulls[kPrice - 1] = 1;
    m_table->Insert(row);
    // A null PRICE reads back as 0.00 and sits among the zero prices.
    Row stored;
    ASSERT_TRUE(m_table->GetByPointer(row.nPointer, {}, stored));
    // The expected order is computed from the record as read back, so it holds the blank value in
    // place of the null.
    m_rows[row.nPointer] = stored;
    EXPECT_EQ(Walk(&byPrice, Direction::Forward), Pointers(Expected(byPrice)));
}

TEST_F(SqliteKeyTest, ADynamicIndexOrdersByTheComponentsBuildGives) {
    KeyDef dynamic;
    // The layout's keys end at 5. This one is not part of the catalog, so the definition itself is
    // handed to BuildIndex, Walk and Expected.
    dynamic.nNumber = 6;
    dynamic.sLabel = "T:DYNAMIC";
    dynamic.nFlags = TAV_KEY_DUP;
    dynamic.bDynamic = true;
    dynamic.aComps = {{kWhen, true}, {kName, false}};
    m_table->BuildIndex(dynamic);
    EXPECT_EQ(Walk(&dynamic, Direction::Forward), Pointers(Expected(dynamic)));
    // An empty definition has nothing to order by and is refused.
    EXPECT_EQ(CodeOf([&] { m_table->BuildIndex(KeyDef{}); }), ErrorCode::InvalidKey);
}

TEST_F(SqliteKeyTest, EveryKeyQuerySeeksItsIndexWithoutSorting) {
    const SqliteSchema schema(m_catalog);
    for (const KeyDef& key : m_catalog.Keys()) {
        SqliteKeyPlan plan(schema, "T", key);
        plan.SetIndexed(true);
        // The flag tells whether the statement must seek. Reading from an edge has no starting
        // value, so running along the index from its end is right there.
        std::vector<std::pair<std::string, bool>> texts = {{plan.GetSql(true), true},
                                                           {plan.DuplicateSql(), true}};
        for (Direction dir : {Direction::Forward, Direction::Backward}) {
            texts.emplace_back(plan.EdgeSql(dir, false), false);
            // The depth runs from 0 up to and including the number of columns, so each statement a
            // walk can ask for at any depth is checked; the last flag is set only at full depth.
            for (size_t depth = 0; depth <= plan.ColumnCount(); ++depth) {
                texts.emplace_back(plan.WalkSql(dir, true, depth, depth == plan.ColumnCount()),
                                   true);
                if (depth < plan.ColumnCount()) {
                    texts.emplace_back(plan.WalkSql(dir, false, depth, false, true), true);
                }
            }
        }
        for (const auto& [text, seeks] : texts) {
            SCOPED_TRACE(text);
            std::string detail;
            // The last column of each row of EXPLAIN QUERY PLAN holds the readable description of
            // the step.
            for (const auto& row : Sql("EXPLAIN QUERY PLAN " + text)) {
                detail += row.back() + "\n";
            }
            // SQLite reports a temporary B-tree when it has to sort the rows itself, which means
            // that the index does not deliver the order asked for.
            EXPECT_EQ(detail.find("TEMP B-TREE"), std::string::npos) << detail;
            EXPECT_NE(detail.find("INDEX " + plan.IndexName()), std::string::npos) << detail;
            // SEARCH means that SQLite jumps to a place in the index; SCAN would mean that it
            // reads through it from one end.
            if (seeks) {
                EXPECT_NE(detail.find("SEARCH"), std::string::npos) << detail;
            }
        }
    }
}

}  // namespace
}  // namespace TavorenDrv::SqliteTest
