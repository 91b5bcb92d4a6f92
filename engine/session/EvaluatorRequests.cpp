/*
 * Serves the requests that concern the calling thread's session instead of one open file. Handles
 * says which operations belong here and Handle routes each one, taking its arguments from the
 * request's slots and parameters. A file must be open and bound before Evaluate can see its
 * fields. Logout stores entry and cookie pairs in the session, and a later commit or rollback
 * turns them back into open files through the registry.
 */
#include "engine/session/EvaluatorRequests.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "engine/core/EngineError.h"
#include "engine/core/Request.h"
#include "engine/core/Text.h"
#include "engine/drivers/DriverRegistry.h"
#include "engine/expr/DecimalSeparator.h"
#include "engine/expr/Expression.h"
#include "engine/expr/RecordScope.h"
#include "engine/files/FileRegistry.h"
#include "engine/files/FileRequests.h"
#include "engine/files/PendingTexts.h"
#include "engine/session/Session.h"

namespace TavorenDrv {

namespace fs = std::filesystem;

namespace {

// Takes the expression from slot 1 and answers in slot 2 as text, whatever type the result has.
void Evaluate(Request& r) {
    const std::string text = r.Slot(1);
    Session& s = Session::Current();
    // A file closed since it was bound (on any thread) takes its binding with it.
    s.DropBoundFiles([](const BoundFile& b) {
        return FileRegistry::Instance().Find(b.nEntry, b.nCookie) == nullptr;
    });
    RecordScope scope;
    for (const BoundFile& b : s.BoundFiles()) {
        const OpenFile* open = FileRegistry::Instance().Find(b.nEntry, b.nCookie);
        // Another thread can still close a file after the sweep above, so the lookup is checked
        // again.
        if (open == nullptr) {
            continue;
        }
        // Only a mirror exactly as long as the record is read. With a 120-byte layout and a still
        // empty mirror, 0 differs from 120 and the scope gets a null record pointer.
        const bool mirrored =
            open->Mirror().size() == static_cast<size_t>(b.pCatalog->RecordLength());
        scope.AddSource(*b.pCatalog, mirrored ? open->Mirror().data() : nullptr, &open->Nulls());
    }
    Expression e = Expression::Parse(text);
    e.Bind(scope);
    r.AnswerText(2, e.Evaluate(scope).AsText());
}

// Evaluate sees the file's labels from now on, while it stays open.
void BindFile(Request& r) {
    TavFile& f = FileRequests::FileOf(r);
    // The guard drops this thread's pending texts for the file on every exit, including the throw
    // below.
    const PendingTexts::Use pending(&f);
    OpenFile* open = FileRegistry::Instance().Find(f);
    if (open == nullptr) {
        throw EngineError(ErrorCode::FileNotOpen, "only an open file can be bound");
    }
    BoundFile b;
    b.nEntry = f.hDrvFile;
    b.nCookie = f.nDrvReserved1;
    b.pCatalog = open->SharedLayout();
    open->Mirror(f);
    Session::Current().BindFile(std::move(b));
}

// Moves `from` to `to` unless `to` exists, in one step where the file system
// can (no other program can make `to` in between).
void RenameWithoutReplacing(const std::string& from, const std::string& to, std::error_code& ec) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        ec.clear();
        return;
    }
    // EINVAL and ENOSYS mean the file system or kernel lacks the no-replace flag, so the fallback
    // below runs. Anything else, such as EEXIST, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) {
        ec.assign(errno, std::generic_category());
        return;
    }
    // fs::rename would replace an existing target, so its absence is checked first. An error from
    // the check itself also stops the move and is kept in ec.
    if (fs::exists(to, ec) || ec) {
        ec = ec ? ec : std::make_error_code(std::errc::file_exists);
        return;
    }
    fs::rename(from, to, ec);
}

// The file-system calls report through ec instead of throwing, so the block at the end can turn
// their failures into an EngineError.
void FileCommand(Request& r) {
    const std::string from(Text::Trim(r.Slot(1)));
    const std::string to(Text::Trim(r.Slot(2)));
    if (from.empty() || (r.Op() != TAV_OP_REMOVE_FILE && to.empty())) {
        throw EngineError(ErrorCode::InvalidName, "a file name is empty");
    }
    std::error_code ec;
    // exists also returns false when it fails, so a path that cannot be examined is reported as
    // not found too.
    if (!fs::exists(from, ec)) {
        throw EngineError(ErrorCode::FileNotFound, from);
    }
    switch (r.Op()) {
        case TAV_OP_COPY_FILE:
            fs::copy_file(from, to, fs::copy_options::none, ec);
            break;
        case TAV_OP_RENAME_FILE:
            // Renaming a file to another spelling of its own path, such as a.dat to ./a.dat, does
            // nothing. An error left by equivalent does not linger, because the helper sets ec on
            // each of its paths.
            if (!fs::equivalent(from, to, ec)) {
                RenameWithoutReplacing(from, to, ec);
            }
            break;
        default:
            fs::remove(from, ec);
            break;
    }
    if (ec == std::errc::permission_denied) {
        throw EngineError(ErrorCode::AccessDenied, from);
    }
    if (ec == std::errc::file_exists) {
        throw EngineError(ErrorCode::InvalidName, to + " exists");
    }
    if (ec) {
        throw EngineError(ErrorCode::InvalidName, ec.message());
    }
}

// The one setting the engine has; any other is refused rather than kept
// and ignored.
void Locale(const std::string& parameter, const std::string& value) {
    const std::string name = Text::Upper(Text::Trim(parameter));
    if (name != "DECIMALSEPARATOR") {
        throw EngineError(ErrorCode::InvalidArgument,
                          "unknown locale setting '" + name + "' (known: DECIMALSEPARATOR)");
    }
    const std::string_view separator = Text::Trim(value);
    if (separator != "." && separator != ",") {
        throw EngineError(ErrorCode::InvalidArgument, "the decimal separator is '.' or ',', not '" +
                                                          std::string(separator) + "'");
    }
    DecimalSeparator::Set(separator.front());
}

// Resolves the stored pairs afresh, since a file may have been closed after Logout. Such a file is
// left out and no pointer to it is used.
std::vector<OpenFile*> TransactionFiles(Session& s) {
    std::vector<OpenFile*> files;
    for (const FileRef& ref : s.TransactionFiles()) {
        if (OpenFile* f = FileRegistry::Instance().Find(ref.nEntry, ref.nCookie)) {
            files.push_back(f);
        }
    }
    return files;
}

// Starts a transaction on all listed files or on none. Every file is looked up before the first
// one begins, so a closed or null entry fails with nothing to undo.
void Logout(Request& r) {
    Session& s = Session::Current();
    if (s.InTransaction()) {
        throw EngineError(ErrorCode::TransactionActive);
    }
    const int32_t count = r.Param2();
    if (count < 0 || count > TAV_MAX_BLOCK_FILES) {
        throw EngineError(ErrorCode::InvalidArgument,
                          "Logout lists " + std::to_string(count) + " files");
    }
    std::vector<std::pair<OpenFile*, FileRef>> files;
    for (int32_t i = 0; i < count; ++i) {
        TavFile* f = r.Block().pFiles[i];
        OpenFile* open = f ? FileRegistry::Instance().Find(*f) : nullptr;
        if (open == nullptr) {
            throw EngineError(ErrorCode::FileNotOpen,
                              "file " + std::to_string(i + 1) + " of the transaction");
        }
        files.push_back({open, {f->hDrvFile, f->nDrvReserved1}});
    }
    // Negative waits count as 0. Widening to 64 bits before the multiplication keeps large values
    // intact: 3000000 becomes 3000000000, more than an int32_t holds.
    const Wait wait(static_cast<int64_t>(std::max(r.Param1(), 0)) * 1000);
    size_t begun = 0;
    try {
        for (; begun < files.size(); ++begun) {
            files[begun].first->Table().BeginTransaction(wait);
        }
    } catch (...) {
        // begun counts the files whose BeginTransaction returned. If the third of three throws,
        // begun is 2 and files 0 and 1 are rolled back, not the one that failed.
        for (size_t i = 0; i < begun; ++i) {
            files[i].first->Table().RollbackTransaction();
        }
        throw;
    }
    s.TransactionFiles().clear();
    for (auto& [open, ref] : files) {
        s.TransactionFiles().push_back(ref);
    }
    s.SetTransaction(true);
}

void EndTransaction(bool commit) {
    Session& s = Session::Current();
    if (!s.InTransaction()) {
        throw EngineError(ErrorCode::TransactionNotActive);
    }
    for (OpenFile* f : TransactionFiles(s)) {
        commit ? f->Table().CommitTransaction() : f->Table().RollbackTransaction();
    }
    s.TransactionFiles().clear();
    s.SetTransaction(false);
}

}  // namespace

// Anything accepted here without a case in Handle ends in its NotSupported branch, so a new
// operation needs both places.
bool EvaluatorRequests::Handles(int32_t op) {
    return (op >= TAV_OP_BIND_NAME && op <= TAV_OP_BIND_NAME + 9) ||
           (op >= TAV_OP_EVALUATE && op <= TAV_OP_UNBIND) ||
           (op >= TAV_OP_COPY_FILE && op <= TAV_OP_STOP) || op == TAV_OP_LOGOUT ||
           op == TAV_OP_COMMIT || op == TAV_OP_ROLLBACK || op == TAV_OP_BIND_FILE;
}

void EvaluatorRequests::Handle(Request& r) {
    Session& s = Session::Current();
    const int32_t op = r.Op();
    if (op >= TAV_OP_BIND_NAME && op <= TAV_OP_BIND_NAME + 9) {
        const std::string name(Text::Trim(r.Slot(1)));
        if (name.empty()) {
            throw EngineError(ErrorCode::InvalidName, "a bound name is empty");
        }
        // The operation number carries the argument count: 1003 binds a name that takes 3
        // arguments.
        s.BindName(name, op - TAV_OP_BIND_NAME);
        return;
    }
    switch (op) {
        case TAV_OP_EVALUATE:
            Evaluate(r);
            break;
        case TAV_OP_BIND_FILE:
            BindFile(r);
            break;
        case TAV_OP_POP_SCOPE:
            s.PopScope();
            break;
        case TAV_OP_PUSH_SCOPE:
            s.PushScope(r.Param1() != 0);
            break;
        case TAV_OP_UNBIND_ALL:
            s.UnbindAll();
            break;
        case TAV_OP_UNBIND:
            s.Unbind(r.Slot(1));
            break;
        case TAV_OP_COPY_FILE:
        case TAV_OP_RENAME_FILE:
        case TAV_OP_REMOVE_FILE:
            FileCommand(r);
            break;
        case TAV_OP_LOCALE:
            Locale(r.Slot(1), r.Slot(2));
            break;
        case TAV_OP_REGISTER_CALLBACK:
            s.RegisterCallback(r.Callback());
            break;
        case TAV_OP_START:
            break;
        case TAV_OP_STOP:
            // Files close before the drivers shut down, because an OpenFile holds a reference to
            // its driver.
            FileRegistry::Instance().CloseAll();
            DriverRegistry::ShutdownAll();
            break;
        case TAV_OP_LOGOUT:
            Logout(r);
            break;
        case TAV_OP_COMMIT:
            EndTransaction(true);
            break;
        case TAV_OP_ROLLBACK:
            EndTransaction(false);
            break;
        default:
            throw EngineError(ErrorCode::NotSupported, "request " + std::to_string(op));
    }
}

}  // namespace TavorenDrv
