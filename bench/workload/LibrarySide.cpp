/*
 * Runs the benchmark steps through file objects and a view, and turns an error code left by a
 * library call into a WorkloadError. The constructor creates the tables, opens the files and then
 * the view; Load has to follow before the reads have rows to find. Reads fill a file's Record, or
 * the two records behind the view, and fold them into a hash. Get, Scan, Page and Update share
 * m_customers, so each overwrites its Record, while the buffered pages and the view have file
 * objects of their own.
 */
#include "LibrarySide.h"

#include "bridge/CLegacyEvaluate.h"
#include "files/OpenModes.h"
#include "platform/ErrData.h"

namespace TavorenWorkload {

using Tavoren::CFile;
using Tavoren::CLegacyEvaluate;
using Tavoren::ErrData;
using namespace Tavoren::OpenModes;

namespace {

constexpr std::int32_t kShared = kReadWrite | kDenyNone;
constexpr std::int32_t kExclusive = kReadWrite | kDenyAll;
// The engine's "record not available": the end of a walk.
constexpr std::int32_t kRecordNotAvailable = 201;
constexpr std::int32_t kLogoutSeconds = 5;

CLegacyEvaluate& Ev() { return CLegacyEvaluate::Evaluator(); }

// Throws with the error state when the last library statement failed.
void Check(std::string_view what) {
    if (ErrData::CurrentErrorCode() != 0) {
        throw WorkloadError(std::string(what) + ": " + std::to_string(ErrData::CurrentErrorCode()) +
                            " " + ErrData::CurrentMessage() + " [" + ErrData::FileErrorText(2) +
                            "] " + ErrData::FileErrorText(3));
    }
}

// Rolls back the transaction a failed step leaves open, so that the next
// benchmark does not run inside it.
class Transaction {
public:
    // When Logout fails, Check throws out of the constructor, so the destructor does not run and
    // nothing is rolled back.
    explicit Transaction(CFile& file) {
        Ev().Logout(kLogoutSeconds, {&file});
        Check("Logout");
    }
    ~Transaction() {
        // True when a step threw before Commit. The error text is already copied into the
        // exception by then, so the rollback cannot change what is reported.
        if (!m_bDone) {
            Ev().Rollback();
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit() {
        // Set before the commit itself, so a commit that fails is reported by Check and the
        // destructor adds no Rollback after it.
        m_bDone = true;
        Ev().Commit();
        Check("Commit");
    }

private:
    bool m_bDone = false;
};

// Has to be asked before Check after a Next, because Check throws on any nonzero code, this one
// included.
bool AtEnd() { return ErrData::CurrentErrorCode() == kRecordNotAvailable; }

}  // namespace

LibrarySide::LibrarySide(std::string_view driver, std::string_view owner, std::string_view prefix)
    : m_sDriver(driver) {
    const std::string p(prefix);
    m_customers = std::make_unique<CustomerFile>(driver, p + "customer", owner);
    m_pager = std::make_unique<CustomerFile>(driver, p + "customer", owner);
    m_insert = std::make_unique<CustomerFile>(driver, p + "customer_insert", owner);
    m_lines = std::make_unique<LineFile>(driver, p + "line", owner);
    m_viewCustomers = std::make_unique<CustomerFile>(driver, p + "customer", owner);
    m_viewLines = std::make_unique<LineFile>(driver, p + "line", owner);
    // These three cover the three tables. The pager and the view's files are further objects on
    // the same tables, so they are opened but not created.
    for (CFile* f : {static_cast<CFile*>(m_customers.get()), static_cast<CFile*>(m_insert.get()),
                     static_cast<CFile*>(m_lines.get())}) {
        f->Create();
        Check(m_sDriver + " Create");
    }
    m_customers->Open(kShared);
    Check("Open customer");
    m_lines->Open(kShared);
    Check("Open line");
    // Only m_insert uses this table, so it can be opened exclusively; customer and line are each
    // open in several objects at once.
    m_insert->Open(kExclusive);
    Check("Open insert table");
    m_pager->Open(kShared);
    Check("Open customer for pages");
    m_pager->Buffer(kPageRows, 0, 0, 0);
    Check("Buffer");
    m_viewCustomers->Open(kShared);
    Check("Open customer for the view");
    m_viewLines->Open(kShared);
    Check("Open line for the view");
    OpenView();
}

LibrarySide::~LibrarySide() {
    // The view goes first, as it reads through files closed below. No error is checked here, since
    // an exception leaving a destructor ends the program.
    m_view->Close();
    for (CFile* f :
         {static_cast<CFile*>(m_viewLines.get()), static_cast<CFile*>(m_viewCustomers.get()),
          static_cast<CFile*>(m_lines.get()), static_cast<CFile*>(m_insert.get()),
          static_cast<CFile*>(m_pager.get()), static_cast<CFile*>(m_customers.get())}) {
        f->Close();
    }
}

void LibrarySide::OpenView() {
    const auto& cus = CustomerFile::Declaration(m_sDriver);
    const auto& lin = LineFile::Declaration(m_sDriver);
    m_viewDecl = std::make_unique<TavorenCompilerFile::ViewDeclaration>(cus);
    m_viewDecl->Filter(kViewFilter).JoinKey(lin, "CustomerKey", {"Id"}).Inner().End();
    const std::vector<std::uint8_t> blob = m_viewDecl->Blob();
    std::vector<Tavoren::ViewComponent> objects;
    // One object per component, in the same order. A component names its file by declaration, and
    // PerDriver returns the same declaration for a driver each time, so comparing addresses tells
    // customer from line.
    for (const auto& c : m_viewDecl->Components()) {
        CFile* file = c.file == &cus ? static_cast<CFile*>(m_viewCustomers.get())
                                     : static_cast<CFile*>(m_viewLines.get());
        if (c.IsKey()) {
            objects.emplace_back(file->GetKey(c.key->GetId()));
        } else {
            objects.emplace_back(file);
        }
    }
    m_view = std::make_unique<Tavoren::CView>(blob, objects);
    m_view->Open(&Ev());
    Check("Open view");
}

void LibrarySide::Load(const std::vector<Customer>& customers, const std::vector<Line>& lines) {
    // Transaction takes a single file, so the two files that commit together are named here
    // directly.
    Ev().Logout(kLogoutSeconds, {m_customers.get(), m_lines.get()});
    Check("Logout");
    for (const Customer& c : customers) {
        Fill(m_customers->Record, c);
        m_customers->Add();
        Check("Add customer");
    }
    for (const Line& l : lines) {
        Fill(m_lines->Record, l);
        m_lines->Add();
        Check("Add line");
    }
    Ev().Commit();
    Check("Commit");
}

void LibrarySide::PrepareInsert() {
    m_insert->Empty();
    Check("Empty");
}

void LibrarySide::InsertAll(std::span<const Customer> rows) {
    CustomerFile& f = *m_insert;
    // A row that fails throws past t, whose destructor then rolls back the rows added before it.
    Transaction t(f);
    for (const Customer& c : rows) {
        Fill(f.Record, c);
        f.Add();
        Check("Add");
    }
    t.Commit();
}

std::uint64_t LibrarySide::Get(std::int32_t id) {
    CustomerFile& f = *m_customers;
    // The key's value is taken from the record, so the id goes there before Get. An id that is not
    // found ends in Check as an exception.
    f.Record.Id = id;
    f.Get(&f.IdKey);
    Check("Get");
    return Fold(f.Record, 0);
}

std::uint64_t LibrarySide::GetInTransaction(std::span<const std::int32_t> ids) {
    CustomerFile& f = *m_customers;
    Transaction t(f);
    std::uint64_t h = 0;
    for (std::int32_t id : ids) {
        f.Record.Id = id;
        f.Get(&f.IdKey);
        Check("Get");
        h = Fold(f.Record, h);
    }
    t.Commit();
    return h;
}

std::uint64_t LibrarySide::Scan(std::size_t& rows) {
    CustomerFile& f = *m_customers;
    f.Set(&f.IdKey);
    Check("Set");
    std::uint64_t h = 0;
    rows = 0;
    for (;;) {
        f.Next();
        // The end is a normal result here and is tested first; any other code goes on to Check and
        // throws.
        if (AtEnd()) {
            return h;
        }
        Check("Next");
        h = Fold(f.Record, h);
        ++rows;
    }
}

std::uint64_t LibrarySide::Page(std::int32_t start) { return PageWith(*m_customers, start); }

std::uint64_t LibrarySide::PageOfKnownSize(std::int32_t start) { return PageWith(*m_pager, start); }

// Walks on from start in id order for exactly kPageRows records. Check throws on the end code too,
// so start has to leave a full page of rows after it.
std::uint64_t LibrarySide::PageWith(CustomerFile& f, std::int32_t start) {
    f.Record.Id = start;
    f.Set(&f.IdKey, &f.IdKey);
    Check("Set(key,key)");
    std::uint64_t h = 0;
    for (std::int32_t i = 0; i < kPageRows; ++i) {
        f.Next();
        Check("Next");
        h = Fold(f.Record, h);
    }
    return h;
}

void LibrarySide::Update(std::int32_t id) {
    CustomerFile& f = *m_customers;
    f.Record.Id = id;
    f.Get(&f.IdKey);
    Check("Get");
    // Put works on the record that Get has just filled, so the other fields keep their values.
    f.Record.Qty += 1;
    f.Put();
    Check("Put");
}

std::uint64_t LibrarySide::View(std::size_t& rows) {
    m_view->Set();
    Check("view Set");
    std::uint64_t h = 0;
    rows = 0;
    for (;;) {
        m_view->Next();
        if (AtEnd()) {
            return h;
        }
        Check("view Next");
        // The customer is folded before the line. The hash depends on that order, so a side to be
        // compared with this one has to use it too.
        h = Fold(m_viewLines->Record, Fold(m_viewCustomers->Record, h));
        ++rows;
    }
}

}  // namespace TavorenWorkload
