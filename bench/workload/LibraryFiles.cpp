#include "LibraryFiles.h"

#include <bit>
#include <map>
#include <mutex>

#include "BenchSupport.h"

namespace TavorenWorkload {

using Tavoren::CGroupBuffer;
using Tavoren::Int128;
using Tavoren::TavDate;
using Tavoren::TavDecimal;
using Tavoren::TavString;
using Tavoren::TavTime;
using TavorenCompilerFile::FileDeclaration;

using TavorenBench::Cents;
using TavorenBench::Content;

namespace {

void AssignCents(TavDecimal& d, std::int64_t cents) { d.AssignUnscaled(Int128(cents)); }

// One declaration per driver, made on first use and kept for the run.
template <typename Make>
const FileDeclaration& PerDriver(std::map<std::string, FileDeclaration, std::less<>>& made,
                                 std::string_view driver, Make make) {
    static std::mutex guard;
    const std::lock_guard lock(guard);
    auto it = made.find(driver);
    if (it == made.end()) {
        it = made.emplace(std::string(driver), make(driver)).first;
    }
    return it->second;
}

}  // namespace

// ---- Customer ----------------------------------------------------------------------

void CustomerRecord::__TAV___Store(CGroupBuffer& buf) const {
    buf.SetSystem_Int32(Id, 0);
    buf.SetTavoren_TavString(Name, 4);
    buf.SetTavoren_TavString(City, 44);
    buf.SetTavoren_TavString(Code, 68);
    buf.SetSystem_Int32(Qty, 84);
    buf.SetTavoren_TavDecimal(Price, 88);
    buf.SetTavoren_TavDecimal(Balance, 94);
    buf.SetTavoren_TavDate(Since, 101);
    buf.SetSystem_Double(Weight, 105);
    buf.SetSystem_Int16(Status, 113);
    buf.SetTavoren_TavTime(Checked, 115);
    buf.SetSystem_Byte(Active, 119);
}

void CustomerRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(Id, 0);
    buf.GetTavoren_TavString(Name, 4);
    buf.GetTavoren_TavString(City, 44);
    buf.GetTavoren_TavString(Code, 68);
    buf.GetSystem_Int32(Qty, 84);
    buf.GetTavoren_TavDecimal(Price, 88);
    buf.GetTavoren_TavDecimal(Balance, 94);
    buf.GetTavoren_TavDate(Since, 101);
    buf.GetSystem_Double(Weight, 105);
    buf.GetSystem_Int16(Status, 113);
    buf.GetTavoren_TavTime(Checked, 115);
    buf.GetSystem_Byte(Active, 119);
}

void CustomerRecord::Fill(const Customer& c) {
    Id = c.id;
    Name.AssignString(c.name.View());
    City.AssignString(c.city.View());
    Code.AssignString(c.code.View());
    Qty = c.qty;
    AssignCents(Price, c.priceCents);
    AssignCents(Balance, c.balanceCents);
    Since = TavDate(c.sinceDay);
    Weight = c.weight;
    Status = c.status;
    Checked = TavTime(c.checked);
    Active = c.active;
}

Customer CustomerRecord::Values() const {
    Customer c;
    c.id = Id;
    c.name.Assign(Content(Name));
    c.city.Assign(Content(City));
    c.code.Assign(Content(Code));
    c.qty = Qty;
    c.priceCents = Cents(Price);
    c.balanceCents = Cents(Balance);
    c.sinceDay = Since.Serial();
    c.weight = Weight;
    c.status = Status;
    c.checked = Checked.Hundredths();
    c.active = Active;
    return c;
}

std::uint64_t CustomerRecord::Fold(std::uint64_t h) const {
    h = Mix(h, static_cast<std::uint64_t>(Id));
    h = FoldText(h, Content(Name));
    h = FoldText(h, Content(City));
    h = FoldText(h, Content(Code));
    h = Mix(h, static_cast<std::uint64_t>(Qty));
    h = Mix(h, static_cast<std::uint64_t>(Cents(Price)));
    h = Mix(h, static_cast<std::uint64_t>(Cents(Balance)));
    h = Mix(h, static_cast<std::uint64_t>(Since.Serial()));
    h = Mix(h, std::bit_cast<std::uint64_t>(Weight));
    h = Mix(h, static_cast<std::uint64_t>(Status));
    h = Mix(h, static_cast<std::uint64_t>(Checked.Hundredths()));
    return Mix(h, Active);
}

CustomerFile::CustomerFile(std::string_view driver, std::string_view table, std::string_view owner)
    : FilePlace(Declaration(driver).Blob(), table, owner),
      CFile(Blob(), NameText(), OwnerText(), nullptr) {}

const FileDeclaration& CustomerFile::Declaration(std::string_view driver) {
    static std::map<std::string, FileDeclaration, std::less<>> made;
    return PerDriver(made, driver, [](std::string_view name) {
        FileDeclaration d("Customer");
        d.Prefix("CUS").Driver(name);
        d.Long("Id").String("Name", 40).String("City", 24).String("Code", 16).Long("Qty");
        d.Decimal("Price", 11, 2).Decimal("Balance", 13, 2).Date("Since").Real("Weight");
        d.Short("Status").Time("Checked").Byte("Active");
        d.Key("IdKey", {"+Id"}).Primary();
        d.Key("NameKey", {"+Name"}).Dup().NoCase();
        return d;
    });
}

// ---- Line --------------------------------------------------------------------------

void LineRecord::__TAV___Store(CGroupBuffer& buf) const {
    buf.SetSystem_Int32(Id, 0);
    buf.SetSystem_Int32(CustomerId, 4);
    buf.SetSystem_Int16(Qty, 8);
    buf.SetTavoren_TavDecimal(Amount, 10);
    buf.SetTavoren_TavDate(Day, 16);
}

void LineRecord::__TAV___Retrieve(CGroupBuffer& buf) {
    buf.GetSystem_Int32(Id, 0);
    buf.GetSystem_Int32(CustomerId, 4);
    buf.GetSystem_Int16(Qty, 8);
    buf.GetTavoren_TavDecimal(Amount, 10);
    buf.GetTavoren_TavDate(Day, 16);
}

void LineRecord::Fill(const Line& l) {
    Id = l.id;
    CustomerId = l.customerId;
    Qty = l.qty;
    AssignCents(Amount, l.amountCents);
    Day = TavDate(l.day);
}

Line LineRecord::Values() const { return {Id, CustomerId, Qty, Cents(Amount), Day.Serial()}; }

std::uint64_t LineRecord::Fold(std::uint64_t h) const {
    h = Mix(h, static_cast<std::uint64_t>(Id));
    h = Mix(h, static_cast<std::uint64_t>(CustomerId));
    h = Mix(h, static_cast<std::uint64_t>(Qty));
    h = Mix(h, static_cast<std::uint64_t>(Cents(Amount)));
    return Mix(h, static_cast<std::uint64_t>(Day.Serial()));
}

LineFile::LineFile(std::string_view driver, std::string_view table, std::string_view owner)
    : FilePlace(Declaration(driver).Blob(), table, owner),
      CFile(Blob(), NameText(), OwnerText(), nullptr) {}

const FileDeclaration& LineFile::Declaration(std::string_view driver) {
    static std::map<std::string, FileDeclaration, std::less<>> made;
    return PerDriver(made, driver, [](std::string_view name) {
        FileDeclaration d("Line");
        d.Prefix("LIN").Driver(name);
        d.Long("Id").Long("CustomerId").Short("Qty").Decimal("Amount", 11, 2).Date("Day");
        d.Key("IdKey", {"+Id"}).Primary();
        d.Key("CustomerKey", {"+CustomerId", "+Id"});
        return d;
    });
}

}  // namespace TavorenWorkload
