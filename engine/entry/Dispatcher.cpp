/*
 * Takes one request from the C entry point to its handler and turns what the handler throws into a
 * result code. Call publishes the request to the session for its duration and hands it to Route,
 * which finds the handler in a table built once from HandlerOf. An engine error is reported
 * through Request::Fail, with Subject naming what it concerns.
 */
#include "engine/entry/Dispatcher.h"

#include <array>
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

using Handler = void (*)(Request&);

// The groups are asked in this order and the first that claims the number gets it; nullptr means
// that none did, which Route turns into NotSupported.
Handler HandlerOf(int32_t op) {
    if (op >= TAV_OP_VIEW) {
        return &ViewRequests::Handle;
    }
    if (EvaluatorRequests::Handles(op)) {
        return &EvaluatorRequests::Handle;
    }
    if (BlobRequests::Handles(op)) {
        return &BlobRequests::Handle;
    }
    if (FileProperties::Handles(op)) {
        return &FileProperties::Handle;
    }
    if (FileRequests::Handles(op)) {
        return &FileRequests::Handle;
    }
    return nullptr;
}

// Every request number below the view requests' finds its handler in one
// look-up, made once, instead of asking each group of requests in turn.
constexpr int32_t kTabled = TAV_OP_STOP + 1;

void Route(Request& r) {
    // A static local is initialised once even when several threads arrive together, and this one
    // is const afterwards.
    static const std::array<Handler, kTabled> routes = [] {
        std::array<Handler, kTabled> table{};
        for (int32_t op = 0; op < kTabled; ++op) {
            table[static_cast<size_t>(op)] = HandlerOf(op);
        }
        return table;
    }();
    const int32_t op = r.Op();
    // The bounds are tested before indexing; a number outside the table, negative ones included,
    // goes to HandlerOf instead.
    const Handler handler =
        op >= 0 && op < kTabled ? routes[static_cast<size_t>(op)] : HandlerOf(op);
    if (handler == nullptr) {
        throw EngineError(ErrorCode::NotSupported, "request " + std::to_string(op));
    }
    handler(r);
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

// Publishes the request for the length of a scope. The destructor clears it on return and on a
// throw alike, so the session's entry does not outlast the call.
struct Serving {
    explicit Serving(TavData* p, TavCB cb) : served(Session::ServedRequest()) { served = {p, cb}; }
    ~Serving() { served = {}; }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;
    Session::Served& served;
};

}  // namespace

int32_t Dispatcher::Call(TavData* p, TavCB cb) noexcept {
    // Without a record there is nowhere to write an error text, so the code alone reports it.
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
            // Building the subject can itself throw, for instance when memory runs out; the
            // original error is then reported with an empty subject.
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
