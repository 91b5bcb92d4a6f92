/*
 * Sends single requests to the engine and checks the returned code, the answer words in the block
 * and the record buffer. The fixture creates and opens a customer table, and most tests store the
 * same five records first. Keyed requests take their values from the record buffer, so a test
 * fills fields, sends the request and reads the buffer back. The block is used again for each
 * request, so an answer has to be read or copied before the next one. The later tests work without
 * the fixture: on property texts, on closed tables and on plain files in a temporary directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "CustomerFile.h"

using namespace EngineTest;

namespace {

// A test may close or reopen c itself, since closing a closed file is no error for TearDown.
class FileRequests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(c.Create(), 0) << c.b.Text(1) << " / " << c.b.Text(3);
        ASSERT_EQ(c.Open(), 0) << c.b.Text(1) << " / " << c.b.Text(3);
    }
    void TearDown() override { c.Close(); }

    // The order of adding sets the pointers: 1 to 5 hold the ids 3, 1, 4, 2 and 5. "alice" and
    // "ALICE" are equal where case is ignored, and Dave's blank city keeps him out of one key. The
    // expected orders in the tests depend on these values.
    void AddSample() {
        ASSERT_EQ(c.Add(3, "Carol", "Bern", "30.50"), 0) << c.b.Text(3);
        ASSERT_EQ(c.Add(1, "alice", "Aarau", "10.25"), 0) << c.b.Text(3);
        ASSERT_EQ(c.Add(4, "Dave", "", "-4.00"), 0) << c.b.Text(3);
        ASSERT_EQ(c.Add(2, "ALICE", "Chur", "20"), 0) << c.b.Text(3);
        ASSERT_EQ(c.Add(5, "bob", "Aarau", "5"), 0) << c.b.Text(3);
    }

    Customers c{UniqueName("CUSTOMERS")};
};

TEST_F(FileRequests, OpenCloseAndTheEngineWord) {
    // hDrvFile is nonzero while the file is open and 0 after Close.
    EXPECT_NE(c.tav.hDrvFile, 0);
    EXPECT_EQ(c.Open(), 104) << "a second open of one file object";
    EXPECT_EQ(c.Close(), 0);
    EXPECT_EQ(c.tav.hDrvFile, 0);
    EXPECT_EQ(c.Next(), 105);
    EXPECT_EQ(c.b.Text(1), "File not open");
    EXPECT_EQ(c.b.Text(2), std::string(c.tav.szName)) << "text 2 names the file";
    EXPECT_EQ(c.Close(), 0) << "closing a closed file is no error";
    EXPECT_EQ(c.Open(), 0);
}

// Walks each order to its end in both directions. Backwards must be the exact reverse, also among
// equal names, so the pointer that breaks a tie is reversed as well.
TEST_F(FileRequests, EachKeyGivesItsOrderBothWays) {
    AddSample();
    struct Case {
        int key;
        std::vector<int32_t> forward;
    } cases[] = {
        {0, {3, 1, 4, 2, 5}},          // record order
        {kById, {1, 2, 3, 4, 5}},      // unique, primary
        {kByName, {1, 2, 5, 3, 4}},    // NOCASE: alice = ALICE, then by pointer
        {kByCity, {1, 5, 3, 2}},       // OPT: Dave's blank city is left out
        {kByIdDesc, {5, 4, 3, 2, 1}},  // descending component
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("key " + std::to_string(k.key));
        EXPECT_EQ(c.Walk(TAV_OP_NEXT, k.key), k.forward);
        std::vector<int32_t> backward(k.forward.rbegin(), k.forward.rend());
        EXPECT_EQ(c.Walk(TAV_OP_PREVIOUS, k.key), backward);
        // Walk leaves the code of its last request in the block, so this must be read before
        // another request is made.
        EXPECT_EQ(c.b.d.nParam1, 201) << "walking past the end is the end-of-file error";
    }
    // The key counts 4 entries and the file 5 records, because the record with the blank city has
    // no entry.
    EXPECT_EQ(c.RunKey(TAV_OP_RECORDS_KEY, kByCity), 0);
    EXPECT_EQ(c.b.d.nResult, 4);
    EXPECT_EQ(c.Records(), 5);
}

TEST_F(FileRequests, UniqueKeyRefusesADuplicateAndStoresNothing) {
    AddSample();
    c.Clear();
    // Id 2 is taken, while the name is new and would be accepted by the name key.
    c.SetLong(kId, 2);
    c.SetText(kName, "Zed");
    const std::vector<uint8_t> before = c.record;
    EXPECT_EQ(c.Run(TAV_OP_ADD), 203);
    EXPECT_EQ(c.b.Text(1), "Creates duplicate key");
    EXPECT_EQ(c.b.Text(3), "key CUS:BYID");
    EXPECT_EQ(c.record, before);
    EXPECT_EQ(c.Records(), 5);
    // The name order shows that the refused record left no entry in another key either.
    EXPECT_EQ(c.Walk(TAV_OP_NEXT, kByName), (std::vector<int32_t>{1, 2, 5, 3, 4}));
}

TEST_F(FileRequests, GetByKeyAndByPointer) {
    AddSample();
    // Clearing first makes sure that what is found in the buffer afterwards came from the read.
    c.Clear();
    c.SetText(kName, "ALICE");
    ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, kByName), 0);
    EXPECT_EQ(c.b.d.nResultKind, TAV_KIND_RECORD);
    EXPECT_EQ(c.GetLong(kId), 1) << "NOCASE finds alice first (lower pointer)";
    ASSERT_EQ(c.Run(TAV_OP_POINTER), 0);
    // Copied because the block's result is overwritten by the next request. Id 1 was added second,
    // so its pointer is 2.
    const int32_t ptr = c.b.d.nResult;
    EXPECT_EQ(ptr, 2);

    c.Clear();
    c.SetLong(kId, 4);
    ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, kById), 0);
    EXPECT_EQ(c.GetText(kName), "Dave");
    EXPECT_EQ(c.GetText(kAmount), "-4.00");

    c.Clear();
    ASSERT_EQ(c.b.Init(TAV_OP_GET_POINTER).File(c).P1(ptr).Call(), 0);
    EXPECT_EQ(c.GetLong(kId), 1);

    c.SetLong(kId, 99);
    const std::vector<uint8_t> before = c.record;
    EXPECT_EQ(c.RunKey(TAV_OP_GET_KEY, kById), 202);
    EXPECT_EQ(c.record, before) << "a failed read leaves the buffer alone";
    EXPECT_EQ(c.b.Init(TAV_OP_GET_POINTER).File(c).P1(77).Call(), 202);
    // The request goes out without a key, which is told apart from a key value that is not found
    // (202).
    EXPECT_EQ(c.b.Init(TAV_OP_GET_KEY).File(c).Call(), 206) << "a keyed read without a key";
}

// Set only chooses a place between records; the Next or Previous after it does the reading. A
// value that no record has is allowed.
TEST_F(FileRequests, SetPositionsAtKeyValuesAndPointers) {
    AddSample();
    c.Clear();
    c.SetText(kName, "Bz");
    // The first key gives the order and the second the values to look for. No name is "Bz", so the
    // place lies between bob and Carol.
    ASSERT_EQ(c.b.Init(TAV_OP_SET_KEY_KEY).File(c).Key(c.Key(kByName)).Key2(c.Key(kByName)).Call(),
              0);
    ASSERT_EQ(c.Next(), 0);
    EXPECT_EQ(c.GetLong(kId), 3) << "the first name at or after Bz is Carol";

    // The name must be set again because the Next above has read Carol into the buffer.
    c.SetText(kName, "Bz");
    c.b.Init(TAV_OP_SET_KEY_KEY).File(c).Key(c.Key(kByName)).Key2(c.Key(kByName)).Call();
    ASSERT_EQ(c.Previous(), 0);
    EXPECT_EQ(c.GetLong(kId), 5) << "backwards from Bz is bob";

    // The place lies before the record, so Next reads pointer 3 itself, which holds id 4.
    ASSERT_EQ(c.b.Init(TAV_OP_SET_POINTER).File(c).P1(3).Call(), 0);
    ASSERT_EQ(c.Next(), 0);
    EXPECT_EQ(c.GetLong(kId), 4) << "record order from pointer 3";

    ASSERT_EQ(c.b.Init(TAV_OP_SET_KEY_POINTER).File(c).Key(c.Key(kById)).P1(1).Call(), 0);
    ASSERT_EQ(c.Next(), 0);
    EXPECT_EQ(c.GetLong(kId), 3) << "pointer 1 holds id 3; key order goes on from there";
    ASSERT_EQ(c.Next(), 0);
    EXPECT_EQ(c.GetLong(kId), 4);
}

TEST_F(FileRequests, PutMovesTheRecordInKeyOrderAndDeleteGoesOn) {
    AddSample();
    // Put and Delete act on the record read last, so each part first moves to the record it needs.
    c.RunKey(TAV_OP_SET_KEY, kByName);
    ASSERT_EQ(c.Next(), 0);
    ASSERT_EQ(c.GetLong(kId), 1);
    c.SetText(kName, "Zoe");
    // The position moves with the changed record: from "Zoe", the last name, Next finds nothing,
    // although four records followed "alice".
    ASSERT_EQ(c.Run(TAV_OP_PUT), 0);
    EXPECT_EQ(c.Next(), 201) << "Zoe is now last in name order";
    EXPECT_EQ(c.Walk(TAV_OP_NEXT, kByName), (std::vector<int32_t>{2, 5, 3, 4, 1}));

    c.RunKey(TAV_OP_SET_KEY, kById);
    ASSERT_EQ(c.Next(), 0);
    ASSERT_EQ(c.Next(), 0);
    ASSERT_EQ(c.GetLong(kId), 2);
    ASSERT_EQ(c.Run(TAV_OP_DELETE), 0);
    ASSERT_EQ(c.Next(), 0);
    EXPECT_EQ(c.GetLong(kId), 3) << "Next after Delete reads the record after the deleted one";
    EXPECT_EQ(c.Records(), 4);
    ASSERT_EQ(c.Run(TAV_OP_DELETE), 0);
    // The Delete before this one used up the current record, so neither Delete nor Put has one to
    // work on.
    EXPECT_EQ(c.Run(TAV_OP_DELETE), 201) << "no current record";
    EXPECT_EQ(c.Run(TAV_OP_PUT), 201);

    c.Clear();
    c.SetLong(kId, 5);
    // Reading by key makes id 5 the current record. Changing its id to 4 then collides with Dave.
    c.RunKey(TAV_OP_GET_KEY, kById);
    c.SetLong(kId, 4);
    EXPECT_EQ(c.Run(TAV_OP_PUT), 203) << "a Put onto another record's unique key";
    c.Clear();
    c.SetLong(kId, 4);
    ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, kById), 0);
    EXPECT_EQ(c.GetText(kName), "Dave") << "the failed Put changed nothing";
}

TEST_F(FileRequests, DuplicateBofEofSkipAndBytes) {
    AddSample();
    c.Clear();
    c.SetLong(kId, 3);
    // Asks whether the values in the buffer would collide in a unique key, without storing
    // anything. Id 3 exists, so the answer is 1; the name key allows repeats and answers 0.
    ASSERT_EQ(c.Run(TAV_OP_DUPLICATE), 0);
    EXPECT_EQ(c.b.d.nResult, 1);
    ASSERT_EQ(c.RunKey(TAV_OP_DUPLICATE_KEY, kByName), 0);
    EXPECT_EQ(c.b.d.nResult, 0) << "names may repeat";
    c.SetLong(kId, 42);
    c.Run(TAV_OP_DUPLICATE);
    EXPECT_EQ(c.b.d.nResult, 0);

    c.RunKey(TAV_OP_SET_KEY, kById);
    ASSERT_EQ(c.Next(), 0);
    // Bof is already true on the first record, not only before it. Eof below is likewise true on
    // the last one before any read has failed.
    c.Run(TAV_OP_BOF);
    EXPECT_EQ(c.b.d.nResult, 1);
    c.Run(TAV_OP_EOF);
    EXPECT_EQ(c.b.d.nResult, 0);
    // Skip moves from id 1 to id 4 without reading into the buffer, so the Next after it reads id
    // 5.
    ASSERT_EQ(c.b.Init(TAV_OP_SKIP).File(c).P1(3).Call(), 0);
    ASSERT_EQ(c.Next(), 0);
    EXPECT_EQ(c.GetLong(kId), 5) << "Skip(3) from id 1 lands on id 4";
    c.Run(TAV_OP_EOF);
    EXPECT_EQ(c.b.d.nResult, 1);
    c.Run(TAV_OP_BYTES);
    EXPECT_EQ(c.b.d.nResult, c.tav.nRecLen);
    ASSERT_EQ(c.Run(TAV_OP_NAME), 0);
    EXPECT_EQ(c.b.d.nResultKind, TAV_KIND_TEXT_SLOT2);
    EXPECT_EQ(c.b.Result(2), std::string(c.tav.szName));
}

TEST_F(FileRequests, PositionResetAndReget) {
    AddSample();
    c.RunKey(TAV_OP_SET_KEY, kByName);
    c.Next();
    c.Next();
    ASSERT_EQ(c.GetLong(kId), 2);
    ASSERT_EQ(c.Run(TAV_OP_POSITION), 0);
    ASSERT_EQ(c.b.d.nResultKind, TAV_KIND_TEXT_SLOT1);
    // Copied from slot 1 before Walk uses the block again.
    const std::string pos = c.b.Result(1);
    // Moves away in another key order, so Reset has to bring back the order as well as the place.
    // After id 2 the name order goes on with 5, the id order would go on with 3.
    c.Walk(TAV_OP_NEXT, kById);

    ASSERT_EQ(c.b.Init(TAV_OP_RESET).File(c).Slot(1, pos).Call(), 0);
    ASSERT_EQ(c.Next(), 0);
    EXPECT_EQ(c.GetLong(kId), 2) << "Reset: the next Next reads the record at the position";
    ASSERT_EQ(c.Next(), 0);
    EXPECT_EQ(c.GetLong(kId), 5) << "in the position's key order";

    c.Clear();
    // Unlike Reset, Reget reads the record into the buffer at once.
    ASSERT_EQ(c.b.Init(TAV_OP_REGET).File(c).Slot(1, pos).Call(), 0);
    EXPECT_EQ(c.GetLong(kId), 2);
    EXPECT_EQ(c.b.d.nResultKind, TAV_KIND_RECORD);

    // A text that is no position, one cut short by three bytes and one made under another key all
    // get the same code, 207.
    EXPECT_EQ(c.b.Init(TAV_OP_RESET).File(c).Slot(1, "garbage").Call(), 207);
    EXPECT_EQ(c.b.Init(TAV_OP_RESET).File(c).Slot(1, pos.substr(0, pos.size() - 3)).Call(), 207);
    EXPECT_EQ(c.b.Init(TAV_OP_RESET_KEY).File(c).Key(c.Key(kById)).Slot(1, pos).Call(), 207)
        << "a position of another key";
}

// The null flags are stored by Add and Put and loaded with the record. They are shown as one digit
// per field, so the third field, the city, gives "00100".
TEST_F(FileRequests, NullMapsTravelWithTheRecord) {
    c.Clear();
    c.SetLong(kId, 1);
    ASSERT_EQ(c.b.Init(TAV_OP_SETNULL).File(c).P1(kCity).Call(), 0);
    ASSERT_EQ(c.Run(TAV_OP_ADD), 0);
    ASSERT_EQ(c.Add(2, "Ann"), 0);
    // The flag is set and taken back before the Put, so this record must be stored without nulls.
    ASSERT_EQ(c.b.Init(TAV_OP_SETNULL).File(c).P1(kCity).Call(), 0);
    ASSERT_EQ(c.b.Init(TAV_OP_SETNONULL).File(c).P1(kCity).Call(), 0);
    ASSERT_EQ(c.Run(TAV_OP_PUT), 0);

    c.Clear();
    c.SetLong(kId, 1);
    ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, kById), 0);
    ASSERT_EQ(c.Run(TAV_OP_GETNULLS), 0);
    EXPECT_EQ(c.b.Result(1), "00100");
    c.b.Init(TAV_OP_NULL).File(c).P1(kCity).Call();
    EXPECT_EQ(c.b.d.nResult, 1);
    // The text is shorter than the five fields. The ones it leaves out become not null, so the
    // city's flag goes and "11000" remains.
    ASSERT_EQ(c.b.Init(TAV_OP_SETNULLS).File(c).Slot(1, "11").Call(), 0);
    c.Run(TAV_OP_GETNULLS);
    EXPECT_EQ(c.b.Result(1), "11000");

    c.SetLong(kId, 2);
    c.RunKey(TAV_OP_GET_KEY, kById);
    c.Run(TAV_OP_GETNULLS);
    // Reading the other record replaces the flags set by hand above.
    EXPECT_EQ(c.b.Result(1), "00000");

    EXPECT_EQ(c.b.Init(TAV_OP_NULL).File(c).P1(99).Call(), 303);
    // Only the digits 0 and 1 are accepted in the text.
    EXPECT_EQ(c.b.Init(TAV_OP_SETNULLS).File(c).Slot(1, "0x").Call(), 604);
}

TEST_F(FileRequests, SavedStatesRestorePositionAndRecord) {
    AddSample();
    c.RunKey(TAV_OP_SET_KEY, kById);
    c.Next();
    c.Next();
    ASSERT_EQ(c.b.Init(TAV_OP_GETSTATE).File(c).P1(0).Call(), 0);
    // The state is known by this number, which must be copied before the next request.
    const int32_t state = c.b.d.nResult;
    EXPECT_GT(state, 0);
    const std::vector<uint8_t> saved = c.record;
    // Changes the order, the direction and the buffer, so that restoring has all three to undo.
    c.Walk(TAV_OP_PREVIOUS, kByName);
    c.Clear();

    // The record comes back into the buffer together with the position, and Next goes on in id
    // order from 2 to 3.
    ASSERT_EQ(c.b.Init(TAV_OP_RESTORESTATE).File(c).P1(state).P2(1).Call(), 0);
    EXPECT_EQ(c.b.d.nResultKind, TAV_KIND_RECORD);
    EXPECT_EQ(c.record, saved);
    ASSERT_EQ(c.Next(), 0);
    EXPECT_EQ(c.GetLong(kId), 3) << "order and position came back";
    ASSERT_EQ(c.b.Init(TAV_OP_FREESTATE).File(c).P1(state).Call(), 0);
    // A freed number is no longer known, neither to a second free nor to a restore.
    EXPECT_EQ(c.b.Init(TAV_OP_FREESTATE).File(c).P1(state).Call(), 603);
    EXPECT_EQ(c.b.Init(TAV_OP_RESTORESTATE).File(c).P1(state).Call(), 603);
}

TEST_F(FileRequests, MemosAndBlobsAreStoredWithTheRecord) {
    c.Clear();
    c.SetLong(kId, 1);
    c.SetMemo(kNotes, "first note");
    // The length is given because the first byte is zero and would end the text at once: three
    // bytes and "jpeg" make 7.
    const std::string photo = std::string("\x00\x01\x02jpeg", 7);
    // A whole-contents write: the end index equals slot 2's capacity word.
    c.b.Init(TAV_OP_BLOB_WRITE).File(c).P1(kPhoto).Slot(1, photo);
    c.b.d.aSlot[1].nLen = c.b.d.aSlot[1].nCap;
    ASSERT_EQ(c.b.Call(), 0);
    ASSERT_EQ(c.Run(TAV_OP_ADD), 0);

    c.Clear();
    c.SetLong(kId, 2);
    c.SetMemo(kNotes, "second");
    c.b.Init(TAV_OP_BLOB_WRITE).File(c).P1(kPhoto).Slot(1, "xy");
    c.b.d.aSlot[1].nLen = c.b.d.aSlot[1].nCap;
    c.b.Call();
    // A slice write replaces [1, 2): "xy" becomes "xABy".
    c.b.Init(TAV_OP_BLOB_WRITE).File(c).P1(kPhoto).P2(1).Slot(1, "AB");
    // Start 1 and end 1 enclose nothing, so "AB" goes in between the two bytes and the blob grows
    // to four.
    c.b.d.aSlot[1].nLen = 1;
    ASSERT_EQ(c.b.Call(), 0);
    ASSERT_EQ(c.Run(TAV_OP_ADD), 0);

    c.Clear();
    c.SetMemo(kNotes, "");
    c.SetLong(kId, 1);
    ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, kById), 0);
    EXPECT_EQ(c.MemoText(kNotes), "first note          ") << "a memo comes back blank padded";
    ASSERT_EQ(c.b.Init(TAV_OP_BLOB_SIZE).File(c).P1(kPhoto).Call(), 0);
    EXPECT_EQ(c.b.d.nResult, 7);

    std::vector<char> out(16, '?');
    c.b.Init(TAV_OP_BLOB_READ).File(c).P1(kPhoto).P2(2);
    // For a read, slot 1 brings the buffer and its size, P2 the first byte and slot 2's nLen the
    // end, which is not included: 2 to 5 gives three bytes. The number of bytes read comes back in
    // slot 1's nLen.
    c.b.d.aSlot[0].pBuf = out.data();
    c.b.d.aSlot[0].nLen = 16;
    c.b.d.aSlot[1].nLen = 5;
    ASSERT_EQ(c.b.Call(), 0);
    EXPECT_EQ(c.b.d.aSlot[0].nLen, 3) << "bytes 2, 3 and 4";
    EXPECT_EQ(std::string(out.data(), 3), "\x02jp");

    c.SetLong(kId, 2);
    c.RunKey(TAV_OP_GET_KEY, kById);
    c.b.Init(TAV_OP_BLOB_READ).File(c).P1(kPhoto);
    c.b.d.aSlot[0].pBuf = out.data();
    c.b.d.aSlot[0].nLen = 16;
    // An end beyond the blob is cut to what is there: 100 is asked for and four bytes arrive.
    c.b.d.aSlot[1].nLen = 100;
    ASSERT_EQ(c.b.Call(), 0);
    EXPECT_EQ(std::string(out.data(), static_cast<size_t>(c.b.d.aSlot[0].nLen)), "xABy");
    EXPECT_EQ(c.b.Init(TAV_OP_BLOB_SIZE).File(c).P1(kNotes).Call(), 604) << "a MEMO is no blob";

    // NoMemo: the next read leaves the memo buffer alone, and a Put keeps the stored memo.
    c.SetMemo(kNotes, "untouched");
    c.Run(TAV_OP_NOMEMO);
    c.SetLong(kId, 1);
    ASSERT_EQ(c.RunKey(TAV_OP_GET_KEY, kById), 0);
    EXPECT_EQ(c.MemoText(kNotes).substr(0, 9), "untouched");
    ASSERT_EQ(c.Run(TAV_OP_PUT), 0);
    // NoMemo held for one read only. This one loads the memo again, which shows that the Put did
    // not store "untouched".
    c.RunKey(TAV_OP_GET_KEY, kById);
    EXPECT_EQ(c.MemoText(kNotes).substr(0, 10), "first note");
}

TEST_F(FileRequests, ClearRecordBlanksStringsAndZeroesNumbers) {
    c.SetLong(kId, 7);
    c.SetText(kName, "x");
    c.SetText(kAmount, "1.5");
    ASSERT_EQ(c.Run(TAV_OP_CLEAR_RECORD), 0);
    EXPECT_EQ(c.b.d.nResultKind, TAV_KIND_RECORD);
    EXPECT_EQ(c.GetLong(kId), 0);
    // The name's 20 bytes follow the four of the id. They are compared raw because GetText drops
    // trailing blanks.
    EXPECT_EQ(std::string(c.record.begin() + 4, c.record.begin() + 24), std::string(20, ' '));
    EXPECT_EQ(c.GetText(kAmount), "0.00");
    c.Close();
    c.SetLong(kId, 7);
    ASSERT_EQ(c.Run(TAV_OP_CLEAR_RECORD), 0) << "a closed file's record clears too";
    EXPECT_EQ(c.GetLong(kId), 0);
}

TEST_F(FileRequests, DynamicIndexFromBuildComponents) {
    AddSample();
    EXPECT_EQ(c.RunKey(TAV_OP_SET_KEY, kDynamic), 206)
        << "a dynamic index has no order until it is built";
    // The text lists the components with their direction, city ascending and id descending, and
    // ignores case in names. Dave's blank city is kept and sorts first; the two records from Aarau
    // come as 5, 1.
    ASSERT_EQ(c.b.Init(TAV_OP_BUILD_KEY_COMPONENTS)
                  .File(c)
                  .Key(c.Key(kDynamic))
                  .Slot(1, "+CUS:CITY,-cus:id")
                  .Call(),
              0)
        << c.b.Text(3);
    EXPECT_EQ(c.Walk(TAV_OP_NEXT, kDynamic), (std::vector<int32_t>{4, 5, 1, 3, 2}));
    // A second build replaces the components of the first. The filter keeps the amounts 30.50,
    // 10.25 and 20, and capitals sort before small letters: ALICE, Carol, alice.
    ASSERT_EQ(c.b.Init(TAV_OP_BUILD_KEY_COMPONENTS_FILTER)
                  .File(c)
                  .Key(c.Key(kDynamic))
                  .Slot(1, "+CUS:NAME")
                  .Slot(2, "CUS:AMOUNT > 6")
                  .Call(),
              0)
        << c.b.Text(3);
    EXPECT_EQ(c.Walk(TAV_OP_NEXT, kDynamic), (std::vector<int32_t>{2, 3, 1}))
        << "an INDEX is case-sensitive";
    c.RunKey(TAV_OP_RECORDS_KEY, kDynamic);
    EXPECT_EQ(c.b.d.nResult, 3);
    // An unknown field name is refused as a bad field, while a declared key is refused as a bad
    // key.
    EXPECT_EQ(c.b.Init(TAV_OP_BUILD_KEY_COMPONENTS)
                  .File(c)
                  .Key(c.Key(kDynamic))
                  .Slot(1, "CUS:NOPE")
                  .Call(),
              303);
    EXPECT_EQ(
        c.b.Init(TAV_OP_BUILD_KEY_COMPONENTS).File(c).Key(c.Key(kById)).Slot(1, "CUS:NAME").Call(),
        206)
        << "a declared key keeps its components";
}

TEST_F(FileRequests, EmptyNeedsTheFileToItselfAndSendAnswersText) {
    AddSample();
    EXPECT_EQ(c.Run(TAV_OP_EMPTY), 103) << "opened deny-none";
    c.Close();
    // The same request that failed before passes once the file is opened in this mode.
    ASSERT_EQ(c.Open(0x12), 0);
    ASSERT_EQ(c.Run(TAV_OP_EMPTY), 0);
    EXPECT_EQ(c.Records(), 0);
    ASSERT_EQ(c.b.Init(TAV_OP_SEND).File(c).Slot(1, "BUSYTIMEOUT=250").Call(), 0);
    EXPECT_EQ(c.b.Result(2), "250");
    // Send takes known settings only; an SQL command is not one of them.
    EXPECT_EQ(c.b.Init(TAV_OP_SEND).File(c).Slot(1, "DROP TABLE X").Call(), 404);
}

TEST_F(FileRequests, ReadOnlyOpenRefusesWrites) {
    c.Close();
    ASSERT_EQ(c.Open(0x40), 0);
    // The refused write has the same code, 103, as the refused Empty.
    EXPECT_EQ(c.Add(1, "x"), 103);
}

}  // namespace

namespace {

// The library sends NAME, OWNER and driver string as property sets ahead of
// every request while the file is closed; they serve that one request.
TEST(FileTexts, PropertySetsAheadOfARequestNameTheTable) {
    // No table is ever created under the declared name, so a request that reaches one must have
    // used the name that was sent.
    Customers f{"DECLARED_NAME"};
    const std::string name = UniqueName("SENT_NAME");
    // Sends the name and then the request. The two belong together each time, because the name
    // holds for one request only. The code returned is that of the second.
    auto ahead = [&](int32_t op) {
        f.b.Init(TAV_OP_SET_FILE_PROPERTY)
            .File(f)
            .Slot(1, std::to_string(TAV_PROP_NAME))
            .Slot(2, name)
            .Call();
        return f.b.Init(op).File(f).P1(0x42).Call();
    };
    ASSERT_EQ(ahead(TAV_OP_CREATE), 0);
    ASSERT_EQ(ahead(TAV_OP_OPEN), 0);
    ASSERT_EQ(f.Run(TAV_OP_NAME), 0);
    EXPECT_EQ(f.b.Result(2), name);
    ASSERT_EQ(
        f.b.Init(TAV_OP_GET_FILE_PROPERTY).File(f).Slot(1, std::to_string(TAV_PROP_NAME)).Call(),
        0);
    EXPECT_EQ(f.b.Result(2), name);
    f.Close();
    EXPECT_EQ(f.Open(), 101) << "without the texts the declared name is used, and it has no table";
}

TEST(FileTexts, FileKeyAndBlobPropertiesAnswerText) {
    Customers f{UniqueName("PROPS")};
    // Asks for one property and returns its text, with the property number in slot 1 and the
    // field, memo or component index in P1. A blob property takes its index in P2 and 0 in P1.
    auto prop = [&](int32_t op, int32_t number, int32_t index = 0, TavKey* key = nullptr) {
        f.b.Init(op).File(f).Key(key).Slot(1, std::to_string(number)).P1(index);
        if (op == TAV_OP_GET_BLOB_PROPERTY) {
            f.b.P1(0).P2(index);
        }
        EXPECT_EQ(f.b.Call(), 0) << number << ": " << f.b.Text(3);
        return f.b.Result(2);
    };
    EXPECT_EQ(prop(TAV_OP_GET_FILE_PROPERTY, TAV_PROP_FIELD_LABEL, kName), "CUS:NAME")
        << "a closed file answers too";
    ASSERT_EQ(f.Create(), 0);
    ASSERT_EQ(f.Open(), 0);
    ASSERT_EQ(f.Add(1, "x"), 0);
    EXPECT_EQ(prop(TAV_OP_GET_FILE_PROPERTY, 29480), "MEMORY");
    EXPECT_EQ(prop(TAV_OP_GET_FILE_PROPERTY, 29481), "1");
    EXPECT_EQ(prop(TAV_OP_GET_FILE_PROPERTY, 29482), "5");
    EXPECT_EQ(prop(TAV_OP_GET_FILE_PROPERTY, 29483, kAmount), "DECIMAL");
    EXPECT_EQ(prop(TAV_OP_GET_FILE_PROPERTY, 29484, kName), "20");
    EXPECT_EQ(prop(TAV_OP_GET_FILE_PROPERTY, 29487), "5");
    EXPECT_EQ(prop(TAV_OP_GET_FILE_PROPERTY, 29488), "2");
    // The memo index may be given with either sign: 2 and -2 name the same one.
    EXPECT_EQ(prop(TAV_OP_GET_FILE_PROPERTY, TAV_PROP_MEMO_OBJECT, 2), "PHOTO:2");
    EXPECT_EQ(prop(TAV_OP_GET_FILE_PROPERTY, TAV_PROP_MEMO_OBJECT, -2), "PHOTO:2");
    EXPECT_EQ(
        prop(TAV_OP_GET_FILE_PROPERTY, TAV_PROP_MEMO_OBJECT, std::numeric_limits<int32_t>::min()),
        "")
        << "the smallest index has no positive twin and names no memo";
    EXPECT_EQ(prop(TAV_OP_GET_FILE_PROPERTY, 12345), "") << "unknown numbers answer an empty text";
    EXPECT_EQ(prop(TAV_OP_GET_KEY_PROPERTY, TAV_PROP_KEY_LABEL, 0, f.Key(kByName)), "CUS:BYNAME");
    EXPECT_EQ(prop(TAV_OP_GET_KEY_PROPERTY, TAV_PROP_KEY_COMPONENTS, 0, f.Key(kByName)), "1");
    EXPECT_EQ(prop(TAV_OP_GET_KEY_PROPERTY, TAV_PROP_KEY_DUP, 0, f.Key(kByName)), "1");
    EXPECT_EQ(prop(TAV_OP_GET_KEY_PROPERTY, TAV_PROP_KEY_NOCASE, 0, f.Key(kByName)), "1");
    EXPECT_EQ(prop(TAV_OP_GET_KEY_PROPERTY, TAV_PROP_KEY_PRIMARY, 0, f.Key(kById)), "1");
    EXPECT_EQ(prop(TAV_OP_GET_KEY_PROPERTY, TAV_PROP_KEY_OPT, 0, f.Key(kById)), "0");
    // Components count from 1. This one is field number 1, and the 0 below says that it is not
    // ascending.
    EXPECT_EQ(prop(TAV_OP_GET_KEY_PROPERTY, TAV_PROP_KEY_COMPONENT_FIELD, 1, f.Key(kByIdDesc)),
              "1");
    EXPECT_EQ(prop(TAV_OP_GET_KEY_PROPERTY, TAV_PROP_KEY_COMPONENT_ASCENDING, 1, f.Key(kByIdDesc)),
              "0");
    EXPECT_EQ(prop(TAV_OP_GET_BLOB_PROPERTY, 29492, kPhoto), "0");
    f.Close();
}

TEST(FileTexts, CopyRenameAndRemoveOfAClosedTable) {
    const std::string name = UniqueName("ORIGINAL");
    Customers f{name};
    ASSERT_EQ(f.Create(), 0);
    ASSERT_EQ(f.Open(), 0);
    ASSERT_EQ(f.Add(1, "x"), 0);
    // The table must be closed for a copy; the same request succeeds after Close.
    EXPECT_EQ(f.b.Init(TAV_OP_COPY).File(f).Slot(1, name + "_COPY").Call(), 104)
        << "the file is open";
    f.Close();
    ASSERT_EQ(f.b.Init(TAV_OP_COPY).File(f).Slot(1, name + "_COPY").Call(), 0);
    ASSERT_EQ(f.b.Init(TAV_OP_RENAME).File(f).Slot(1, name + "_MOVED").Call(), 0);
    // The declaration still has the old name, which no longer has a table after the rename.
    EXPECT_EQ(f.Open(), 101);
    Customers copy{name + "_COPY"};
    ASSERT_EQ(copy.Open(), 0);
    // The stored record came along, not just the table's structure.
    EXPECT_EQ(copy.Records(), 1);
    copy.Close();
    ASSERT_EQ(copy.Run(TAV_OP_REMOVE), 0);
    EXPECT_EQ(copy.Open(), 101);
    Customers moved{name + "_MOVED"};
    ASSERT_EQ(moved.Open(), 0);
    EXPECT_EQ(moved.Records(), 1);
    moved.Close();
}

// Copy, Rename and Remove by name act on the file system; none of them
// replaces a file that exists.
TEST(FileCommands, CopyAndRenameByNameNeverReplaceAFile) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / UniqueName("tavoren-commands");
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next request. Binary mode keeps the bytes as given.
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    auto read = [&](const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Without a second path slot 2 is left unset, which is what the remove request needs. Each
    // command has its own block.
    auto command = [&](int32_t op, const char* from, const char* to = "") {
        Block b;
        b.Init(op).Slot(1, (dir / from).string());
        if (*to != '\0') {
            b.Slot(2, (dir / to).string());
        }
        return b.Call();
    };
    write("a", "first");
    write("b", "second");
    // Both names exist: the request is refused, and the contents checked below show that neither
    // file was touched.
    EXPECT_EQ(command(TAV_OP_COPY_FILE, "a", "b"), 102);
    EXPECT_EQ(command(TAV_OP_RENAME_FILE, "a", "b"), 102);
    EXPECT_EQ(read("a"), "first");
    EXPECT_EQ(read("b"), "second");
    EXPECT_EQ(command(TAV_OP_COPY_FILE, "missing", "c"), 101);

    EXPECT_EQ(command(TAV_OP_COPY_FILE, "a", "c"), 0);
    EXPECT_EQ(read("c"), "first");
    EXPECT_EQ(command(TAV_OP_RENAME_FILE, "c", "d"), 0);
    EXPECT_FALSE(fs::exists(dir / "c"));
    EXPECT_EQ(read("d"), "first");
    EXPECT_EQ(command(TAV_OP_RENAME_FILE, "d", "d"), 0) << "a file may keep its name";
    EXPECT_EQ(command(TAV_OP_REMOVE_FILE, "d"), 0);
    EXPECT_FALSE(fs::exists(dir / "d"));
    // The checks above are EXPECTs, which do not end the test, so the directory is removed even
    // when one fails.
    fs::remove_all(dir);
}

}  // namespace
