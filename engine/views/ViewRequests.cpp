/*
 * Carries out one view request per call. Open and Close go straight to the ViewRegistry; each
 * other request must find its view there, has the components resolved against the TavView as it
 * stands now, and then runs one branch on the OpenView or on the primary component's file. Answers
 * travel back in the Request. A request that gets through its branch ends by letting each
 * component's open file observe its TavFile; a thrown error skips that step.
 */
#include "engine/views/ViewRequests.h"

#include "engine/core/EngineError.h"
#include "engine/core/Request.h"
#include "engine/core/Text.h"
#include "engine/files/FileRequests.h"
#include "engine/files/OpenFile.h"
#include "engine/views/ViewRegistry.h"

namespace TavorenDrv {

namespace {

TavView& ViewOf(const Request& r) {
    if (r.Block().pView == nullptr) {
        throw EngineError(ErrorCode::InvalidArgument, "the request carries no view");
    }
    return *r.Block().pView;
}

// The TavView says neither how long its structure is nor how many component
// entries it has, so the Open request carries both: nParam1 the structure's
// byte count, nParam2 the number of entries of ppComps. Nothing is read
// beyond either.
ViewStructure HandedOverStructure(const Request& r, const TavView& v) {
    // Param1 is signed, so this check must come before the cast to size_t, which would turn a
    // negative count into a huge span length.
    if (r.Param1() <= 0) {
        throw EngineError(ErrorCode::InvalidView, "the open request gives no structure length");
    }
    ViewStructure s =
        ViewStructure::Parse(std::span<const uint8_t>(v.pStruct, static_cast<size_t>(r.Param1())));
    // The parsed count includes the primary file: a view with two joins has 3 components, so
    // nParam2 must be 3.
    if (s.nComponents != r.Param2()) {
        throw EngineError(ErrorCode::InvalidView,
                          "the structure has " + std::to_string(s.nComponents) +
                              " components but the view hands over " + std::to_string(r.Param2()));
    }
    return s;
}

// Parses, resolves and only then enters the view, so a failure in either of the first two steps
// leaves nothing in the registry and the half-built OpenView is freed.
void Open(const Request& r, TavView& v) {
    if (ViewRegistry::Instance().Find(v) != nullptr) {
        throw EngineError(ErrorCode::FileAlreadyOpen, "the view is open");
    }
    auto view = std::make_unique<OpenView>(HandedOverStructure(r, v));
    view->Resolve(v);
    ViewRegistry::Instance().Enter(v, std::move(view));
}

// Slot 1 carries the property number as text for both reading and setting a property.
int32_t PropertyNumber(const Request& r) {
    auto n = Text::ParseInteger(r.Slot(1));
    if (!n) {
        throw EngineError(ErrorCode::InvalidArgument, "the property number is not a number");
    }
    return static_cast<int32_t>(*n);
}

// An unknown property or a component index out of range answers with empty text, not an error;
// only an unreadable property number throws.
std::string GetProperty(const Request& r, OpenView& view, const OpenView::Components& comps) {
    const int32_t prop = PropertyNumber(r);
    switch (prop) {
        case TAV_PROP_VIEW_FILTER:
            return view.FilterText();
        case TAV_PROP_VIEW_ORDER:
            return view.OrderText();
        case TAV_PROP_VIEW_FILE:
        case TAV_PROP_VIEW_FILE2: {
            // Index 0 is the primary file, i the i-th further component's file.
            const int32_t i = r.Param1();
            // The sign is tested before the cast. With 3 components, indexes 0 to 2 give a file
            // and 3 gives empty text.
            if (i < 0 || static_cast<size_t>(i) >= comps.size()) {
                return {};
            }
            // The program gets back the address of its own file structure, written as a decimal
            // number.
            return std::to_string(reinterpret_cast<intptr_t>(comps[static_cast<size_t>(i)].pFile));
        }
        case TAV_PROP_NAME:
            return comps[0].pOpen->Name();
        default:
            return {};
    }
}

// The new text stands in slot 2. Property numbers other than filter and order are ignored without
// an error.
void SetProperty(const Request& r, OpenView& view, const OpenView::Components& comps) {
    const int32_t prop = PropertyNumber(r);
    if (prop == TAV_PROP_VIEW_FILTER) {
        view.SetFilter(r.Slot(2), comps);
    } else if (prop == TAV_PROP_VIEW_ORDER) {
        view.SetOrder(r.Slot(2), comps);
    }
}

}  // namespace

std::string ViewRequests::NameOf(const Request& r) {
    const TavView* v = r.Block().pView;
    // Since the name serves error texts, a missing view, component list or primary file yields an
    // empty name instead of a second error. The registry is not asked, so this also works for a
    // view that is not open.
    if (v == nullptr || v->ppComps == nullptr || v->ppComps[0] == nullptr) {
        return {};
    }
    return FileRequests::NameOf(static_cast<const TavFile*>(v->ppComps[0]));
}

void ViewRequests::Handle(Request& r) {
    TavView& v = ViewOf(r);
    const int32_t op = r.Op();
    // Open has to come before the lookup below, which would reject a view that is not yet in the
    // table.
    if (op == TAV_OP_VIEW_OPEN) {
        Open(r, v);
        return;
    }
    if (op == TAV_OP_VIEW_CLOSE) {
        ViewRegistry::Instance().Close(v);
        return;
    }
    OpenView* view = ViewRegistry::Instance().Find(v);
    if (view == nullptr) {
        throw EngineError(ErrorCode::FileNotOpen, "the view is not open");
    }
    const OpenView::Components& comps = view->Resolve(v);
    // Component 0 is the primary file. Hold, release, watch, buffer and flush requests act on it
    // alone, not on the joined files.
    OpenFile& primary = *comps[0].pOpen;
    switch (op) {
        case TAV_OP_VIEW_NEXT:
            view->Step(comps, Direction::Forward, r);
            break;
        case TAV_OP_VIEW_PREVIOUS:
            view->Step(comps, Direction::Backward, r);
            break;
        case TAV_OP_VIEW_SET:
            view->Set(comps, r.Param1());
            break;
        case TAV_OP_VIEW_RECORDS:
            r.AnswerInt(view->Records(comps));
            break;
        case TAV_OP_VIEW_SKIP:
            view->Skip(comps, r.Param1());
            break;
        case TAV_OP_VIEW_POSITION:
            r.AnswerText(1, view->Position());
            break;
        case TAV_OP_VIEW_RESET:
            view->Reset(comps, r.Slot(1));
            break;
        case TAV_OP_VIEW_RESET_FILE:
            view->ResetToFile(comps, r.File());
            break;
        case TAV_OP_VIEW_REGET:
            view->Reget(comps, r.Slot(1), r);
            break;
        case TAV_OP_VIEW_PUT:
            view->Put(comps);
            break;
        case TAV_OP_VIEW_DELETE:
            view->Delete(comps);
            break;
        case TAV_OP_VIEW_HOLD:
            // The plain hold is the timed hold with 0 seconds.
            primary.ArmHold(0);
            break;
        case TAV_OP_VIEW_HOLD_SECONDS:
            primary.ArmHold(r.Param1());
            break;
        case TAV_OP_VIEW_RELEASE:
            primary.Release();
            break;
        case TAV_OP_VIEW_WATCH:
            primary.ArmWatch();
            break;
        case TAV_OP_VIEW_BUFFER:
            primary.Table().SetReadAhead(r.Param1());
            break;
        case TAV_OP_VIEW_FLUSH:
            primary.Table().EndBatch();
            break;
        case TAV_OP_VIEW_GET_PROPERTY:
            // The answer goes to slot 2 because slot 1 holds the property number.
            r.AnswerText(2, GetProperty(r, *view, comps));
            break;
        case TAV_OP_VIEW_SET_PROPERTY:
            SetProperty(r, *view, comps);
            break;
        default:
            throw EngineError(ErrorCode::NotSupported, "view request " + std::to_string(op));
    }
    for (const auto& c : comps) {
        c.pOpen->Observe(*c.pFile);
    }
}

}  // namespace TavorenDrv
