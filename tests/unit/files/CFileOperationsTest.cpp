#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FilesTestSupport.h"

namespace FilesTest {
namespace {

using Tavoren::ErrData;
using Tavoren::TavString;

enum class KeyArg { None, IdKey, NameKey };
enum class Result { None, Integer, Flag, Slot1Text, Slot2Text, Mode };

// One file statement: how it is called and what its request must carry.
struct Operation {
    const char* call;
    std::function<std::string(ProbeFile&)> run;
    std::int32_t nOp;  // 0: answered without a request
    bool recordStored;
    KeyArg key = KeyArg::None;
    KeyArg key2 = KeyArg::None;
    std::int32_t nParam1 = 0;
    std::int32_t nParam2 = 0;
    std::optional<std::string> slot1 = std::nullopt;
    std::optional<std::string> slot2 = std::nullopt;
    Result result = Result::None;
};

constexpr std::int32_t kAnsweredNumber = 4242;
const std::string kAnsweredText = "ANSWER";

std::string None() { return {}; }
std::string Shown(std::int32_t n) { return std::to_string(n); }
std::string Shown(bool b) { return b ? "true" : "false"; }
std::string Shown(const std::string& s) { return s; }
std::string Shown(const TavString& s) { return s.ToString(); }

template <typename F>
std::function<std::string(ProbeFile&)> Returning(F f) {
    return [f](ProbeFile& file) { return Shown(f(file)); };
}
template <typename F>
std::function<std::string(ProbeFile&)> Void(F f) {
    return [f](ProbeFile& file) {
        f(file);
        return None();
    };
}

const TavString kPosition("POS1");

const std::vector<Operation>& Operations() {
    using P = ProbeFile;
    static const std::vector<Operation> ops = {
        {"Add()", Void([](P& f) { f.Add(); }), TAV_OP_ADD, true},
        {"Add(Length)", Void([](P& f) { f.Add(12); }), TAV_OP_ADD_LENGTH, true, KeyArg::None, KeyArg::None, 12},
        {"Append()", Void([](P& f) { f.Append(); }), TAV_OP_APPEND, true},
        {"Append(Length)", Void([](P& f) { f.Append(13); }), TAV_OP_APPEND_LENGTH, true, KeyArg::None, KeyArg::None, 13},
        {"Bind()", Void([](P& f) { f.Bind(); }), TAV_OP_BIND_FILE, false},
        {"Bof()", Returning([](P& f) { return f.Bof(); }), TAV_OP_BOF, false, KeyArg::None, KeyArg::None, 0, 0,
         std::nullopt, std::nullopt, Result::Integer},
        {"Buffer(10, 5, 6, 7)", Void([](P& f) { f.Buffer(10, 5, 6, 7); }), TAV_OP_BUFFER, false, KeyArg::None,
         KeyArg::None, 10, 6},
        {"Build()", Void([](P& f) { f.Build(); }), TAV_OP_BUILD, false},
        {"Build(key)", Void([](P& f) { f.Build(&f.IdKey); }), TAV_OP_BUILD_KEY, false, KeyArg::IdKey},
        {"Build(key, components)", Void([](P& f) { f.Build(&f.NameKey, "+CUS:NAME"); }),
         TAV_OP_BUILD_KEY_COMPONENTS, false, KeyArg::NameKey, KeyArg::None, 0, 0, "+CUS:NAME"},
        {"Build(key, components, filter)", Void([](P& f) { f.Build(&f.NameKey, "+CUS:NAME", "CUS:ID > 3"); }),
         TAV_OP_BUILD_KEY_COMPONENTS_FILTER, false, KeyArg::NameKey, KeyArg::None, 0, 0, "+CUS:NAME",
         "CUS:ID > 3"},
        {"Bytes()", Returning([](P& f) { return f.Bytes(); }), TAV_OP_BYTES, false, KeyArg::None, KeyArg::None, 0,
         0, std::nullopt, std::nullopt, Result::Integer},
        {"Clear()", Void([](P& f) { f.Clear(); }), TAV_OP_CLEAR, false},
        // Stored by ClearRec itself before the block is built.
        {"ClearRec()", Void([](P& f) { f.ClearRec(); }), TAV_OP_CLEAR_RECORD, true},
        {"Close()", Void([](P& f) { f.Close(); }), TAV_OP_CLOSE, false},
        {"Copy(name)", Void([](P& f) { f.Copy("copy.dat"); }), TAV_OP_COPY, false, KeyArg::None, KeyArg::None, 0,
         0, "copy.dat"},
        {"Create()", Void([](P& f) { f.Create(); }), TAV_OP_CREATE, false},
        {"Delete()", Void([](P& f) { f.Delete(); }), TAV_OP_DELETE, false},
        {"Duplicate()", Returning([](P& f) { return f.Duplicate(); }), TAV_OP_DUPLICATE, true, KeyArg::None,
         KeyArg::None, 0, 0, std::nullopt, std::nullopt, Result::Integer},
        {"Duplicate(key)", Returning([](P& f) { return f.Duplicate(&f.IdKey); }), TAV_OP_DUPLICATE_KEY, true,
         KeyArg::IdKey, KeyArg::None, 0, 0, std::nullopt, std::nullopt, Result::Integer},
        {"Empty()", Void([](P& f) { f.Empty(); }), TAV_OP_EMPTY, false},
        {"Eof()", Returning([](P& f) { return f.Eof(); }), TAV_OP_EOF, false, KeyArg::None, KeyArg::None, 0, 0,
         std::nullopt, std::nullopt, Result::Integer},
        {"Flush()", Void([](P& f) { f.Flush(); }), TAV_OP_FLUSH, false},
        {"FreeState(7)", Void([](P& f) { f.FreeState(7); }), TAV_OP_FREESTATE, false, KeyArg::None, KeyArg::None,
         7},
        {"Get(key)", Void([](P& f) { f.Get(&f.IdKey); }), TAV_OP_GET_KEY, true, KeyArg::IdKey},
        {"Get(ptr)", Void([](P& f) { f.Get(21); }), TAV_OP_GET_POINTER, true, KeyArg::None, KeyArg::None, 21},
        {"Get(key, 5)", Void([](P& f) { f.Get(&f.NameKey, 5); }), TAV_OP_GET_KEY_POINTER, true, KeyArg::NameKey,
         KeyArg::None, 5},
        {"Get(ptr, len)", Void([](P& f) { f.Get(22, 30); }), TAV_OP_GET_POINTER_LENGTH, true, KeyArg::None,
         KeyArg::None, 22, 30},
        {"GetNulls()", Returning([](P& f) { return f.GetNulls(); }), TAV_OP_GETNULLS, false, KeyArg::None,
         KeyArg::None, 0, 0, std::nullopt, std::nullopt, Result::Slot1Text},
        {"GetState(true)", Returning([](P& f) { return f.GetState(true); }), TAV_OP_GETSTATE, false, KeyArg::None,
         KeyArg::None, 1, 0, std::nullopt, std::nullopt, Result::Integer},
        {"GetState(false)", Returning([](P& f) { return f.GetState(false); }), TAV_OP_GETSTATE, false,
         KeyArg::None, KeyArg::None, 0, 0, std::nullopt, std::nullopt, Result::Integer},
        {"Hold()", Void([](P& f) { f.Hold(); }), TAV_OP_HOLD, false},
        {"Hold(seconds)", Void([](P& f) { f.Hold(8); }), TAV_OP_HOLD_SECONDS, false, KeyArg::None, KeyArg::None, 8},
        {"Lock(seconds)", Void([](P& f) { f.Lock(9); }), TAV_OP_LOCK, false, KeyArg::None, KeyArg::None, 9},
        {"Name()", Returning([](P& f) { return f.Name(); }), TAV_OP_NAME, false, KeyArg::None, KeyArg::None, 0, 0,
         std::nullopt, std::nullopt, Result::Slot2Text},
        {"Next()", Void([](P& f) { f.Next(); }), TAV_OP_NEXT, true},
        {"NoMemo()", Void([](P& f) { f.NoMemo(); }), TAV_OP_NOMEMO, false},
        {"Null(3)", Returning([](P& f) { return f.Null(3); }), TAV_OP_NULL, false, KeyArg::None, KeyArg::None, 3, 0,
         std::nullopt, std::nullopt, Result::Flag},
        {"SetNull(4)", Void([](P& f) { f.SetNull(4); }), TAV_OP_SETNULL, false, KeyArg::None, KeyArg::None, 4},
        {"SetNoNull(5)", Void([](P& f) { f.SetNoNull(5); }), TAV_OP_SETNONULL, false, KeyArg::None, KeyArg::None,
         5},
        {"Open(0x22)", Void([](P& f) { f.Open(0x22); }), TAV_OP_OPEN, false, KeyArg::None, KeyArg::None, 0x22},
        {"Share(0x42)", Void([](P& f) { f.Share(0x42); }), TAV_OP_SHARE, false, KeyArg::None, KeyArg::None, 0x42},
        {"Pack()", Void([](P& f) { f.Pack(); }), TAV_OP_PACK, false},
        {"Pointer()", Returning([](P& f) { return f.Pointer(); }), TAV_OP_POINTER, false, KeyArg::None,
         KeyArg::None, 0, 0, std::nullopt, std::nullopt, Result::Integer},
        {"Pointer(key)", Returning([](P& f) { return f.Pointer(&f.IdKey); }), TAV_OP_POINTER_KEY, true,
         KeyArg::IdKey, KeyArg::None, 0, 0, std::nullopt, std::nullopt, Result::Integer},
        {"Position()", Returning([](P& f) { return f.Position(); }), TAV_OP_POSITION, false, KeyArg::None,
         KeyArg::None, 0, 0, std::nullopt, std::nullopt, Result::Slot1Text},
        {"Position(key)", Returning([](P& f) { return f.Position(&f.NameKey); }), TAV_OP_POSITION_KEY, false,
         KeyArg::NameKey, KeyArg::None, 0, 0, std::nullopt, std::nullopt, Result::Slot1Text},
        {"Previous()", Void([](P& f) { f.Previous(); }), TAV_OP_PREVIOUS, true},
        {"Put()", Void([](P& f) { f.Put(); }), TAV_OP_PUT, true},
        {"Put(ptr)", Void([](P& f) { f.Put(23); }), TAV_OP_PUT_POINTER, true, KeyArg::None, KeyArg::None, 23},
        {"Put(ptr, len)", Void([](P& f) { f.Put(24, 31); }), TAV_OP_PUT_POINTER_LENGTH, true, KeyArg::None,
         KeyArg::None, 24, 31},
        {"Records()", Returning([](P& f) { return f.Records(); }), TAV_OP_RECORDS, false, KeyArg::None,
         KeyArg::None, 0, 0, std::nullopt, std::nullopt, Result::Integer},
        {"Records(key)", Returning([](P& f) { return f.Records(&f.NameKey); }), TAV_OP_RECORDS_KEY, true,
         KeyArg::NameKey, KeyArg::None, 0, 0, std::nullopt, std::nullopt, Result::Integer},
        {"Reget(position)", Void([](P& f) { f.Reget(kPosition); }), TAV_OP_REGET, false, KeyArg::None, KeyArg::None,
         0, 0, "POS1"},
        {"Reget(key, position)", Void([](P& f) { f.Reget(&f.IdKey, kPosition); }), TAV_OP_REGET_KEY, true,
         KeyArg::IdKey, KeyArg::None, 0, 0, "POS1"},
        {"Release()", Void([](P& f) { f.Release(); }), TAV_OP_RELEASE, false},
        {"Remove()", Void([](P& f) { f.Remove(); }), TAV_OP_REMOVE, false},
        {"Rename(name)", Void([](P& f) { f.Rename("renamed.dat"); }), TAV_OP_RENAME, false, KeyArg::None,
         KeyArg::None, 0, 0, "renamed.dat"},
        {"Reset(position)", Void([](P& f) { f.Reset(kPosition); }), TAV_OP_RESET, false, KeyArg::None, KeyArg::None,
         0, 0, "POS1"},
        {"Reset(key, position)", Void([](P& f) { f.Reset(&f.NameKey, kPosition); }), TAV_OP_RESET_KEY, true,
         KeyArg::NameKey, KeyArg::None, 0, 0, "POS1"},
        {"RestoreState(6, true)", Void([](P& f) { f.RestoreState(6, true); }), TAV_OP_RESTORESTATE, false,
         KeyArg::None, KeyArg::None, 6, 1},
        {"RestoreState(6, false)", Void([](P& f) { f.RestoreState(6, false); }), TAV_OP_RESTORESTATE, false,
         KeyArg::None, KeyArg::None, 6, 0},
        {"Send(message)", Returning([](P& f) { return f.Send("BUSYTIMEOUT=5000"); }), TAV_OP_SEND, false,
         KeyArg::None, KeyArg::None, 0, 0, "BUSYTIMEOUT=5000", std::nullopt, Result::Slot2Text},
        {"Set()", Void([](P& f) { f.Set(); }), TAV_OP_SET, true},
        {"Set(key)", Void([](P& f) { f.Set(&f.IdKey); }), TAV_OP_SET_KEY, true, KeyArg::IdKey},
        {"Set(ptr)", Void([](P& f) { f.Set(25); }), TAV_OP_SET_POINTER, true, KeyArg::None, KeyArg::None, 25},
        {"SetKey(key)", Void([](P& f) { f.SetKey(&f.NameKey); }), TAV_OP_SETKEY, true, KeyArg::NameKey},
        {"Set(key, key2)", Void([](P& f) { f.Set(&f.IdKey, &f.NameKey); }), TAV_OP_SET_KEY_KEY, true, KeyArg::IdKey,
         KeyArg::NameKey},
        {"Set(key, ptr)", Void([](P& f) { f.Set(&f.NameKey, 26); }), TAV_OP_SET_KEY_POINTER, true, KeyArg::NameKey,
         KeyArg::None, 26},
        {"Set(key, key2, ptr)", Void([](P& f) { f.Set(&f.NameKey, &f.IdKey, 27); }), TAV_OP_SET_KEY_KEY_POINTER,
         true, KeyArg::NameKey, KeyArg::IdKey, 27},
        {"SetNulls(map)", Void([](P& f) { f.SetNulls("0100"); }), TAV_OP_SETNULLS, false, KeyArg::None, KeyArg::None,
         0, 0, "0100"},
        {"Skip(-3)", Void([](P& f) { f.Skip(-3); }), TAV_OP_SKIP, false, KeyArg::None, KeyArg::None, -3},
        {"Status()", Returning([](P& f) { return f.Status(); }), 0, false, KeyArg::None, KeyArg::None, 0, 0,
         std::nullopt, std::nullopt, Result::Mode},
        {"Stream()", Void([](P& f) { f.Stream(); }), TAV_OP_STREAM, false},
        {"Unlock()", Void([](P& f) { f.Unlock(); }), TAV_OP_UNLOCK, false},
        {"Watch()", Void([](P& f) { f.Watch(); }), TAV_OP_WATCH, false},
    };
    return ops;
}

TavKey* KeyRecord(const ProbeFile& file, KeyArg key) {
    switch (key) {
        case KeyArg::IdKey:
            return file.KeyRecord(0);
        case KeyArg::NameKey:
            return file.KeyRecord(1);
        case KeyArg::None:
            break;
    }
    return nullptr;
}

FakeAnswer AnswerFor(Result result) {
    switch (result) {
        case Result::Integer:
        case Result::Flag:
            return Success(0, kAnsweredNumber);
        case Result::Slot1Text:
            return FakeAnswer::Text(TAV_KIND_TEXT_SLOT1, kAnsweredText);
        case Result::Slot2Text:
            return FakeAnswer::Text(TAV_KIND_TEXT_SLOT2, kAnsweredText);
        case Result::None:
        case Result::Mode:
            break;
    }
    return Success();
}

std::string ExpectedResult(Result result, std::int32_t mode) {
    switch (result) {
        case Result::Integer:
            return Shown(kAnsweredNumber);
        case Result::Flag:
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

constexpr std::int32_t kStoredId = 0x01020304;

// The record's first field as the engine saw it: the program's value when
// the record was stored first, the cleared buffer's zeros otherwise.
std::int32_t IdAtArrival(const FakeRequest& r) {
    std::int32_t id = 0;
    std::memcpy(&id, r.record.data() + TavorenTest::CustomerRecord::kIdOffset, sizeof id);
    return id;
}

class FileOperationsTest : public FileTest {
protected:
    // Runs one operation on a fresh file, open or closed, and checks its
    // request, what came before it, and its result.
    void Walk(const Operation& op, bool open) {
        SCOPED_TRACE(std::string(op.call) + (open ? " on an open file" : " on a closed file"));
        FakeEngine::Reset();
        ProbeFile file;
        if (open) OpenFile(file);
        // An engine entry for the file, so clearing the record is asked of it.
        TavFile* tavFile = file.GetTavFile();
        tavFile->hDrvFile = 1;
        std::memset(Field(tavFile->pRecord), 0, static_cast<std::size_t>(Field(tavFile->nRecLen)));
        file.Record.Id = kStoredId;
        if (op.nOp != 0) FakeEngine::AnswerOp(op.nOp, AnswerFor(op.result));
        Mark();

        const std::int32_t modeBefore = file.Status();
        const std::string result = op.run(file);

        const std::vector<FakeRequest> requests = Since();
        if (op.nOp == 0) {
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(result, ExpectedResult(op.result, modeBefore));
            return;
        }
        // Close sends no texts; a closed file sends its name before anything else.
        const std::size_t textRequests = open || op.nOp == TAV_OP_CLOSE ? 0 : 1;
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
        const FakeRequest& request = requests.back();
        ExpectBlock(request, file, e);
        EXPECT_EQ(IdAtArrival(request), op.recordStored ? kStoredId : 0);
        EXPECT_EQ(result, ExpectedResult(op.result, modeBefore));
    }
};

TEST_F(FileOperationsTest, EveryOperationSendsItsRequestAndReadsItsResult) {
    for (const Operation& op : Operations()) {
        Walk(op, true);
        Walk(op, false);
    }
}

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
    FakeEngine::AnswerOp(TAV_OP_CLOSE, FakeAnswer::Failure(5, 33));
    file.Close();
    EXPECT_EQ(file.Status(), 0);
    Mark();
    file.Next();
    EXPECT_EQ(Since().size(), 2u);
}

TEST_F(FileOperationsTest, ARecordReadRefreshesTheProgramFields) {
    ProbeFile file;
    OpenFile(file);
    file.Record.Id = 5;
    FakeAnswer answer = Success(TAV_KIND_RECORD);
    answer.record = TavorenTest::Bytes{77, 0, 0, 0, 'A', 'n', 'n'};
    FakeEngine::AnswerOp(TAV_OP_GET_KEY_POINTER, answer);

    file.Get(&file.IdKey, 5);

    EXPECT_EQ(IdAtArrival(FakeEngine::LastRequest()), 5);
    EXPECT_EQ(file.Record.Id, 77);
    EXPECT_EQ(file.Record.Name.ToString().substr(0, 3), "Ann");
}

TEST_F(FileOperationsTest, ARecordIsOnlyReadBackAfterSuccess) {
    ProbeFile file;
    OpenFile(file);
    file.Record.Id = 5;
    FakeAnswer answer = FakeAnswer::Failure(5, 33);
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
    ErrData::SetError(99, "stale");
    Mark();
    file.ClearRec();
    EXPECT_TRUE(Since().empty());
    EXPECT_EQ(ErrData::CurrentErrorCode(), 0);
}

TEST_F(FileOperationsTest, AKeyThatDidNotRegisterIsSentAsANullKey) {
    ProbeFile file;
    OpenFile(file);
    Tavoren::CKey stranger(9, file);
    file.Get(&stranger);
    EXPECT_EQ(FakeEngine::LastRequest().pTavKey, nullptr);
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
        {"Position(key)", TAV_OP_POSITION_KEY, [](ProbeFile& f) { return f.Position(&f.IdKey).ToString(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        FakeEngine::Reset();
        ProbeFile file;
        OpenFile(file);
        FakeEngine::AnswerOp(c.nOp, FakeAnswer::Failure(5, 33, "message", "the file", "detail"));
        EXPECT_EQ(c.run(file), "");
        EXPECT_EQ(ErrData::CurrentErrorCode(), 33);
    }
}

}  // namespace
}  // namespace FilesTest
