#include "engine/entry/Dispatcher.h"

#include <new>

#include "engine/core/EngineError.h"
#include "engine/core/Request.h"
#include "engine/files/BlobRequests.h"
#include "engine/files/FileProperties.h"
#include "engine/files/FileRequests.h"
#include "engine/session/EvaluatorRequests.h"
#include "engine/session/Session.h"
#include "engine/views/ViewRequests.h"

namespace TavorenDrv {

namespace {

void Route(Request& r) {
    const int32_t op = r.Op();
    if (op >= TAV_OP_VIEW) {
        ViewRequests::Handle(r);
    } else if (EvaluatorRequests::Handles(op)) {
        EvaluatorRequests::Handle(r);
    } else if (BlobRequests::Handles(op)) {
        BlobRequests::Handle(r);
    } else if (FileProperties::Handles(op)) {
        FileProperties::Handle(r);
    } else if (FileRequests::Handles(op)) {
        FileRequests::Handle(r);
    } else {
        throw EngineError(ErrorCode::NotSupported, "request " + std::to_string(op));
    }
}

// Text 2 names what failed: the expression for an expression error, else
// the file (never its OWNER).
std::string Subject(const Request& r, const EngineError& e) {
    const bool expression =
        e.Code() == ErrorCode::InvalidExpression || e.Code() == ErrorCode::UnknownName ||
        e.Code() == ErrorCode::NumberOutOfRange || e.Code() == ErrorCode::ExpressionLimit;
    if (expression && r.Op() == TAV_OP_EVALUATE) {
        return r.Slot(1);
    }
    if (expression && r.Op() == TAV_OP_VIEW_SET_PROPERTY) {
        return r.Slot(2);
    }
    if (r.Op() >= TAV_OP_VIEW) {
        return ViewRequests::NameOf(r);
    }
    return FileRequests::NameOf(r.File());
}

struct Serving {
    explicit Serving(TavData* p, TavCB cb) : session(Session::Current()) { session.Enter(p, cb); }
    ~Serving() { session.Leave(); }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;
    Session& session;
};

}  // namespace

int32_t Dispatcher::Call(TavData* p, TavCB cb) noexcept {
    if (p == nullptr) {
        return TAV_RESULT_INTERNAL;
    }
    Request r(p, cb);
    try {
        Serving serving(p, cb);
        p->nResult = 0;
        p->nResultKind = 0;
        Route(r);
        return TAV_RESULT_OK;
    } catch (const EngineError& e) {
        try {
            const std::string subject = Subject(r, e);
            return r.Fail(static_cast<int32_t>(e.Code()), ErrorMessage(e.Code()), subject,
                          e.Detail());
        } catch (...) {
            return r.Fail(static_cast<int32_t>(e.Code()), ErrorMessage(e.Code()), "", e.Detail());
        }
    } catch (const std::bad_alloc&) {
        return r.Fail(static_cast<int32_t>(ErrorCode::DriverFailure),
                      ErrorMessage(ErrorCode::DriverFailure), "", "out of memory");
    } catch (const std::exception& e) {
        return r.Fail(static_cast<int32_t>(ErrorCode::DriverFailure),
                      ErrorMessage(ErrorCode::DriverFailure), "", e.what());
    } catch (...) {
        return TAV_RESULT_INTERNAL;
    }
}

}  // namespace TavorenDrv

extern "C" int32_t TavorenEngineCall(TavData* p, TavCB cb) {
    return TavorenDrv::Dispatcher::Call(p, cb);
}
