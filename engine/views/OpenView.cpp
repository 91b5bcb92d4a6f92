/*
 * Turns a list of open files and a join tree into a navigable list of rows. Callers first pass the
 * descriptors through Resolve and hand the resulting component list to the other calls. Reading
 * calls go through Ensure or Build, which fills m_rows either from the driver (BuildInDriver,
 * Store) or by the nested walk (Join, Emit). Both paths leave the same shape: offsets into shared
 * arrays, with 0 as the pointer of a missing record. m_nCursor indexes m_rows, and the positioning
 * calls mostly set it one row before their target, so that the next forward Step delivers that
 * target through Deliver.
 */
#include "engine/views/OpenView.h"

#include <algorithm>
#include <cstring>

#include "engine/catalog/FieldAccess.h"
#include "engine/catalog/KeyEncoder.h"
#include "engine/core/EngineError.h"
#include "engine/core/Request.h"
#include "engine/core/Text.h"
#include "engine/expr/RecordScope.h"
#include "engine/files/FileRegistry.h"
#include "engine/files/FileRequests.h"
#include "engine/views/ViewTerms.h"

namespace TavorenDrv {

namespace {

// Depth first, each join ahead of its own children: joins A(B), C give A, B, C. Component 0 is the
// primary file, so component k belongs to entry k - 1. The pointers refer into the given vectors,
// which must not change afterwards.
void Flatten(const std::vector<ViewJoin>& joins, std::vector<const ViewJoin*>& out) {
    for (const ViewJoin& j : joins) {
        out.push_back(&j);
        Flatten(j.aJoins, out);
    }
}

// Splits an order text at the commas that are outside parentheses and
// strings.
std::vector<std::string> SplitTerms(const std::string& text) {
    std::vector<std::string> terms;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (char c : text) {
        // A doubled quote inside a string toggles twice and so leaves the state as it was. For
        // example, "a,f(b,c)" gives "a" and "f(b,c)", because the second comma is met at depth 1.
        if (c == '\'') {
            quoted = !quoted;
        } else if (!quoted && c == '(') {
            ++depth;
        } else if (!quoted && c == ')') {
            --depth;
        } else if (!quoted && depth == 0 && c == ',') {
            terms.push_back(current);
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    // The last term has no comma after it, so it is added here, even when it is empty.
    terms.push_back(current);
    return terms;
}

// Sources are added in component order, so a component's index is also its source index in
// SetRecord. The records are null until a caller sets them.
RecordScope ScopeOf(const OpenView::Components& comps) {
    RecordScope scope;
    for (const auto& c : comps) {
        scope.AddSource(c.pOpen->Layout(), nullptr, nullptr);
    }
    return scope;
}

// Copies the linking field of the parent into the joined file's key field,
// converting when the two are not stored alike.
void CopyLink(const FieldDef& from, const uint8_t* src, const FieldDef& to, uint8_t* dst) {
    // Equal kind and size mean the bytes can be taken as they are; anything else goes through the
    // text form.
    if (from.eKind == to.eKind && from.nSize == to.nSize) {
        std::memcpy(dst + to.nOffset, src + from.nOffset, static_cast<size_t>(to.nSize));
        return;
    }
    FieldAccess::WriteText(to, dst, FieldAccess::ReadText(from, src));
}

int CompareKeys(const std::vector<Value>& a, const std::vector<Value>& b,
                const std::vector<bool>& desc, size_t n) {
    // Stops at the shortest of n and both lists, so a full row key can be compared with a shorter
    // probe: (5, 2) against (5) counts as equal. desc must hold an entry for every value compared.
    for (size_t i = 0; i < n && i < a.size() && i < b.size(); ++i) {
        int c = Value::Compare(a[i], b[i]);
        if (c != 0) {
            return desc[i] ? -c : c;
        }
    }
    return 0;
}

}  // namespace

// Binding here shows at once whether the text fits the files' layouts. The scope is local to this
// call; Build binds again with the scope it evaluates in.
void OpenView::BindTo(Expression& e, const Components& comps) {
    RecordScope scope = ScopeOf(comps);
    e.Bind(scope);
}

const OpenView::Components& OpenView::Resolve(const TavView& v) {
    if (v.ppComps == nullptr) {
        throw EngineError(ErrorCode::InvalidView, "the view has no component list");
    }
    Components& comps = m_aResolved;
    // Every entry starts blank again, while the vector keeps its storage. A reference from an
    // earlier call now shows the new content.
    comps.assign(static_cast<size_t>(m_structure.nComponents), Component{});
    for (size_t i = 0; i < comps.size(); ++i) {
        Component& c = comps[i];
        const ViewJoin* j = i == 0 ? nullptr : m_aJoinOrder[i - 1];
        void* entry = v.ppComps[i];
        if (entry == nullptr) {
            throw EngineError(ErrorCode::InvalidView,
                              "component " + std::to_string(i + 1) + " is missing");
        }
        c.pJoin = j;
        c.pProject = j ? &j->aProject : &m_structure.aProject;
        // The entries are untyped, and only the view's structure tells what they are: a key for a
        // key join, a file for the primary and for expression joins. Reading the wrong kind would
        // misinterpret the program's memory.
        if (j != nullptr && j->bKeyJoin) {
            const TavKey* key = static_cast<const TavKey*>(entry);
            if (key->pFile == nullptr) {
                throw EngineError(ErrorCode::InvalidView,
                                  "the key of component " + std::to_string(i + 1) + " has no file");
            }
            c.pFile = key->pFile;
            c.pOpen = FileRegistry::Instance().Find(*c.pFile);
            if (c.pOpen == nullptr) {
                throw EngineError(ErrorCode::FileNotOpen, FileRequests::NameOf(c.pFile));
            }
            c.pKey = FileRequests::KeyOf(*c.pFile, *c.pOpen, key);
            // Link i is paired with key component i in Join, which indexes aComps without a
            // further check. Fewer links than components are allowed and make a prefix lookup.
            if (c.pKey->aComps.size() < j->aLinks.size()) {
                throw EngineError(ErrorCode::InvalidView,
                                  "more linking fields than key components");
            }
        } else {
            c.pFile = static_cast<TavFile*>(entry);
            c.pOpen = FileRegistry::Instance().Find(*c.pFile);
            if (c.pOpen == nullptr) {
                throw EngineError(ErrorCode::FileNotOpen, FileRequests::NameOf(c.pFile));
            }
        }
    }
    // Linking fields name fields of the parent; projections fields of their own file.
    for (size_t i = 0; i < comps.size(); ++i) {
        // This needs a second pass, since the link check looks at the parent's layout and so wants
        // every component's file resolved first. Later code uses the fields found here without
        // testing for null.
        for (int32_t f : *comps[i].pProject) {
            if (comps[i].pOpen->Layout().Field(f) == nullptr) {
                throw EngineError(ErrorCode::InvalidView,
                                  "projection of component " + std::to_string(i + 1) +
                                      " names no field " + std::to_string(f));
            }
        }
        if (const ViewJoin* j = comps[i].pJoin) {
            for (int32_t f : j->aLinks) {
                if (comps[static_cast<size_t>(j->nParent)].pOpen->Layout().Field(f) == nullptr) {
                    throw EngineError(ErrorCode::InvalidView,
                                      "linking field " + std::to_string(f) + " does not exist");
                }
            }
        }
    }
    return comps;
}

// The joins are flattened after the structure has moved into the member, because m_aJoinOrder
// points into m_structure. This is also why the object can't be copied.
OpenView::OpenView(ViewStructure s) : m_structure(std::move(s)) {
    Flatten(m_structure.aJoins, m_aJoinOrder);
    for (const ViewJoin* j : m_aJoinOrder) {
        // Kept parallel to m_aJoinOrder, with an empty slot for a key join, so that component k
        // finds its expression at k - 1.
        m_aJoinExprs.push_back(j->bKeyJoin
                                   ? std::nullopt
                                   : std::optional<Expression>(Expression::Parse(j->sExpression)));
    }
}

void OpenView::SetFilter(const std::string& text, const Components& comps) {
    // The text is kept before it is parsed, so FilterText answers with it even when it is
    // rejected.
    m_sFilter = text;
    m_bBuilt = false;
    try {
        // Parsed and bound in a local, so m_filter is replaced only by an expression that passed
        // both steps. A blank text leaves the local empty and thereby removes the filter.
        std::optional<Expression> filter;
        if (!Text::Trim(text).empty()) {
            filter = Expression::Parse(text);
            BindTo(*filter, comps);
        }
        m_filter = std::move(filter);
        m_filterRejected.reset();
    } catch (const EngineError& e) {
        // The former filter is dropped rather than kept in force, and the stored error is what
        // Build throws on later reads.
        m_filter.reset();
        m_filterRejected = e;
        throw;
    }
}

void OpenView::SetOrder(const std::string& text, const Components& comps) {
    m_sOrder = text;
    m_bBuilt = false;
    try {
        // Collected apart and moved in at the end, so one bad term rejects the whole order instead
        // of leaving half of it active.
        std::vector<OrderTerm> terms;
        if (!Text::Trim(text).empty()) {
            for (const std::string& t : SplitTerms(text)) {
                std::string_view term = Text::Trim(t);
                bool desc = false;
                // One leading sign is the direction and not part of the expression: "-NAME, CITY"
                // sorts NAME descending, then CITY ascending.
                if (!term.empty() && (term.front() == '+' || term.front() == '-')) {
                    desc = term.front() == '-';
                    term.remove_prefix(1);
                }
                Expression e = Expression::Parse(term);
                BindTo(e, comps);
                terms.push_back({std::move(e), desc});
            }
        }
        m_order = std::move(terms);
        m_orderRejected.reset();
    } catch (const EngineError& e) {
        m_order.clear();
        m_orderRejected = e;
        throw;
    }
}

// Rows already gathered are used as they stand; changes to the files do not cause a new gathering.
void OpenView::Ensure(const Components& comps) {
    if (!m_bBuilt) {
        Build(comps);
    }
}

void OpenView::Build(const Components& comps) {
    m_rows.clear();
    m_aRowPtrs.clear();
    m_nRowWidth = comps.size();
    // Stays false until the rows are complete, so an error thrown halfway makes the next read
    // gather again instead of walking a partial list.
    m_bBuilt = false;
    // Rows without the filter or order the program asked for could show it
    // what the filter was meant to hide.
    if (m_filterRejected) {
        throw *m_filterRejected;
    }
    if (m_orderRejected) {
        throw *m_orderRejected;
    }
    ClearImages();
    m_nCursor = -1;
    // One cleared record per component stands in wherever a row has no record, so expressions read
    // cleared fields there. Join also starts its key probes from these.
    m_aCleared.assign(comps.size(), {});
    for (size_t i = 0; i < comps.size(); ++i) {
        const Catalog& c = comps[i].pOpen->Layout();
        m_aCleared[i].resize(static_cast<size_t>(c.RecordLength()));
        FieldAccess::ClearRecord(c, m_aCleared[i].data());
    }
    RecordScope scope = ScopeOf(comps);
    if (m_filter) {
        m_filter->Bind(scope);
    }
    for (OrderTerm& t : m_order) {
        t.expr.Bind(scope);
    }
    for (auto& on : m_aJoinExprs) {
        if (on) {
            on->Bind(scope);
        }
    }
    // The driver is tried first, after the expressions are bound, because it may leave filtering
    // or sorting to be done with the same scope.
    if (BuildInDriver(comps, scope)) {
        m_bBuilt = true;
        return;
    }
    std::vector<Row> images(comps.size());
    std::vector<RecordPointer> ptrs(comps.size(), 0);
    const KeyDef* order = comps[0].pOpen->Order();
    ReadOptions opt;
    // The walk needs only pointers and expression values, so memos are left out; Deliver reads the
    // record again.
    opt.bMemos = false;
    Anchor a = Anchor::Edge();
    std::vector<uint8_t> anchor;
    while (comps[0].pOpen->Table().Fetch(order, Direction::Forward, a, opt, images[0])) {
        ptrs[0] = images[0].nPointer;
        scope.SetRecord(0, images[0].aRecord.data(), &images[0].aNulls);
        Join(comps, 1, images, scope, ptrs);
        // Copied because the next Fetch writes into images[0] while the anchor still points at the
        // bytes of the previous record.
        anchor = images[0].aRecord;
        a = Anchor::After(anchor.data(), ptrs[0]);
    }
    if (!m_order.empty()) {
        std::vector<bool> desc;
        for (const OrderTerm& t : m_order) {
            desc.push_back(t.bDescending);
        }
        // The sort is stable, so rows with equal order values keep the sequence in which the walk
        // produced them.
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](const ViewRow& x, const ViewRow& y) {
            return CompareKeys(x.aKeys, y.aKeys, desc, desc.size()) < 0;
        });
    }
    m_bBuilt = true;
}

// The nested loop over the joins in component order: component k joins to
// its parent's record, which the loop has already chosen.
void OpenView::Join(const Components& comps, size_t k, std::vector<Row>& images, RecordScope& scope,
                    std::vector<RecordPointer>& ptrs) {
    if (k == comps.size()) {
        Emit(comps, images, scope, ptrs);
        return;
    }
    const Component& c = comps[k];
    const ViewJoin& j = *c.pJoin;
    const auto parent = static_cast<size_t>(j.nParent);
    // Continues the row without a record for component k: pointer 0 marks the gap, and the cleared
    // record takes its place in the scope.
    auto none = [&]() {
        ptrs[k] = 0;
        scope.SetRecord(k, m_aCleared[k].data(), nullptr);
        Join(comps, k + 1, images, scope, ptrs);
    };
    // A parent without a record can't be matched, so its children are missing too. This comes
    // before the bInner test, so even an inner join keeps the row here.
    if (ptrs[parent] == 0) {
        none();
        return;
    }
    ReadOptions opt;
    opt.bMemos = false;
    ITable& table = c.pOpen->Table();
    const Catalog& layout = c.pOpen->Layout();
    bool matched = false;
    std::vector<uint8_t> anchor;
    // Recursing at each match yields one row per combination. Deeper levels change only entries
    // above k, so ptrs[k] and images[k] still hold this match when the loop goes on.
    auto visit = [&]() {
        matched = true;
        ptrs[k] = images[k].nPointer;
        scope.SetRecord(k, images[k].aRecord.data(), &images[k].aNulls);
        anchor = images[k].aRecord;
        Join(comps, k + 1, images, scope, ptrs);
    };
    if (j.bKeyJoin) {
        std::vector<uint8_t> probe = m_aCleared[k];
        const Catalog& parentLayout = comps[parent].pOpen->Layout();
        for (size_t i = 0; i < j.aLinks.size(); ++i) {
            CopyLink(*parentLayout.Field(j.aLinks[i]), images[parent].aRecord.data(),
                     *layout.Field(c.pKey->aComps[i].nField), probe.data());
        }
        // Encodes just the linked components. Entries sharing them are adjacent in the key, so the
        // walk can end at the first record whose prefix differs.
        const std::string prefix =
            KeyEncoder::Encode(layout, *c.pKey, probe.data(), j.aLinks.size());
        Anchor a = Anchor::AtKey(probe.data(), 0);
        if (j.aLinks.size() < c.pKey->aComps.size()) {
            // The probe's other key fields are blank, but entries of the prefix
            // may sort before blank (a descending component, a negative
            // number): the walk starts at the first entry of the prefix.
            std::vector<uint8_t> first;
            RecordPointer firstPtr = 0;
            Anchor back = Anchor::AtKey(probe.data(), 0);
            // Each step back that still has the prefix replaces the candidate, so the last one
            // kept is the earliest. With a key of customer and amount and entries 7/-5, 7/0, 7/3,
            // the probe is 7/0; the walk back finds 7/-5 and stops at customer 6.
            while (table.Fetch(c.pKey, Direction::Backward, back, opt, images[k]) &&
                   KeyEncoder::Encode(layout, *c.pKey, images[k].aRecord.data(), j.aLinks.size()) ==
                       prefix) {
                first = images[k].aRecord;
                firstPtr = images[k].nPointer;
                back = Anchor::After(first.data(), firstPtr);
            }
            if (firstPtr != 0) {
                // The anchor is made again because the move replaces the bytes it pointed to. If
                // nothing was found further back, the blank probe remains the start.
                probe = std::move(first);
                a = Anchor::AtKey(probe.data(), firstPtr);
            }
        }
        while (table.Fetch(c.pKey, Direction::Forward, a, opt, images[k]) &&
               KeyEncoder::Encode(layout, *c.pKey, images[k].aRecord.data(), j.aLinks.size()) ==
                   prefix) {
            visit();
            a = Anchor::After(anchor.data(), ptrs[k]);
        }
    } else {
        // Without a key the whole joined file is read for each parent record: 100 parents and
        // 1,000 records mean 100,000 evaluations.
        const Expression& on = *m_aJoinExprs[k - 1];
        Anchor a = Anchor::Edge();
        while (table.Fetch(nullptr, Direction::Forward, a, opt, images[k])) {
            scope.SetRecord(k, images[k].aRecord.data(), &images[k].aNulls);
            const RecordPointer ptr = images[k].nPointer;
            if (on.Evaluate(scope).IsTrue()) {
                visit();
            }
            // With no key the place is given by the pointer alone, so after record 12 the walk
            // resumes at 13, whether or not 12 matched.
            a = Anchor::AtKey(nullptr, ptr + 1);
        }
    }
    // No match: an inner join drops the parent's row by not recursing, and an outer join goes on
    // with the gap.
    if (!matched) {
        if (j.bInner) {
            return;
        }
        none();
    }
}

void OpenView::Emit(const Components& comps, std::vector<Row>& images, RecordScope& scope,
                    const std::vector<RecordPointer>& ptrs) {
    // The pointer decides, not the image: images[i] may still hold a record read for an earlier
    // parent or one that failed to match.
    for (size_t i = 0; i < comps.size(); ++i) {
        if (ptrs[i] == 0) {
            scope.SetRecord(i, m_aCleared[i].data(), nullptr);
        } else {
            scope.SetRecord(i, images[i].aRecord.data(), &images[i].aNulls);
        }
    }
    // Tested only on the complete row, as the filter may name fields of any component. For a gap
    // it sees cleared values.
    if (m_filter && !m_filter->Evaluate(scope).IsTrue()) {
        return;
    }
    ViewRow row;
    // An offset rather than an address, since m_aRowPtrs may move as it grows.
    row.nPtrs = m_aRowPtrs.size();
    m_aRowPtrs.insert(m_aRowPtrs.end(), ptrs.begin(), ptrs.end());
    // Evaluated now, while the records are at hand; the walk keeps only pointers.
    for (const OrderTerm& t : m_order) {
        row.aKeys.push_back(t.expr.Evaluate(scope));
    }
    m_rows.push_back(std::move(row));
}

void OpenView::Deliver(const Components& comps, const ViewRow& row, Request& r) {
    for (size_t i = 0; i < comps.size(); ++i) {
        const Component& c = comps[i];
        // Decided per component, so one row can be delivered partly from stored records and partly
        // from fresh reads.
        if (FromImage(row, i)) {
            c.pOpen->DeliverView(*c.pFile, ImageOf(row, i), *c.pProject, r);
            continue;
        }
        Row& image = ImageRow(i, comps.size());
        const RecordPointer ptr = PtrOf(row, i);
        // A joined record that has been deleted since the gathering is delivered as null, just
        // like an outer join without a match.
        const bool found = ptr != 0 && c.pOpen->Table().GetByPointer(ptr, ReadOptions{}, image);
        c.pOpen->DeliverView(*c.pFile, found ? &image : nullptr, *c.pProject, r);
    }
}

// ---- rows the driver gathers ---------------------------------------------------

void OpenView::ClearImages() {
    // The images hold offsets into the arena and the memo sets, so all of them have to be emptied
    // together.
    m_pDriverRows.reset();
    m_aImages.clear();
    m_aArena.clear();
    m_aMemoSets.clear();
}

bool OpenView::BuildInDriver(const Components& comps, RecordScope& scope) {
    std::vector<const Catalog*> layouts;
    for (const Component& c : comps) {
        layouts.push_back(&c.pOpen->Layout());
    }
    ViewQuery q;
    for (size_t i = 0; i < comps.size(); ++i) {
        ViewQuery::Component qc;
        qc.pTable = &comps[i].pOpen->Table();
        qc.pLayout = layouts[i];
        qc.bMemos = !layouts[i]->Memos().empty();
        if (const ViewJoin* j = comps[i].pJoin) {
            qc.nParent = static_cast<size_t>(j->nParent);
            qc.bInner = j->bInner;
            qc.bKeyJoin = j->bKeyJoin;
            qc.pKey = comps[i].pKey;
            qc.aLinks = j->aLinks;
            qc.sOn = j->sExpression;
        }
        q.aComponents.push_back(std::move(qc));
    }
    q.pOrder = comps[0].pOpen->Order();
    if (m_filter) {
        q.sFilter = m_filter->Source();
    }
    for (const OrderTerm& t : m_order) {
        q.aOrder.push_back({t.expr.Source(), t.bDescending});
    }
    // Captures layouts by reference, so the callback may be used only until this function returns.
    q.term = [&layouts](std::string_view text) { return ViewTerms::Make(text, layouts); };
    std::shared_ptr<IViewRows> rows = comps[0].pOpen->Table().PrepareView(q);
    // No row has been touched yet, so the caller can go on with its own nested walk.
    if (!rows) {
        return false;
    }
    // The driver may hold its locks while it reads: the filter, which may
    // call back into the program, waits until it is done. A view Set again
    // gathers about as many rows as the last time.
    m_rows.reserve(m_nGathered);
    m_aRowPtrs.reserve(m_nGathered * comps.size());
    m_aImages.reserve(m_nGathered * comps.size());
    m_aArena.reserve(m_nArena);
    // Store copies each row's records, so nothing here refers to the driver's rows once the
    // callback returns.
    rows->Read(
        [&](const std::vector<const Row*>& images) { m_rows.push_back(Store(comps, images)); });
    m_pDriverRows = std::move(rows);
    // Counted before the filter runs, since the reservation has to cover every row gathered, not
    // just those kept.
    m_nGathered = m_rows.size();
    m_nArena = m_aArena.size();
    // Only what the driver did not do itself remains. When it did both, the rows stay as read and
    // carry no order values.
    const bool filter = m_filter && !m_pDriverRows->Filtered();
    const bool sort = !m_order.empty() && !m_pDriverRows->Ordered();
    if (filter || sort) {
        // The rows the filter passes move up over the ones it drops.
        size_t kept = 0;
        for (ViewRow& row : m_rows) {
            for (size_t i = 0; i < comps.size(); ++i) {
                const Row* image = ImageOf(row, i);
                scope.SetRecord(i, image ? image->aRecord.data() : m_aCleared[i].data(),
                                image ? &image->aNulls : nullptr);
            }
            if (filter && !m_filter->Evaluate(scope).IsTrue()) {
                continue;
            }
            if (sort) {
                for (const OrderTerm& t : m_order) {
                    row.aKeys.push_back(t.expr.Evaluate(scope));
                }
            }
            // Skips moving a row onto itself, which could lose its values. With rows A, B, C and B
            // dropped, A stays at 0, C moves to 1 and kept ends at 2.
            if (&m_rows[kept] != &row) {
                m_rows[kept] = std::move(row);
            }
            ++kept;
        }
        // The dropped rows' pointers and images remain in the shared arrays; removing them would
        // shift the offsets of the rows kept.
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(kept), m_rows.end());
    }
    if (sort) {
        std::vector<bool> desc;
        for (const OrderTerm& t : m_order) {
            desc.push_back(t.bDescending);
        }
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](const ViewRow& x, const ViewRow& y) {
            return CompareKeys(x.aKeys, y.aKeys, desc, desc.size()) < 0;
        });
    }
    return true;
}

OpenView::ViewRow OpenView::Store(const Components& comps, const std::vector<const Row*>& rows) {
    ViewRow gathered;
    gathered.nPtrs = m_aRowPtrs.size();
    gathered.nImages = m_aImages.size();
    for (size_t i = 0; i < comps.size(); ++i) {
        Image image;
        // A list shorter than the components counts as having no record for the rest.
        const Row* row = i < rows.size() ? rows[i] : nullptr;
        m_aRowPtrs.push_back(row != nullptr ? row->nPointer : 0);
        if (row != nullptr) {
            image.nVersion = row->nVersion;
            // Positions are stored instead of addresses because the arena may reallocate with
            // every insertion.
            image.nRecord = m_aArena.size();
            image.nRecordLength = row->aRecord.size();
            m_aArena.insert(m_aArena.end(), row->aRecord.begin(), row->aRecord.end());
            image.nNulls = m_aArena.size();
            image.nNullLength = row->aNulls.size();
            m_aArena.insert(m_aArena.end(), row->aNulls.begin(), row->aNulls.end());
            // Three cases must stay distinct: memos read but none present, memos read and stored,
            // and memos not read at all, which leaves kNone.
            if (row->bMemosLoaded && row->aMemos.empty()) {
                image.nMemos = kNoMemos;
            } else if (row->bMemosLoaded) {
                image.nMemos = m_aMemoSets.size();
                m_aMemoSets.push_back(row->aMemos);
            }
        }
        // Added even for a missing record, so that component k is found at nImages + k.
        m_aImages.push_back(image);
    }
    return gathered;
}

// The order values of rows the driver gathered in order, for Set(n).
void OpenView::KeysOfGathered(const Components& comps) {
    // Needed because BuildInDriver evaluates order values only when it sorts; rows the driver
    // ordered have none to compare with a probe.
    RecordScope scope = ScopeOf(comps);
    for (OrderTerm& t : m_order) {
        t.expr.Bind(scope);
    }
    std::vector<Row> reads(comps.size());
    ReadOptions opt;
    opt.bMemos = false;
    for (ViewRow& row : m_rows) {
        for (size_t i = 0; i < comps.size(); ++i) {
            const Row* record = nullptr;
            if (FromImage(row, i)) {
                reads[i] = *ImageOf(row, i);
                record = &reads[i];
            } else if (PtrOf(row, i) != 0 &&
                       comps[i].pOpen->Table().GetByPointer(PtrOf(row, i), opt, reads[i])) {
                record = &reads[i];
            }
            scope.SetRecord(i, record ? record->aRecord.data() : m_aCleared[i].data(),
                            record ? &record->aNulls : nullptr);
        }
        row.aKeys.clear();
        for (const OrderTerm& t : m_order) {
            row.aKeys.push_back(t.expr.Evaluate(scope));
        }
    }
}

bool OpenView::FromImage(const ViewRow& row, size_t k) const {
    // The driver is asked again on every call, so a stored record stops being used as soon as
    // Current no longer vouches for its component.
    return row.nImages != kNone && m_pDriverRows && m_pDriverRows->Current(k);
}

Row& OpenView::ImageRow(size_t k, size_t components) {
    // Grown for every component at once: a scope may point into the rows of
    // the components before k.
    if (m_aImageRows.size() < components) {
        m_aImageRows.resize(components);
    }
    return m_aImageRows[k];
}

Row* OpenView::ImageOf(const ViewRow& row, size_t k) {
    // The row must have images, as nImages is used unchecked below. The result lies in the
    // component's shared buffer and lasts until the next use of that buffer.
    if (PtrOf(row, k) == 0) {
        return nullptr;
    }
    const Image& image = m_aImages[row.nImages + k];
    Row& out = ImageRow(k, m_nRowWidth);
    out.nPointer = PtrOf(row, k);
    out.nVersion = image.nVersion;
    const auto record = m_aArena.begin() + static_cast<std::ptrdiff_t>(image.nRecord);
    out.aRecord.assign(record, record + static_cast<std::ptrdiff_t>(image.nRecordLength));
    const auto nulls = m_aArena.begin() + static_cast<std::ptrdiff_t>(image.nNulls);
    out.aNulls.assign(nulls, nulls + static_cast<std::ptrdiff_t>(image.nNullLength));
    out.bMemosLoaded = image.nMemos != kNone;
    // kNone and kNoMemos both lie far beyond the size, so one test covers them; the flag set above
    // tells them apart.
    if (image.nMemos < m_aMemoSets.size()) {
        out.aMemos = m_aMemoSets[image.nMemos];
    } else {
        out.aMemos.clear();
    }
    return &out;
}

void OpenView::Set(const Components& comps, int32_t n) {
    Build(comps);
    // Without values to position by, the cursor stays at -1, where Build left it.
    if (n <= 0 || m_rows.empty()) {
        return;
    }
    // Looking at the first row is enough: either all rows were given order values or none were.
    if (!m_order.empty() && m_rows.front().aKeys.empty()) {
        KeysOfGathered(comps);
    }
    // Position at the first row whose leading n order values reach the ones
    // in the record buffers.
    RecordScope scope = ScopeOf(comps);
    for (size_t i = 0; i < comps.size(); ++i) {
        scope.SetRecord(i, comps[i].pFile->pRecord, &comps[i].pOpen->Nulls());
    }
    for (OrderTerm& t : m_order) {
        t.expr.Bind(scope);
    }
    if (!m_order.empty()) {
        std::vector<Value> probe;
        std::vector<bool> desc;
        // The program's current field values form the probe, cut to n terms or to the terms there
        // are, whichever is fewer.
        for (size_t i = 0; i < m_order.size() && i < static_cast<size_t>(n); ++i) {
            probe.push_back(m_order[i].expr.Evaluate(scope));
            desc.push_back(m_order[i].bDescending);
        }
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (CompareKeys(m_rows[i].aKeys, probe, desc, probe.size()) >= 0) {
                // One before the match, so a forward step delivers it: with values 10, 20, 30 and
                // probe 20, i is 1 and the cursor becomes 0. Descending rows work alike, as
                // CompareKeys reverses the sign.
                m_nCursor = static_cast<int64_t>(i) - 1;
                return;
            }
        }
        // No row reaches the probe, so the cursor goes to the last row and a forward step reports
        // the end of the view.
        m_nCursor = static_cast<int64_t>(m_rows.size()) - 1;
        return;
    }
    const KeyDef* key = comps[0].pOpen->Order();
    // With neither a view order nor a key on the primary file there is nothing to compare, and the
    // cursor stays before the first row.
    if (key == nullptr) {
        return;
    }
    const Catalog& layout = comps[0].pOpen->Layout();
    const size_t count = std::min(static_cast<size_t>(n), key->aComps.size());
    // Without a view order the rows follow the primary file's key, so encoded prefixes are
    // compared. This relies on encoded keys sorting as the key does.
    const std::string probe = KeyEncoder::Encode(layout, *key, comps[0].pFile->pRecord, count);
    Row image;
    ReadOptions opt;
    opt.bMemos = false;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row* primary = FromImage(m_rows[i], 0) ? ImageOf(m_rows[i], 0)
                             : comps[0].pOpen->Table().GetByPointer(PtrOf(m_rows[i], 0), opt, image)
                                 ? &image
                                 : nullptr;
        // A primary record that can't be read any more is passed over as a candidate.
        if (primary != nullptr &&
            KeyEncoder::Encode(layout, *key, primary->aRecord.data(), count) >= probe) {
            m_nCursor = static_cast<int64_t>(i) - 1;
            return;
        }
    }
    m_nCursor = static_cast<int64_t>(m_rows.size()) - 1;
}

void OpenView::Step(const Components& comps, Direction dir, Request& r) {
    Ensure(comps);
    const auto size = static_cast<int64_t>(m_rows.size());
    // From before the first row, a step back starts at the end: with 5 rows, -1 leads to 4. From
    // row 0 it leads to -1, which is reported as the beginning of the view.
    int64_t i =
        dir == Direction::Forward ? m_nCursor + 1 : (m_nCursor < 0 ? size - 1 : m_nCursor - 1);
    Row& image = m_readAgain;
    ReadOptions opt;
    opt.bMemos = false;
    // A primary record deleted since the rows were gathered is passed over.
    while (i >= 0 && i < size && !FromImage(m_rows[static_cast<size_t>(i)], 0) &&
           !comps[0].pOpen->Table().GetByPointer(PtrOf(m_rows[static_cast<size_t>(i)], 0), opt,
                                                 image)) {
        i += dir == Direction::Forward ? 1 : -1;
    }
    if (i < 0 || i >= size) {
        throw EngineError(ErrorCode::RecordNotAvailable,
                          dir == Direction::Forward ? "end of view" : "beginning of view");
    }
    // The cursor moves only after delivery, so an error here or at either end leaves the position
    // as it was.
    Deliver(comps, m_rows[static_cast<size_t>(i)], r);
    m_nCursor = i;
}

int32_t OpenView::Records(const Components& comps) {
    Ensure(comps);
    return static_cast<int32_t>(m_rows.size());
}

void OpenView::Skip(const Components& comps, int32_t n) {
    Ensure(comps);
    // With 5 rows and the cursor at 1, skipping 10 gives 4 and skipping -10 gives -1. An empty
    // view has both limits at -1.
    m_nCursor = std::clamp<int64_t>(m_nCursor + n, -1, static_cast<int64_t>(m_rows.size()) - 1);
}

std::string OpenView::Position() const {
    std::string s = "TV";
    const bool current =
        m_bBuilt && m_nCursor >= 0 && m_nCursor < static_cast<int64_t>(m_rows.size());
    // The format is "TV", a 4-byte count, then that many pointers in memory layout. A count of 0
    // says that no row is current.
    const uint32_t count = current ? static_cast<uint32_t>(m_nRowWidth) : 0;
    s.append(reinterpret_cast<const char*>(&count), sizeof count);
    if (current) {
        for (RecordPointer p : PtrsOf(m_rows[static_cast<size_t>(m_nCursor)])) {
            s.append(reinterpret_cast<const char*>(&p), sizeof p);
        }
    }
    return s;
}

size_t OpenView::Find(const std::vector<RecordPointer>& ptrs) const {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const std::span<const RecordPointer> row = PtrsOf(m_rows[i]);
        // All pointers must agree, gaps included, since the same primary record can occur in
        // several rows. The lengths are compared as well.
        if (std::equal(row.begin(), row.end(), ptrs.begin(), ptrs.end())) {
            return i;
        }
    }
    throw EngineError(ErrorCode::RecordNotFound, "the row of the position is gone");
}

namespace {

std::vector<RecordPointer> DecodeViewPosition(const std::string& position, size_t components) {
    uint32_t count = 0;
    // 6 is the two letters plus the 4-byte count, the shortest valid position.
    if (position.size() < 6 || position.compare(0, 2, "TV") != 0) {
        throw EngineError(ErrorCode::InvalidPosition, "not a view position");
    }
    std::memcpy(&count, position.data() + 2, sizeof count);
    // The count has to be 0 or the view's own number of components, so it is bounded before it
    // sizes the vector and the copy below.
    if ((count != 0 && count != components) ||
        position.size() != 6 + count * sizeof(RecordPointer)) {
        throw EngineError(ErrorCode::InvalidPosition, "the position does not fit the view");
    }
    std::vector<RecordPointer> ptrs(count);
    if (count > 0) {
        std::memcpy(ptrs.data(), position.data() + 6, count * sizeof(RecordPointer));
    }
    return ptrs;
}

}  // namespace

void OpenView::Reset(const Components& comps, const std::string& position) {
    // Decoded before Ensure, so a malformed position fails without gathering rows.
    std::vector<RecordPointer> ptrs = DecodeViewPosition(position, comps.size());
    Ensure(comps);
    // Set one before the row, so a forward step delivers the row the position was taken from; an
    // empty position goes back to the start.
    m_nCursor = ptrs.empty() ? -1 : static_cast<int64_t>(Find(ptrs)) - 1;
}

void OpenView::ResetToFile(const Components& comps, const TavFile* f) {
    Ensure(comps);
    for (size_t c = 0; c < comps.size(); ++c) {
        if (comps[c].pFile != f) {
            continue;
        }
        // Looks for the file's current record in the first component that uses this file, and
        // takes the first row that contains it.
        const RecordPointer ptr = comps[c].pOpen->Pointer();
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (PtrOf(m_rows[i], c) == ptr) {
                m_nCursor = static_cast<int64_t>(i) - 1;
                return;
            }
        }
        throw EngineError(ErrorCode::RecordNotFound, "the file's record is not in the view");
    }
    throw EngineError(ErrorCode::InvalidArgument, "the file is not one of the view's");
}

void OpenView::Reget(const Components& comps, const std::string& position, Request& r) {
    std::vector<RecordPointer> ptrs = DecodeViewPosition(position, comps.size());
    if (ptrs.empty()) {
        throw EngineError(ErrorCode::InvalidPosition, "the position has no row");
    }
    Ensure(comps);
    const size_t i = Find(ptrs);
    Deliver(comps, m_rows[i], r);
    // Unlike Reset, the row has been delivered already, so the cursor stands on it and a forward
    // step goes to the one after.
    m_nCursor = static_cast<int64_t>(i);
}

void OpenView::Put(const Components& comps) {
    // Writes the primary file alone; joined files are not updated through the view.
    comps[0].pOpen->PutView(*comps[0].pFile, *comps[0].pProject);
}

void OpenView::Delete(const Components& comps) {
    comps[0].pOpen->Delete();
    // Reached only if the file's own delete did not throw. With the cursor at 2, row 2 goes and
    // the cursor becomes 1, so a forward step delivers what was row 3.
    if (m_bBuilt && m_nCursor >= 0 && m_nCursor < static_cast<int64_t>(m_rows.size())) {
        m_rows.erase(m_rows.begin() + m_nCursor);
        --m_nCursor;
    }
}

}  // namespace TavorenDrv
