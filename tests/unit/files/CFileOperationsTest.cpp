/*
 * Runs file statements from a table and checks that each sends the engine the right request and
 * turns the answer into the right result. A row holds the call, the request it must produce and
 * the kind of result; Walk runs it on a fresh file, once open and once closed, and compares the
 * block, the record as it arrived and the returned text. Results of different types become strings
 * first, so that one table fits them all. The tests after the table cover what a row cannot
 * express, such as failed opens, records read back, unregistered keys and text results after a
 * failure.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FilesTestSupport.h"

namespace FilesTest {
namespace {

using Tavoren::ErrData;
using Tavoren::TavString;

// Names a key without pointing at one, because the table is built once while each run has a file
// of its own. KeyRecord turns the name into that file's native key.
enum class KeyArg { None, IdKey, NameKey };
// Selects both the answer the fake engine gives and the text the call must return, so AnswerFor
// and ExpectedResult have to treat a value alike. Mode is for a result the file gives from its own
// state, without any answer.
enum class Result { None, Integer, Flag, Slot1Text, Slot2Text, Mode };

// One file statement: how it is called and what its request must carry.
struct Operation {
    // Used as a label in failure traces; the statement that runs is the one in run, so keep the
    // two in step.
    const char* call;
    // Takes the file as an argument so that one row can run on several files. The result comes
    // back as text, empty for a call that returns nothing.
    std::function<std::string(ProbeFile&)> run;
    std::int32_t nOp;  // 0: answered without a request
    // Whether the program's fields must be in the record buffer when the request arrives. Walk
    // tells by the first field, which is kStoredId if they were stored and 0 if not.
    bool recordStored;
    // Left at None, a key is expected to go out as a null pointer.
    KeyArg key = KeyArg::None;
    KeyArg key2 = KeyArg::None;
    std::int32_t nParam1 = 0;
    std::int32_t nParam2 = 0;
    // Set to the text expected in the slot, and left unset in the rows of statements that send
    // none.
    std::optional<std::string> slot1 = std::nullopt;
    std::optional<std::string> slot2 = std::nullopt;
    Result result = Result::None;
};

// Differs from the numbers the rows pass as parameters, so a result equal to it came from the
// answer and not from an argument. Being nonzero, it also reads as true for a Flag.
constexpr std::int32_t kAnsweredNumber = 4242;
constexpr const char* kAnsweredText = "ANSWER";

// Has to match what ExpectedResult gives for Result::None, the empty string.
std::string None() { return {}; }
// The overload follows the return type of the statement, so the text shows the type as well: the
// answer 4242 prints as "4242" from an integer result but as "true" from a bool.
std::string Shown(std::int32_t n) { return std::to_string(n); }
// A const char* would land here and print "true", because a pointer converts to bool ahead of any
// conversion to a string class. Statements returning such a pointer would need an overload of
// their own.
std::string Shown(bool b) { return b ? "true" : "false"; }
std::string Shown(const std::string& s) { return s; }
std::string Shown(const TavString& s) { return s.ToString(); }

// Wraps a call whose result is checked. The lambda is copied into a std::function that lives in
// the static table, so it must not capture references to anything shorter-lived.
template <typename F>
std::function<std::string(ProbeFile&)> Returning(F f) {
    return [f](ProbeFile& file) { return Shown(f(file)); };
}
// Gives a call without a result the same signature as the others, so that both kinds fit in one
// table.
template <typename F>
std::function<std::string(ProbeFile&)> Void(F f) {
    return [f](ProbeFile& file) {
        f(file);
        return None();
    };
}

// Lives until the program ends, so the table's captureless lambdas can use it at any time, and all
// the rows that take a position send the same "POS1".
const TavString& SavedPosition() {
    static const TavString position("POS1");
    return position;
}

const std::vector<Operation>& Operations() {
    using P = ProbeFile;
    // Designated initializers have to follow the order of the fields in Operation, so reordering
    // those means reordering the rows. Fields left out keep their defaults, which are expectations
    // too: GetState(true) states nParam1 as 1, while GetState(false) leaves it out and so expects
    // 0.
    static const std::vector<Operation> ops = {
        {.call = "Add()",
         .run = Void([](P& f) { f.Add(); }),
         .nOp = TAV_OP_ADD,
         .recordStored = true},
        {.call = "Add(Length)",
         .run = Void([](P& f) { f.Add(12); }),
         .nOp = TAV_OP_ADD_LENGTH,
         .recordStored = true,
         .nParam1 = 12},
        {.call = "Append()",
         .run = Void([](P& f) { f.Append(); }),
         .nOp = TAV_OP_APPEND,
         .recordStored = true},
        {.call = "Append(Length)",
         .run = Void([](P& f) { f.Append(13); }),
         .nOp = TAV_OP_APPEND_LENGTH,
         .recordStored = true,
         .nParam1 = 13},
        {.call = "Bind()",
         .run = Void([](P& f) { f.Bind(); }),
         .nOp = TAV_OP_BIND_FILE,
         .recordStored = false},
        {.call = "Bof()",
         .run = Returning([](P& f) { return f.Bof(); }),
         .nOp = TAV_OP_BOF,
         .recordStored = false,
         .result = Result::Integer},
        {.call = "Buffer(10, 5, 6, 7)",
         .run = Void([](P& f) { f.Buffer(10, 5, 6, 7); }),
         .nOp = TAV_OP_BUFFER,
         .recordStored = false,
         .nParam1 = 10,
         .nParam2 = 6},
        {.call = "Build()",
         .run = Void([](P& f) { f.Build(); }),
         .nOp = TAV_OP_BUILD,
         .recordStored = false},
        {.call = "Build(key)",
         .run = Void([](P& f) { f.Build(&f.IdKey); }),
         .nOp = TAV_OP_BUILD_KEY,
         .recordStored = false,
         .key = KeyArg::IdKey},
        {.call = "Build(key, components)",
         .run = Void([](P& f) { f.Build(&f.NameKey, "+CUS:NAME"); }),
         .nOp = TAV_OP_BUILD_KEY_COMPONENTS,
         .recordStored = false,
         .key = KeyArg::NameKey,
         .slot1 = "+CUS:NAME"},
        {.call = "Build(key, components, filter)",
         .run = Void([](P& f) { f.Build(&f.NameKey, "+CUS:NAME", "CUS:ID > 3"); }),
         .nOp = TAV_OP_BUILD_KEY_COMPONENTS_FILTER,
         .recordStored = false,
         .key = KeyArg::NameKey,
         .slot1 = "+CUS:NAME",
         .slot2 = "CUS:ID > 3"},
        {.call = "Bytes()",
         .run = Returning([](P& f) { return f.Bytes(); }),
         .nOp = TAV_OP_BYTES,
         .recordStored = false,
         .result = Result::Integer},
        {.call = "Clear()",
         .run = Void([](P& f) { f.Clear(); }),
         .nOp = TAV_OP_CLEAR,
         .recordStored = false},
        // Stored by ClearRec itself before the block is built.
        {.call = "ClearRec()",
         .run = Void([](P& f) { f.ClearRec(); }),
         .nOp = TAV_OP_CLEAR_RECORD,
         .recordStored = true},
        {.call = "Close()",
         .run = Void([](P& f) { f.Close(); }),
         .nOp = TAV_OP_CLOSE,
         .recordStored = false},
        {.call = "Copy(name)",
         .run = Void([](P& f) { f.Copy("copy.dat"); }),
         .nOp = TAV_OP_COPY,
         .recordStored = false,
         .slot1 = "copy.dat"},
        {.call = "Create()",
         .run = Void([](P& f) { f.Create(); }),
         .nOp = TAV_OP_CREATE,
         .recordStored = false},
        {.call = "Delete()",
         .run = Void([](P& f) { f.Delete(); }),
         .nOp = TAV_OP_DELETE,
         .recordStored = false},
        {.call = "Duplicate()",
         .run = Returning([](P& f) { return f.Duplicate(); }),
         .nOp = TAV_OP_DUPLICATE,
         .recordStored = true,
         .result = Result::Integer},
        {.call = "Duplicate(key)",
         .run = Returning([](P& f) { return f.Duplicate(&f.IdKey); }),
         .nOp = TAV_OP_DUPLICATE_KEY,
         .recordStored = true,
         .key = KeyArg::IdKey,
         .result = Result::Integer},
        {.call = "Empty()",
         .run = Void([](P& f) { f.Empty(); }),
         .nOp = TAV_OP_EMPTY,
         .recordStored = false},
        {.call = "Eof()",
         .run = Returning([](P& f) { return f.Eof(); }),
         .nOp = TAV_OP_EOF,
         .recordStored = false,
         .result = Result::Integer},
        {.call = "Flush()",
         .run = Void([](P& f) { f.Flush(); }),
         .nOp = TAV_OP_FLUSH,
         .recordStored = false},
        {.call = "FreeState(7)",
         .run = Void([](P& f) { f.FreeState(7); }),
         .nOp = TAV_OP_FREESTATE,
         .recordStored = false,
         .nParam1 = 7},
        {.call = "Get(key)",
         .run = Void([](P& f) { f.Get(&f.IdKey); }),
         .nOp = TAV_OP_GET_KEY,
         .recordStored = true,
         .key = KeyArg::IdKey},
        {.call = "Get(ptr)",
         .run = Void([](P& f) { f.Get(21); }),
         .nOp = TAV_OP_GET_POINTER,
         .recordStored = true,
         .nParam1 = 21},
        {.call = "Get(key, 5)",
         .run = Void([](P& f) { f.Get(&f.NameKey, 5); }),
         .nOp = TAV_OP_GET_KEY_POINTER,
         .recordStored = true,
         .key = KeyArg::NameKey,
         .nParam1 = 5},
        {.call = "Get(ptr, len)",
         .run = Void([](P& f) { f.Get(22, 30); }),
         .nOp = TAV_OP_GET_POINTER_LENGTH,
         .recordStored = true,
         .nParam1 = 22,
         .nParam2 = 30},
        {.call = "GetNulls()",
         .run = Returning([](P& f) { return f.GetNulls(); }),
         .nOp = TAV_OP_GETNULLS,
         .recordStored = false,
         .result = Result::Slot1Text},
        {.call = "GetState(true)",
         .run = Returning([](P& f) { return f.GetState(true); }),
         .nOp = TAV_OP_GETSTATE,
         .recordStored = false,
         .nParam1 = 1,
         .result = Result::Integer},
        {.call = "GetState(false)",
         .run = Returning([](P& f) { return f.GetState(false); }),
         .nOp = TAV_OP_GETSTATE,
         .recordStored = false,
         .result = Result::Integer},
        {.call = "Hold()",
         .run = Void([](P& f) { f.Hold(); }),
         .nOp = TAV_OP_HOLD,
         .recordStored = false},
        {.call = "Hold(seconds)",
         .run = Void([](P& f) { f.Hold(8); }),
         .nOp = TAV_OP_HOLD_SECONDS,
         .recordStored = false,
         .nParam1 = 8},
        {.call = "Lock(seconds)",
         .run = Void([](P& f) { f.Lock(9); }),
         .nOp = TAV_OP_LOCK,
         .recordStored = false,
         .nParam1 = 9},
        {.call = "Name()",
         .run = Returning([](P& f) { return f.Name(); }),
         .nOp = TAV_OP_NAME,
         .recordStored = false,
         .result = Result::Slot2Text},
        {.call = "Next()",
         .run = Void([](P& f) { f.Next(); }),
         .nOp = TAV_OP_NEXT,
         .recordStored = true},
        {.call = "NoMemo()",
         .run = Void([](P& f) { f.NoMemo(); }),
         .nOp = TAV_OP_NOMEMO,
         .recordStored = false},
        {.call = "Null(3)",
         .run = Returning([](P& f) { return f.Null(3); }),
         .nOp = TAV_OP_NULL,
         .recordStored = false,
         .nParam1 = 3,
         .result = Result::Flag},
        {.call = "SetNull(4)",
         .run = Void([](P& f) { f.SetNull(4); }),
         .nOp = TAV_OP_SETNULL,
         .recordStored = false,
         .nParam1 = 4},
        {.call = "SetNoNull(5)",
         .run = Void([](P& f) { f.SetNoNull(5); }),
         .nOp = TAV_OP_SETNONULL,
         .recordStored = false,
         .nParam1 = 5},
        {.call = "Open(0x22)",
         .run = Void([](P& f) { f.Open(0x22); }),
         .nOp = TAV_OP_OPEN,
         .recordStored = false,
         .nParam1 = 0x22},
        {.call = "Share(0x42)",
         .run = Void([](P& f) { f.Share(0x42); }),
         .nOp = TAV_OP_SHARE,
         .recordStored = false,
         .nParam1 = 0x42},
        {.call = "Pack()",
         .run = Void([](P& f) { f.Pack(); }),
         .nOp = TAV_OP_PACK,
         .recordStored = false},
        {.call = "Pointer()",
         .run = Returning([](P& f) { return f.Pointer(); }),
         .nOp = TAV_OP_POINTER,
         .recordStored = false,
         .result = Result::Integer},
        {.call = "Pointer(key)",
         .run = Returning([](P& f) { return f.Pointer(&f.IdKey); }),
         .nOp = TAV_OP_POINTER_KEY,
         .recordStored = true,
         .key = KeyArg::IdKey,
         .result = Result::Integer},
        {.call = "Position()",
         .run = Returning([](P& f) { return f.Position(); }),
         .nOp = TAV_OP_POSITION,
         .recordStored = false,
         .result = Result::Slot1Text},
        {.call = "Position(key)",
         .run = Returning([](P& f) { return f.Position(&f.NameKey); }),
         .nOp = TAV_OP_POSITION_KEY,
         .recordStored = false,
         .key = KeyArg::NameKey,
         .result = Result::Slot1Text},
        {.call = "Previous()",
         .run = Void([](P& f) { f.Previous(); }),
         .nOp = TAV_OP_PREVIOUS,
         .recordStored = true},
        {.call = "Put()",
         .run = Void([](P& f) { f.Put(); }),
         .nOp = TAV_OP_PUT,
         .recordStored = true},
        {.call = "Put(ptr)",
         .run = Void([](P& f) { f.Put(23); }),
         .nOp = TAV_OP_PUT_POINTER,
         .recordStored = true,
         .nParam1 = 23},
        {.call = "Put(ptr, len)",
         .run = Void([](P& f) { f.Put(24, 31); }),
         .nOp = TAV_OP_PUT_POINTER_LENGTH,
         .recordStored = true,
         .nParam1 = 24,
         .nParam2 = 31},
        {.call = "Records()",
         .run = Returning([](P& f) { return f.Records(); }),
         .nOp = TAV_OP_RECORDS,
         .recordStored = false,
         .result = Result::Integer},
        {.call = "Records(key)",
         .run = Returning([](P& f) { return f.Records(&f.NameKey); }),
         .nOp = TAV_OP_RECORDS_KEY,
         .recordStored = true,
         .key = KeyArg::NameKey,
         .result = Result::Integer},
        {.call = "Reget(position)",
         .run = Void([](P& f) { f.Reget(SavedPosition()); }),
         .nOp = TAV_OP_REGET,
         .recordStored = false,
         .slot1 = "POS1"},
        {.call = "Reget(key, position)",
         .run = Void([](P& f) { f.Reget(&f.IdKey, SavedPosition()); }),
         .nOp = TAV_OP_REGET_KEY,
         .recordStored = true,
         .key = KeyArg::IdKey,
         .slot1 = "POS1"},
        {.call = "Release()",
         .run = Void([](P& f) { f.Release(); }),
         .nOp = TAV_OP_RELEASE,
         .recordStored = false},
        {.call = "Remove()",
         .run = Void([](P& f) { f.Remove(); }),
         .nOp = TAV_OP_REMOVE,
         .recordStored = false},
        {.call = "Rename(name)",
         .run = Void([](P& f) { f.Rename("renamed.dat"); }),
         .nOp = TAV_OP_RENAME,
         .recordStored = false,
         .slot1 = "renamed.dat"},
        {.call = "Reset(position)",
         .run = Void([](P& f) { f.Reset(SavedPosition()); }),
         .nOp = TAV_OP_RESET,
         .recordStored = false,
         .slot1 = "POS1"},
        {.call = "Reset(key, position)",
         .run = Void([](P& f) { f.Reset(&f.NameKey, SavedPosition()); }),
         .nOp = TAV_OP_RESET_KEY,
         .recordStored = true,
         .key = KeyArg::NameKey,
         .slot1 = "POS1"},
        {.call = "RestoreState(6, true)",
         .run = Void([](P& f) { f.RestoreState(6, true); }),
         .nOp = TAV_OP_RESTORESTATE,
         .recordStored = false,
         .nParam1 = 6,
         .nParam2 = 1},
        {.call = "RestoreState(6, false)",
         .run = Void([](P& f) { f.RestoreState(6, false); }),
         .nOp = TAV_OP_RESTORESTATE,
         .recordStored = false,
         .nParam1 = 6},
        {.call = "Send(message)",
         .run = Returning([](P& f) { return f.Send("BUSYTIMEOUT=5000"); }),
         .nOp = TAV_OP_SEND,
         .recordStored = false,
         .slot1 = "BUSYTIMEOUT=5000",
         .result = Result::Slot2Text},
        {.call = "Set()",
         .run = Void([](P& f) { f.Set(); }),
         .nOp = TAV_OP_SET,
         .recordStored = true},
        {.call = "Set(key)",
         .run = Void([](P& f) { f.Set(&f.IdKey); }),
         .nOp = TAV_OP_SET_KEY,
         .recordStored = true,
         .key = KeyArg::IdKey},
        {.call = "Set(ptr)",
         .run = Void([](P& f) { f.Set(25); }),
         .nOp = TAV_OP_SET_POINTER,
         .recordStored = true,
         .nParam1 = 25},
        {.call = "SetKey(key)",
         .run = Void([](P& f) { f.SetKey(&f.NameKey); }),
         .nOp = TAV_OP_SETKEY,
         .recordStored = true,
         .key = KeyArg::NameKey},
        {.call = "Set(key, key2)",
         .run = Void([](P& f) { f.Set(&f.IdKey, &f.NameKey); }),
         .nOp = TAV_OP_SET_KEY_KEY,
         .recordStored = true,
         .key = KeyArg::IdKey,
         .key2 = KeyArg::NameKey},
        {.call = "Set(key, ptr)",
         .run = Void([](P& f) { f.Set(&f.NameKey, 26); }),
         .nOp = TAV_OP_SET_KEY_POINTER,
         .recordStored = true,
         .key = KeyArg::NameKey,
         .nParam1 = 26},
        {.call = "Set(key, key2, ptr)",
         .run = Void([](P& f) { f.Set(&f.NameKey, &f.IdKey, 27); }),
         .nOp = TAV_OP_SET_KEY_KEY_POINTER,
         .recordStored = true,
         .key = KeyArg::NameKey,
         .key2 = KeyArg::IdKey,
         .nParam1 = 27},
        {.call = "SetNulls(map)",
         .run = Void([](P& f) { f.SetNulls("0100"); }),
         .nOp = TAV_OP_SETNULLS,
         .recordStored = false,
         .slot1 = "0100"},
        {.call = "Skip(-3)",
         .run = Void([](P& f) { f.Skip(-3); }),
         .nOp = TAV_OP_SKIP,
         .recordStored = false,
         .nParam1 = -3},
        {.call = "Status()",
         .run = Returning([](P& f) { return f.Status(); }),
         .nOp = 0,
         .recordStored = false,
         .result = Result::Mode},
        {.call = "Stream()",
         .run = Void([](P& f) { f.Stream(); }),
         .nOp = TAV_OP_STREAM,
         .recordStored = false},
        {.call = "Unlock()",
         .run = Void([](P& f) { f.Unlock(); }),
         .nOp = TAV_OP_UNLOCK,
         .recordStored = false},
        {.call = "Watch()",
         .run = Void([](P& f) { f.Watch(); }),
         .nOp = TAV_OP_WATCH,
         .recordStored = false},
    };
    // Built on the first call and shared from then on. The rows hold nothing that belongs to a
    // run, which is what lets Walk use each of them twice.
    return ops;
}

// Returns the address inside the given file, so a request carrying the key of some other file
// would not match.
TavKey* KeyRecord(const ProbeFile& file, KeyArg key) {
    switch (key) {
        case KeyArg::IdKey:
            return file.KeyRecord(0);
        case KeyArg::NameKey:
            return file.KeyRecord(1);
        // With no default label, a compiler that checks switches over enums can report an
        // enumerator added later and left out here.
        case KeyArg::None:
            break;
    }
    return nullptr;
}

FakeAnswer AnswerFor(Result result) {
    switch (result) {
        case Result::Integer:
        case Result::Flag:
            // Flag gets the same number as Integer; turning a nonzero answer into true is the
            // statement's part and thus under test.
            return Success(0, kAnsweredNumber);
        case Result::Slot1Text:
            // The text is put in the slot named by the row, so a statement that reads the other
            // slot does not return it.
            return FakeAnswer::Text(TAV_KIND_TEXT_SLOT1, kAnsweredText);
        case Result::Slot2Text:
            return FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, kAnsweredText);
        case Result::None:
        // A void statement needs no more than success, and Mode has no request to answer.
        case Result::Mode:
            break;
    }
    return Success();
}

// The mode comes from the caller because it depends on the file of the run; the other results
// follow from the fixed answers.
std::string ExpectedResult(Result result, std::int32_t mode) {
    switch (result) {
        case Result::Integer:
            return Shown(kAnsweredNumber);
        case Result::Flag:
            // The answered 4242 has to come out as a bool, not as the number.
            return Shown(true);
        case Result::Slot1Text:
        case Result::Slot2Text:
            return kAnsweredText;
        case Result::Mode:
            return Shown(mode);
        case Result::None:
            break;
    }
    return {};
}

// Its four bytes are all different and none is zero, so a buffer left cleared, stored in part or
// shifted cannot pass for it.
constexpr std::int32_t kStoredId = 0x01020304;

// The record's first field as the engine saw it: the program's value when
// the record was stored first, the cleared buffer's zeros otherwise.
std::int32_t IdAtArrival(const FakeRequest& r) {
    std::int32_t id = 0;
    // Copied with memcpy because a position in a byte buffer need not be aligned for a 32-bit
    // integer.
    std::memcpy(&id, r.record.data() + TavorenTest::CustomerRecord::kIdOffset, sizeof id);
    return id;
}

class FileOperationsTest : public FileTest {
protected:
    // Runs one operation on a fresh file, open or closed, and checks its
    // request, what came before it, and its result.
    void Walk(const Operation& op, bool open) {
        SCOPED_TRACE(std::string(op.call) + (open ? " on an open file" : " on a closed file"));
        // Removes the answers and requests of the previous run, so that rows do not depend on
        // their order.
        FakeEngine::Reset();
        ProbeFile file;
        if (open) OpenFile(file);
        // An engine entry for the file, so clearing the record is asked of it.
        TavFile* tavFile = file.GetTavFile();
        tavFile->hDrvFile = 1;
        // Zeroed after the open and before the field is set, so a nonzero id in the request can
        // come only from a store made by the statement itself.
        std::memset(Field(tavFile->pRecord), 0, static_cast<std::size_t>(Field(tavFile->nRecLen)));
        file.Record.Id = kStoredId;
        // Tied to the operation and not queued for the next request, because a closed file sends
        // its name first and that request would use the answer up.
        if (op.nOp != 0) FakeEngine::AnswerOp(op.nOp, AnswerFor(op.result));
        // Placed after the open, so that Since holds only what the statement causes.
        Mark();

        // Read before the statement runs, as the value that Status must return.
        const std::int32_t modeBefore = file.Status();
        const std::string result = op.run(file);

        const std::vector<FakeRequest> requests = Since();
        // Has to return here, since with no requests the call to back() further down would be
        // undefined.
        if (op.nOp == 0) {
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(result, ExpectedResult(op.result, modeBefore));
            return;
        }
        // Close sends no texts; a closed file sends its name before anything else.
        const std::size_t textRequests = open || op.nOp == TAV_OP_CLOSE ? 0 : 1;
        // A wrong count leaves this call of Walk, not the test, so the remaining rows still run.
        ASSERT_EQ(requests.size(), textRequests + 1);
        if (textRequests == 1) ExpectBlock(requests[0], file, NameTextBlock());

        ExpectedBlock e;
        e.nOp = op.nOp;
        e.pTavKey = KeyRecord(file, op.key);
        e.pTavKey2 = KeyRecord(file, op.key2);
        e.nParam1 = op.nParam1;
        e.nParam2 = op.nParam2;
        e.slots[0] = op.slot1;
        e.slots[1] = op.slot2;
        // The statement's own request is the last one, since the name goes ahead of it.
        const FakeRequest& request = requests.back();
        ExpectBlock(request, file, e);
        // Checks both directions: a statement that must store has to deliver the program's value,
        // and one that must not has to leave the zeros in place.
        EXPECT_EQ(IdAtArrival(request), op.recordStored ? kStoredId : 0);
        EXPECT_EQ(result, ExpectedResult(op.result, modeBefore));
    }
};

TEST_F(FileOperationsTest, EveryOperationSendsItsRequestAndReadsItsResult) {
    for (const Operation& op : Operations()) {
        // Either run resets the fake engine and builds its own file, so the open run leaves
        // nothing behind for the closed one.
        Walk(op, true);
        Walk(op, false);
    }
}

// Whether texts are sent depends on the mode. The failed open leaves it at 0, so the next
// statement sends NAME once more and then its own request.
TEST_F(FileOperationsTest, FailedOpenKeepsTheModeAndTheTextsGoOutAgain) {
    ProbeFile file;
    FakeEngine::AnswerOp(TAV_OP_OPEN, FakeAnswer::Failure(2, 2, "File not found"));
    file.Open(0x42);
    EXPECT_EQ(file.Status(), 0);
    EXPECT_EQ(ErrData::CurrentErrorCode(), 2);

    Mark();
    file.Next();
    const std::vector<FakeRequest> requests = Since();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].nOp, TAV_OP_SET_FILE_PROPERTY);
    EXPECT_EQ(requests[1].nOp, TAV_OP_NEXT);
}

// Mode 0 is also the mode of a closed file, so even an open that succeeds leaves the file treated
// as closed: Next makes two requests, the name and itself.
TEST_F(FileOperationsTest, OpenInModeZeroLeavesTheFileSendingItsTexts) {
    ProbeFile file;
    file.Open(0);
    Mark();
    file.Next();
    EXPECT_EQ(Since().size(), 2u);
}

TEST_F(FileOperationsTest, CloseMakesTheFileClosedAgain) {
    ProbeFile file;
    OpenFile(file);
    // The close is refused on purpose: the mode must drop to 0 all the same, and the statement
    // after it must send the name again.
    FakeEngine::AnswerOp(TAV_OP_CLOSE, FakeAnswer::Failure(5, 33));
    file.Close();
    EXPECT_EQ(file.Status(), 0);
    Mark();
    file.Next();
    EXPECT_EQ(Since().size(), 2u);
}

// Follows the record both ways through one statement. The program's Id 5 is stored and goes out
// with the request, and after the answer the fields hold what the engine put in the buffer.
TEST_F(FileOperationsTest, ARecordReadRefreshesTheProgramFields) {
    ProbeFile file;
    OpenFile(file);
    file.Record.Id = 5;
    FakeAnswer answer = Success(TAV_KIND_RECORD);
    // The bytes 77, 0, 0, 0 are the Id 77 in little-endian order, with the start of the name right
    // behind them.
    answer.record = TavorenTest::Bytes{77, 0, 0, 0, 'A', 'n', 'n'};
    FakeEngine::AnswerOp(TAV_OP_GET_KEY_POINTER, answer);

    file.Get(&file.IdKey, 5);

    EXPECT_EQ(IdAtArrival(FakeEngine::LastRequest()), 5);
    EXPECT_EQ(file.Record.Id, 77);
    // Compares three characters only, so the rest of the name field does not matter.
    EXPECT_EQ(file.Record.Name.ToString().substr(0, 3), "Ann");
}

TEST_F(FileOperationsTest, ARecordIsOnlyReadBackAfterSuccess) {
    ProbeFile file;
    OpenFile(file);
    file.Record.Id = 5;
    FakeAnswer answer = FakeAnswer::Failure(5, 33);
    // The failing answer still claims to carry a record, so the file has to look at the outcome
    // before the kind. If it went by the kind, Id would turn from 5 into 77.
    answer.kind = TAV_KIND_RECORD;
    answer.record = TavorenTest::Bytes{77, 0, 0, 0};
    FakeEngine::AnswerOp(TAV_OP_NEXT, answer);

    file.Next();

    EXPECT_EQ(file.Record.Id, 5);
    EXPECT_EQ(ErrData::CurrentErrorCode(), 33);
}

TEST_F(FileOperationsTest, ClearingTheRecordOfAFileTheEngineHasNoEntryForAsksNoEngine) {
    ProbeFile file;
    OpenFile(file);
    // A leftover error makes the reset visible: ClearRec has to set the code to 0 by itself, as no
    // request is made that could do so.
    ErrData::SetError(99, "stale");
    Mark();
    // Walk sets hDrvFile to 1 before its statements; here it is left alone, and ClearRec finishes
    // without a request.
    file.ClearRec();
    EXPECT_TRUE(Since().empty());
    EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
}

TEST_F(FileOperationsTest, AKeyThatDidNotRegisterIsSentAsANullKey) {
    ProbeFile file;
    OpenFile(file);
    // The file has no key record 9 to give this object, so the lookup yields null. The statement
    // is still sent, with a null key.
    Tavoren::CKey stranger(9, file);
    file.Get(&stranger);
    EXPECT_EQ(FakeEngine::LastRequest().pTavKey, nullptr);
    // Two nullptr arguments can only pick the overload with two keys, because nullptr does not
    // convert to an integer pointer value.
    file.Set(nullptr, nullptr);
    EXPECT_EQ(FakeEngine::LastRequest().pTavKey, nullptr);
    EXPECT_EQ(FakeEngine::LastRequest().pTavKey2, nullptr);
}

// A failed request leaves the slots as the engine or earlier requests left
// them; no text result may pass that off as an answer.
TEST_F(FileOperationsTest, TextResultsOfAFailedRequestAreEmpty) {
    struct Case {
        const char* call;
        std::int32_t nOp;
        std::function<std::string(ProbeFile&)> run;
    };
    const Case cases[] = {
        {"Name()", TAV_OP_NAME, [](ProbeFile& f) { return f.Name(); }},
        {"Send()", TAV_OP_SEND, [](ProbeFile& f) { return f.Send("X"); }},
        {"GetNulls()", TAV_OP_GETNULLS, [](ProbeFile& f) { return f.GetNulls(); }},
        {"Position()", TAV_OP_POSITION, [](ProbeFile& f) { return f.Position().ToString(); }},
        {"Position(key)", TAV_OP_POSITION_KEY,
         [](ProbeFile& f) { return f.Position(&f.IdKey).ToString(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        FakeEngine::Reset();
        ProbeFile file;
        OpenFile(file);
        // The failure brings texts of its own, so a statement that read a slot without looking at
        // the outcome could return one of them instead of an empty string.
        FakeEngine::AnswerOp(c.nOp, FakeAnswer::Failure(5, 33, "message", "the file", "detail"));
        EXPECT_EQ(c.run(file), "");
        // The second number given to Failure is the code the program sees; the empty text alone
        // would not tell a failure from an empty answer.
        EXPECT_EQ(ErrData::CurrentErrorCode(), 33);
    }
}

}  // namespace
}  // namespace FilesTest
