/*
 * Turns the small numbers of an operation into ids, field values, filters and orders by taking
 * remainders into short fixed tables, so equal operations ask the same of every driver. A request
 * runs on one of two file objects sharing a table, and its answer is built from the current error
 * code plus whatever it read. That code lives in ErrData and is shared by all requests, so it has
 * to be turned into text before another call can replace it. Transactions belong to the evaluator
 * rather than to a file object, which is why reading the final contents and tearing down both
 * start with a rollback.
 */
#include "Subject.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "CustomerData.h"
#include "RecordText.h"
#include "bridge/CLegacyEvaluate.h"
#include "descriptors/ViewDeclaration.h"
#include "platform/ErrData.h"
#include "views/CView.h"

namespace TavorenDifferential {

using Tavoren::CKey;
using Tavoren::ErrData;
using TavorenSuite::CustomerFile;
using TavorenSuite::CustomerRow;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::int32_t kSharedReadWrite = 0x42;
// Far more rows than a sequence can add: a walk that never ends is a fault.
constexpr int kWalkLimit = 10000;

// Incremented before use, so the first table of a process ends in _1. Together with the process id
// it keeps the tables of subjects running side by side apart.
std::atomic<int> g_nextTable{0};

Tavoren::CLegacyEvaluate& Ev() { return Tavoren::CLegacyEvaluate::Evaluator(); }

std::string Code() { return std::to_string(ErrData::CurrentErrorCode()); }
bool Succeeded() { return ErrData::CurrentErrorCode() == 0; }

// The few values each field takes, so that keys collide, duplicates are
// refused and ties are broken the way each key says.
const char* const kNames[] = {"Ann", "ann", "Bob", "BOB", "Cy", "Dee"};
const char* const kCities[] = {"", "Oslo", "Rome", "rome"};
const char* const kBalances[] = {"0.00", "1.50", "10.00", "-3.25", "99.99"};
const std::int32_t kDates[] = {0, 80000, 80001};

// Ids run from 1 to 12 and then repeat: value 11 gives 12, value 12 gives 1 again. Here and in the
// table lookups below the numbers must not be negative, or the remainder would be negative too.
std::int32_t IdOf(int value) { return value % 12 + 1; }

// Value 2 with variant 6 gives id 3, name index 0 (Ann), city index 8 % 4 = 0, balance index 14 %
// 5 = 4 (99.99) and date index 2 (80001). Variants that are 6 apart share a name but can differ in
// city and balance.
CustomerRow RowOf(int value, int variant) {
    return {IdOf(value), kNames[variant % 6], kCities[(value + variant) % 4],
            kBalances[(value + 2 * variant) % 5], kDates[value % 3]};
}

// A variant divisible by 3 does not touch the memo, so the record keeps what the buffer already
// holds.
void SetNotes(CustomerFile& file, int variant) {
    switch (variant % 3) {
        case 0:
            break;
        case 1:
            file.Notes.AssignString("note " + std::to_string(variant));
            break;
        default:
            file.Notes.AssignString(std::string(150, 'n'));  // longer than the memo
            break;
    }
}

// Only odd variants write a photo. Value 3 with variant 5 gives the bytes 00 03 FF 05; the leading
// zero shows up a driver that treats a blob as a C string.
void SetPhoto(CustomerFile& file, int value, int variant) {
    if (variant % 2 == 0) return;
    const Bytes photo{0x00, static_cast<std::uint8_t>(value), 0xFF,
                      static_cast<std::uint8_t>(variant)};
    file.Photo.ReplaceSlice(0, static_cast<std::int32_t>(photo.size()), photo);
}

// What a Put changes in the record buffer.
void Change(CustomerFile& file, int value, int variant) {
    // Only the buffer changes here; the caller's Put stores it. Value 9 with variant 5 sets the id
    // to 10, which may collide with a stored record, and variants from 7 up change id, name and
    // city together.
    auto& r = file.Record;
    switch (variant) {
        case 0:
            r.City.AssignString(kCities[value % 4]);
            break;
        case 1:
            r.Balance.Assign(Tavoren::TavDecimal(11, 2, kBalances[value % 5]));
            break;
        case 2:
            r.Name.AssignString(kNames[value % 6]);
            break;
        case 3:
            SetNotes(file, value);
            break;
        case 4:
            file.Photo.ReplaceSlice(1, 2, Bytes{static_cast<std::uint8_t>(value), 7, 7});
            break;
        case 5:
            r.Id = IdOf(value);
            break;
        case 6:
            break;  // an unchanged record
        default:
            r.Id = IdOf(value);
            r.Name.AssignString(kNames[value % 6]);
            r.City.AssignString(kCities[value % 4]);
            break;
    }
}

const char* FilterOf(int variant) {
    static const char* const kFilters[] = {
        "",
        "CUS:Id > 6",
        "CUS:City = 'Oslo'",
        "CUS:Balance >= 1.5 AND CUS:Id <= 9",
        "UPPER(CUS:Name) = 'ANN' OR CUS:City = ''",
        "NOT (CUS:Id < 4)",
        "CUS:Since = 0 OR CUS:Balance < 0",
        "CUS:Name = 'Bob'",
    };
    // Variants past 7 wrap round: 10 picks index 2, the filter on Oslo.
    return kFilters[variant % 8];
}

// Every view order ends on the unique id, so it is total on every driver.
const char* ViewOrderOf(int value) {
    static const char* const kOrders[] = {"+CUS:Id", "-CUS:Id", "-CUS:Balance, +CUS:Id",
                                          "+CUS:City, -CUS:Id"};
    // Value 6 picks index 2: highest balance first, equal balances by rising id.
    return kOrders[value % 4];
}

}  // namespace

std::string NoOwner(const std::filesystem::path&, const std::string&) { return {}; }

std::string DatabaseFile(const std::filesystem::path& dir, const std::string& table) {
    return (dir / (table + ".db")).string();
}

std::string TestServer(const std::filesystem::path&, const std::string&) {
#ifdef TAVOREN_PG_TEST_OWNER
    return TAVOREN_PG_TEST_OWNER;
#else
    return {};
#endif
}

// The table name has to exist before the OWNER, since the owner function may build a path from it.
// Both file objects are made from the same m_place, which is what puts them on one table.
Subject::Subject(const DriverProfile& driver, const std::filesystem::path& dir) : m_driver(driver) {
    m_place.driver = driver.name;
    m_place.name = "diff_" + std::to_string(::getpid()) + "_" + std::to_string(++g_nextTable);
    m_place.owner = driver.owner(dir, m_place.name);
    for (auto& file : m_files) {
        file = std::make_unique<CustomerFile>(m_place);
        file->Open(kSharedReadWrite);
    }
    ErrData::ClearError();
}

// The rollback comes first so that the files are not closed inside an open transaction. Without
// one it may set an error code, which the last line drops along with any from closing.
Subject::~Subject() {
    Ev().Rollback();
    for (auto& file : m_files) file->Close();
    ErrData::ClearError();
}

// Null stands for record order. Callers then use the call without a key, or put in a key of their
// own where the request needs one.
CKey* Subject::KeyOf(CustomerFile& file, Order order) const {
    switch (order) {
        case Order::Id:
            return &file.IdKey;
        case Order::Name:
            return &file.NameKey;
        case Order::City:
            return &file.CityKey;
        case Order::Balance:
            return &file.BalanceKey;
        case Order::Record:
            break;
    }
    return nullptr;
}

// The text grows with the code of each stage, as in "open 0 set 0 | row | row end N close 0", so
// two drivers must agree on where a view stops as well as on its rows. A failed open answers with
// its code alone.
std::string Subject::ViewRows(CustomerFile& file, const Operation& op) {
    TavorenCompilerFile::ViewDeclaration decl(CustomerFile::For(m_driver.name).declaration);
    decl.Filter(FilterOf(op.variant)).Order(ViewOrderOf(op.value));
    // The view fills the buffer of this very file object, so RecordText(file) below shows the
    // view's current row.
    const std::vector<Tavoren::ViewComponent> objects{static_cast<Tavoren::CFile*>(&file)};
    Tavoren::CView view(decl.Blob(), objects);
    view.Open(&Ev());
    std::string answer = "open " + Code();
    if (Succeeded()) {
        view.Set();
        answer += " set " + Code();
        for (int n = 0; Succeeded() && n < kWalkLimit; ++n) {
            view.Next();
            if (Succeeded()) answer += " | " + TavorenSuite::RecordText(file);
        }
        // The code that ended the walk is recorded before it is cleared; otherwise it could pass
        // for the code of Close.
        answer += " end " + Code();
        ErrData::ClearError();
        view.Close();
        answer += " close " + Code();
    }
    return answer;
}

std::string Subject::Apply(const Operation& op) {
    const std::string answer = Answer(op);
    // Relies on Answer leaving the code of its last request in ErrData, also for the kinds that
    // return early.
    m_sMessage = ErrData::CurrentErrorCode() == 0
                     ? std::string()
                     : ErrData::CurrentMessage() + ": " + ErrData::FileErrorText(3);
    return answer;
}

// Kinds that only succeed or fail, or that read a record, break out of the switch and share the
// ending below; those with a count, a null map or view rows build their text and return. GetById
// with value 11 looks for id 12 and answers "0 {12, ..." when it is found.
std::string Subject::Answer(const Operation& op) {
    ErrData::ClearError();
    CustomerFile& file = File(op);
    CKey* key = KeyOf(file, op.order);
    bool reads = false;  // the answer shows the record buffer
    switch (op.kind) {
        case Kind::Add:
            TavorenSuite::Fill(file, RowOf(op.value, op.variant));
            SetNotes(file, op.variant);
            SetPhoto(file, op.value, op.variant);
            file.Add();
            break;
        case Kind::Put:
            Change(file, op.value, op.variant);
            file.Put();
            break;
        case Kind::Delete:
            file.Delete();
            break;
        case Kind::GetById:
            // Clearing must come before the id is set, or it would wipe the value being looked up.
            file.ClearRec();
            file.Record.Id = IdOf(op.value);
            file.Get(&file.IdKey);
            reads = true;
            break;
        case Kind::GetByName:
            file.ClearRec();
            file.Record.Name.AssignString(kNames[op.value % 6]);
            file.Get(&file.NameKey);
            reads = true;
            break;
        case Kind::SetFromStart:
            key == nullptr ? file.Set() : file.Set(key);
            break;
        case Kind::SetAtValue:
            // Record order has no key values to start from, so the id key stands in.
            if (key == nullptr) key = &file.IdKey;
            TavorenSuite::Fill(file, RowOf(op.value, op.variant));
            file.Set(key, key);
            break;
        case Kind::Next:
            file.Next();
            reads = true;
            break;
        case Kind::Previous:
            file.Previous();
            reads = true;
            break;
        case Kind::Skip:
            // Skips from 3 back to 3 forward: value 0 gives -3, value 3 gives 0, value 6 gives 3.
            file.Skip(op.value % 7 - 3);
            break;
        case Kind::Records: {
            const std::int32_t n = key == nullptr ? file.Records() : file.Records(key);
            return Code() + " " + std::to_string(n);
        }
        case Kind::Logout:
            // Both file objects join whatever op.file says, so one Commit or Rollback covers the
            // changes of either.
            Ev().Logout(1, {m_files[0].get(), m_files[1].get()});
            break;
        case Kind::Commit:
            Ev().Commit();
            break;
        case Kind::Rollback:
            Ev().Rollback();
            break;
        case Kind::Hold:
            file.Hold();
            break;
        case Kind::Release:
            file.Release();
            break;
        case Kind::Watch:
            file.Watch();
            break;
        case Kind::SetNull:
            // Fields count from 1 to 5: value 2 marks field 3, which shows as 00100 in the null
            // map.
            file.SetNull(op.value % 5 + 1);
            return Code() + " " + file.GetNulls();
        case Kind::SetNoNull:
            file.SetNoNull(op.value % 5 + 1);
            return Code() + " " + file.GetNulls();
        case Kind::View:
            return ViewRows(file, op);
        case Kind::Pointer: {
            // Fetched in its own statement because the operands of + have no fixed order of
            // evaluation: Code() could otherwise run before the request.
            const std::int32_t ptr = file.Pointer();
            return Code() + " " + std::to_string(ptr);
        }
        case Kind::GetByPointer:
            file.Get(op.value + 1);
            reads = true;
            break;
        case Kind::SetAtPointer:
            key == nullptr ? file.Set(op.value + 1) : file.Set(key, op.value + 1);
            break;
        case Kind::Position:
            m_positions[op.file] = key == nullptr ? file.Position() : file.Position(key);
            return Code();
        case Kind::Reset:
            // The order comes from this operation, not from the one that took the position.
            key == nullptr ? file.Reset(m_positions[op.file])
                           : file.Reset(key, m_positions[op.file]);
            break;
        case Kind::Duplicate: {
            if (key == nullptr) key = &file.NameKey;
            const std::int32_t n = file.Duplicate(key);
            return Code() + " " + std::to_string(n);
        }
        case Kind::Edges: {
            // The code of Bof is kept as text before Eof runs, since Eof may replace it.
            const std::int32_t bof = file.Bof();
            const std::string bofCode = Code();
            const std::int32_t eof = file.Eof();
            return bofCode + " " + std::to_string(bof) + " " + Code() + " " + std::to_string(eof);
        }
    }
    std::string answer = Code();
    // A failed read answers with its code only, so what a driver leaves in the buffer then is not
    // compared.
    if (reads && Succeeded()) answer += " " + TavorenSuite::RecordText(file);
    return answer;
}

// Not a pure read: an open transaction is undone first. The first and last entries are the codes
// of opening and of the end of the walk, so a caller that wants rows only must strip both.
std::vector<std::string> Subject::Contents() {
    Ev().Rollback();
    CustomerFile reader(m_place);
    reader.Open(kSharedReadWrite);
    std::vector<std::string> rows{"open " + Code()};
    m_driver.caps.keys ? reader.Set(&reader.IdKey) : reader.Set();
    for (int n = 0; Succeeded() && n < kWalkLimit; ++n) {
        reader.Next();
        if (Succeeded()) rows.push_back(TavorenSuite::RecordText(reader));
    }
    rows.push_back("end " + Code());
    // Sorts between the two code lines, which keep their places.
    if (!m_driver.caps.keys) std::sort(rows.begin() + 1, rows.end() - 1);
    reader.Close();
    ErrData::ClearError();
    return rows;
}

}  // namespace TavorenDifferential
