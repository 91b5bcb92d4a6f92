/*
 * Carries out the requests on files, from opening and creating to record access, positions and
 * state. Handle tries the stages in a fixed order: open and close, then the requests that need a
 * closed file, then clearing a closed file's record, and last everything that needs an OpenFile.
 * FileRegistry decides whether a file is open, and Identity gives its name, owner and driver
 * string from pending or declared texts. Errors leave as EngineError, and key arguments are
 * checked against the file's own key list before use.
 */
#include "engine/files/FileRequests.h"

#include <cstring>

#include "engine/catalog/FieldAccess.h"
#include "engine/core/EngineError.h"
#include "engine/core/Request.h"
#include "engine/core/Text.h"
#include "engine/drivers/DriverRegistry.h"
#include "engine/files/FileRegistry.h"
#include "engine/files/PendingTexts.h"

namespace TavorenDrv {

namespace {

// A null pointer or a length of 0 or less reads as an empty text.
std::string Declared(const char* p, int32_t len) {
    return p == nullptr || len <= 0 ? std::string() : Text::FromC(p, static_cast<size_t>(len));
}

void OpenOrShare(Request& r, TavFile& f) {
    // A second open through the same descriptor is refused before the driver is asked for
    // anything.
    if (FileRegistry::Instance().Find(f) != nullptr) {
        throw EngineError(ErrorCode::FileAlreadyOpen);
    }
    const OpenMode mode = OpenMode::FromWire(r.Param1());
    // The catalog is shared because the driver uses it to open the table and the OpenFile then
    // keeps it.
    auto catalog = std::make_shared<Catalog>(Catalog::FromTavFile(f));
    TableIdentity id = FileRequests::Identity(f);
    IDriver& driver = DriverRegistry::Find(r.DriverName());
    auto table = driver.Open(id, *catalog, mode, (f.nAttr & TAV_FILE_ATTR_CREATE) != 0);
    // Keys declared without components are passed over, as are all keys when the table does not
    // support them.
    for (const KeyDef& k : catalog->Keys()) {
        if (!k.aComps.empty() && table->SupportsKeys()) {
            table->BuildIndex(k);
        }
    }
    auto file = std::make_unique<OpenFile>(driver, std::move(table), std::move(catalog), id.sName,
                                           id.sDriverString, mode);
    file->Observe(f);
    // The file is entered last, so a failed driver open or index build leaves no entry in the
    // registry.
    FileRegistry::Instance().Enter(f, std::move(file));
}

// Requests on a closed file: create, and the ones on the stored table itself.
bool HandleClosed(Request& r, TavFile& f) {
    // A false result means the request is none of the four handled here, and Handle goes on; true
    // means it is done.
    const int32_t op = r.Op();
    if (op != TAV_OP_CREATE && op != TAV_OP_COPY && op != TAV_OP_RENAME && op != TAV_OP_REMOVE) {
        return false;
    }
    // These four work on the stored table itself, so an open file is refused.
    if (FileRegistry::Instance().Find(f) != nullptr) {
        throw EngineError(ErrorCode::FileAlreadyOpen);
    }
    const TableIdentity id = FileRequests::Identity(f);
    IDriver& driver = DriverRegistry::Find(r.DriverName());
    if (op == TAV_OP_CREATE) {
        driver.Create(id, Catalog::FromTavFile(f));
        return true;
    }
    if (op == TAV_OP_REMOVE) {
        driver.Remove(id);
        return true;
    }
    // Copy and rename take the target from slot 1 with the blanks on both sides removed; a blank
    // target is an error before the driver is called.
    const std::string target(Text::Trim(r.Slot(1)));
    if (target.empty()) {
        throw EngineError(ErrorCode::InvalidName, "no new name");
    }
    op == TAV_OP_COPY ? driver.Copy(id, target) : driver.Rename(id, target);
    return true;
}

// Clearing the record of a closed file needs only its layout.
void ClearClosed(Request& r, TavFile& f) {
    Catalog c = Catalog::FromTavFile(f);
    FieldAccess::ClearRecord(c, f.pRecord);
    // Memo buffers are filled with spaces; a missing memo list, a null entry or a memo without a
    // buffer is skipped.
    for (size_t i = 0; i < f.nMemos && f.ppMemos != nullptr; ++i) {
        const TavMemo* m = f.ppMemos[i];
        if (m != nullptr && m->pData != nullptr && m->nLength > 0) {
            std::memset(m->pData, ' ', static_cast<size_t>(m->nLength));
        }
    }
    r.AnswerRecord();
}

void HandleOpen(Request& r, TavFile& f, OpenFile& file) {
    const int32_t op = r.Op();
    // The key is looked up only when a case calls this, because many requests carry no key and the
    // lookup would throw. It never returns null, so the result can be dereferenced.
    auto key = [&]() { return FileRequests::KeyOf(f, file, r.Key()); };
    switch (op) {
        case TAV_OP_ADD:
        case TAV_OP_APPEND:
            // The plain form passes 0 where the length form passes nParam1; Put and ArmHold below
            // follow the same pattern.
            file.Add(f, 0);
            break;
        case TAV_OP_ADD_LENGTH:
        case TAV_OP_APPEND_LENGTH:
            file.Add(f, r.Param1());
            break;
        case TAV_OP_PUT:
            file.Put(f, 0);
            break;
        case TAV_OP_PUT_POINTER:
        case TAV_OP_PUT_POINTER_LENGTH:
            file.Put(f, r.Param1());
            break;
        case TAV_OP_DELETE:
            file.Delete();
            break;
        case TAV_OP_NEXT:
            file.Step(f, Direction::Forward, r);
            break;
        case TAV_OP_PREVIOUS:
            file.Step(f, Direction::Backward, r);
            break;
        case TAV_OP_GET_KEY:
            file.GetByKey(f, *key(), r);
            break;
        case TAV_OP_GET_POINTER:
            file.GetByPointer(f, r.Param1(), 0, r);
            break;
        case TAV_OP_GET_KEY_POINTER:
            // The record is found by pointer alone; the call is made for its check, so a key
            // foreign to the file still fails. TAV_OP_POINTER_KEY does the same.
            key();
            file.GetByPointer(f, r.Param1(), 0, r);
            break;
        case TAV_OP_GET_POINTER_LENGTH:
            file.GetByPointer(f, r.Param1(), r.Param2(), r);
            break;
        case TAV_OP_SET:
            file.SetBefore(nullptr);
            break;
        case TAV_OP_SET_KEY:
        case TAV_OP_SETKEY:
            file.SetBefore(key());
            break;
        case TAV_OP_SET_POINTER:
            file.SetAtPointer(nullptr, r.Param1());
            break;
        case TAV_OP_SET_KEY_KEY:
            // The second key is only checked to be one of the file's keys. The position is set
            // with the first key and the values in the record buffer.
            FileRequests::KeyOf(f, file, r.Key2());
            file.SetAtKey(key(), f.pRecord, 0);
            break;
        case TAV_OP_SET_KEY_POINTER:
            file.SetAtPointer(key(), r.Param1());
            break;
        case TAV_OP_SET_KEY_KEY_POINTER:
            FileRequests::KeyOf(f, file, r.Key2());
            file.SetAtKey(key(), f.pRecord, r.Param1());
            break;
        case TAV_OP_SKIP:
            file.Skip(r.Param1());
            break;
        case TAV_OP_BOF:
            r.AnswerInt(file.AtEnd(Direction::Backward) ? 1 : 0);
            break;
        case TAV_OP_EOF:
            r.AnswerInt(file.AtEnd(Direction::Forward) ? 1 : 0);
            break;
        case TAV_OP_RECORDS:
            r.AnswerInt(static_cast<int32_t>(file.Records(nullptr)));
            break;
        case TAV_OP_RECORDS_KEY:
            r.AnswerInt(static_cast<int32_t>(file.Records(key())));
            break;
        case TAV_OP_POINTER:
            r.AnswerInt(file.Pointer());
            break;
        case TAV_OP_POINTER_KEY:
            key();
            r.AnswerInt(file.Pointer());
            break;
        case TAV_OP_BYTES:
            r.AnswerInt(file.Bytes());
            break;
        case TAV_OP_NAME:
            r.AnswerText(2, file.Name());
            break;
        case TAV_OP_DUPLICATE:
            r.AnswerInt(file.Duplicate(f, nullptr) ? 1 : 0);
            break;
        case TAV_OP_DUPLICATE_KEY:
            r.AnswerInt(file.Duplicate(f, key()) ? 1 : 0);
            break;
        case TAV_OP_POSITION:
            // The position text is answered in slot 1, the same slot from which the reset and
            // reget requests read it. Null in place of a key means the request names none.
            r.AnswerText(1, file.Position(nullptr));
            break;
        case TAV_OP_POSITION_KEY:
            r.AnswerText(1, file.Position(key()));
            break;
        case TAV_OP_RESET:
            file.Reset(r.Slot(1), nullptr);
            break;
        case TAV_OP_RESET_KEY:
            file.Reset(r.Slot(1), key());
            break;
        case TAV_OP_REGET:
            file.Reget(f, r.Slot(1), nullptr, r);
            break;
        case TAV_OP_REGET_KEY:
            file.Reget(f, r.Slot(1), key(), r);
            break;
        case TAV_OP_HOLD:
            file.ArmHold(0);
            break;
        case TAV_OP_HOLD_SECONDS:
            file.ArmHold(r.Param1());
            break;
        case TAV_OP_RELEASE:
            file.Release();
            break;
        case TAV_OP_LOCK:
            file.Lock(r.Param1());
            break;
        case TAV_OP_UNLOCK:
            file.Unlock();
            break;
        case TAV_OP_WATCH:
            file.ArmWatch();
            break;
        case TAV_OP_NOMEMO:
            file.NoMemo();
            break;
        case TAV_OP_STREAM:
            file.Table().BeginBatch();
            break;
        case TAV_OP_FLUSH:
            file.Table().EndBatch();
            break;
        case TAV_OP_BUFFER:
            file.Table().SetReadAhead(r.Param1());
            break;
        case TAV_OP_EMPTY:
            file.Empty();
            break;
        case TAV_OP_PACK:
            file.Table().Pack();
            break;
        case TAV_OP_BUILD:
            file.Build(nullptr);
            break;
        case TAV_OP_BUILD_KEY:
            file.Build(key());
            break;
        case TAV_OP_BUILD_KEY_COMPONENTS:
        case TAV_OP_BUILD_KEY_COMPONENTS_FILTER: {
            // The key must be in the layout as well as in the file's key list; Build then takes
            // its number, the component text from slot 1 and, for the filter form, the filter from
            // slot 2.
            key();
            file.Build(FileRequests::KeyNumber(f, r.Key()), r.Slot(1),
                       op == TAV_OP_BUILD_KEY_COMPONENTS_FILTER ? r.Slot(2) : std::string());
            break;
        }
        case TAV_OP_NULL:
            r.AnswerInt(file.IsNull(r.Param1()) ? 1 : 0);
            break;
        case TAV_OP_SETNULL:
            file.SetNull(r.Param1(), true);
            break;
        case TAV_OP_SETNONULL:
            file.SetNull(r.Param1(), false);
            break;
        case TAV_OP_GETNULLS:
            r.AnswerText(1, file.NullMap());
            break;
        case TAV_OP_SETNULLS:
            file.SetNullMap(r.Slot(1));
            break;
        case TAV_OP_GETSTATE:
            // The number answered here is what the restore and free requests bring back in
            // nParam1.
            r.AnswerInt(file.SaveState(f, r.Param1() != 0));
            break;
        case TAV_OP_RESTORESTATE:
            file.RestoreState(f, r.Param1(), r.Param2() != 0, r);
            break;
        case TAV_OP_FREESTATE:
            file.FreeState(r.Param1());
            break;
        case TAV_OP_SEND:
            r.AnswerText(2, file.Table().Send(r.Slot(1)));
            break;
        case TAV_OP_CLEAR:
        case TAV_OP_CLEAR_RECORD:
            file.ClearRecord(f, r);
            break;
        default:
            throw EngineError(ErrorCode::NotSupported, "request " + std::to_string(op));
    }
}

}  // namespace

// The range test relies on the request numbers lying together; one inside it without a case ends
// as NotSupported once the file is open.
bool FileRequests::Handles(int32_t op) {
    return (op >= TAV_OP_ADD && op <= TAV_OP_FREESTATE) || op == TAV_OP_CLEAR_RECORD;
}

TavFile& FileRequests::FileOf(const Request& r) {
    if (r.File() == nullptr) {
        throw EngineError(ErrorCode::InvalidArgument, "the request carries no file");
    }
    return *r.File();
}

std::string FileRequests::NameOf(const TavFile* f) {
    if (f == nullptr) {
        return {};
    }
    // An open file answers with its own name, so a name set while it is open does not show here.
    if (OpenFile* open = FileRegistry::Instance().Find(*f)) {
        return open->Name();
    }
    const PendingTexts* p = PendingTexts::Find(f);
    return p && p->bName ? p->sName : Declared(f->szName, f->nNameLen);
}

// Each text is chosen by itself: a pending one wins when its flag is set, even if empty, and
// otherwise the declared one is used. The open file is not consulted.
TableIdentity FileRequests::Identity(const TavFile& f) {
    TableIdentity id;
    const PendingTexts* p = PendingTexts::Find(&f);
    id.sName = p && p->bName ? p->sName : Declared(f.szName, f.nNameLen);
    id.sOwner = p && p->bOwner ? p->sOwner : Declared(f.szOwner, f.nOwnerLen);
    id.sDriverString =
        p && p->bDriverString ? p->sDriverString : Declared(f.szDriverString, f.nDriverStringLen);
    id.nAttr = f.nAttr;
    // Only trailing blanks are dropped, so "ORDERS  " becomes "ORDERS" and leading blanks stay. A
    // name of nothing but blanks throws.
    id.sName = std::string(Text::TrimRight(id.sName));
    if (Text::Trim(id.sName).empty()) {
        throw EngineError(ErrorCode::InvalidName, "the file has no name");
    }
    return id;
}

OpenFile& FileRequests::Open(const Request& r) {
    OpenFile* file = FileRegistry::Instance().Find(FileOf(r));
    if (file == nullptr) {
        throw EngineError(ErrorCode::FileNotOpen);
    }
    return *file;
}

// Keys are matched by address, so a copy of a TavKey is not recognized. The number counts from 1:
// the match at index 2 returns 3.
int32_t FileRequests::KeyNumber(const TavFile& f, const TavKey* key) {
    if (key == nullptr) {
        throw EngineError(ErrorCode::InvalidKey, "the request names no key");
    }
    for (uint8_t i = 0; i < f.nKeys && f.ppKeys != nullptr; ++i) {
        if (f.ppKeys[i] == key) {
            return i + 1;
        }
    }
    throw EngineError(ErrorCode::InvalidKey, "the key is not one of the file's keys");
}

// The number comes from the descriptor's key list and the definition from the open file's layout;
// both must have the key.
const KeyDef* FileRequests::KeyOf(const TavFile& f, const OpenFile& file, const TavKey* key) {
    const KeyDef* k = file.Layout().Key(KeyNumber(f, key));
    if (k == nullptr) {
        throw EngineError(ErrorCode::InvalidKey, "the key is not one of the file's keys");
    }
    return k;
}

void FileRequests::Handle(Request& r) {
    TavFile& f = FileOf(r);
    const int32_t op = r.Op();
    // Made before any branch, so it lives until Handle returns, whichever stage takes the request.
    const PendingTexts::Use pending(&f);
    if (op == TAV_OP_OPEN || op == TAV_OP_SHARE) {
        OpenOrShare(r, f);
        return;
    }
    if (op == TAV_OP_CLOSE) {
        FileRegistry::Instance().Close(f);
        return;
    }
    // This must come before the test for an open file, which would turn create, copy, rename and
    // remove away.
    if (HandleClosed(r, f)) {
        return;
    }
    OpenFile* file = FileRegistry::Instance().Find(f);
    // Both clear requests also work on a closed file, so they are caught before the FileNotOpen
    // error.
    if (file == nullptr && (op == TAV_OP_CLEAR_RECORD || op == TAV_OP_CLEAR)) {
        ClearClosed(r, f);
        return;
    }
    if (file == nullptr) {
        throw EngineError(ErrorCode::FileNotOpen);
    }
    HandleOpen(r, f, *file);
    // Observe runs only after a request that succeeded; an exception from HandleOpen skips it.
    file->Observe(f);
}

}  // namespace TavorenDrv
