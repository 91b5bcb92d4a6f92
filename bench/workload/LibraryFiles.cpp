/*
 * Moves the workload's plain rows into the generated records and back, and hashes records field by
 * field. Fill and Values are inverses: money crosses as whole cents, dates as serials, times as
 * hundredths. Fold takes the running hash and returns the next one, so a caller chains rows by
 * passing the result on. The Declaration functions keep one descriptor per driver name, and the
 * file objects take their blob from it.
 */
#include "LibraryFiles.h"

#include <bit>
#include <map>
#include <mutex>

#include "BenchSupport.h"

namespace TavorenWorkload {

using Tavoren::Int128;
using Tavoren::TavDate;
using Tavoren::TavDecimal;
using Tavoren::TavString;
using Tavoren::TavTime;
using TavorenCompilerFile::FileDeclaration;

using TavorenBench::Cents;
using TavorenBench::Content;

namespace {

// The cents become the decimal's digits with the point left out, so 1234 cents is 12.34 in a field
// of two places.
void AssignCents(TavDecimal& d, std::int64_t cents) { d.AssignUnscaled(Int128(cents)); }

// One declaration per driver, made on first use and kept for the run.
template <typename Make>
const FileDeclaration& PerDriver(std::map<std::string, FileDeclaration, std::less<>>& made,
                                 std::string_view driver, Make make) {
    // Held while make runs too, so two threads asking for a new driver cannot both build it.
    static std::mutex guard;
    const std::lock_guard lock(guard);
    auto it = made.find(driver);
    if (it == made.end()) {
        // Map nodes do not move when others are added, so a reference returned earlier stays
        // valid. A make that throws leaves the map as it was.
        it = made.emplace(std::string(driver), make(driver)).first;
    }
    return it->second;
}

}  // namespace

// ---- Customer ----------------------------------------------------------------------

void Fill(CustomerRecord& r, const Customer& c) {
    r.Id = c.id;
    r.Name.AssignString(c.name.View());
    r.City.AssignString(c.city.View());
    r.Code.AssignString(c.code.View());
    r.Qty = c.qty;
    AssignCents(r.Price, c.priceCents);
    AssignCents(r.Balance, c.balanceCents);
    r.Since = TavDate(c.sinceDay);
    r.Weight = c.weight;
    r.Status = c.status;
    r.Checked = TavTime(c.checked);
    r.Active = c.active;
}

Customer Values(const CustomerRecord& r) {
    Customer c;
    c.id = r.Id;
    c.name.Assign(Content(r.Name));
    c.city.Assign(Content(r.City));
    c.code.Assign(Content(r.Code));
    c.qty = r.Qty;
    c.priceCents = Cents(r.Price);
    c.balanceCents = Cents(r.Balance);
    c.sinceDay = r.Since.Serial();
    c.weight = r.Weight;
    c.status = r.Status;
    c.checked = r.Checked.Hundredths();
    c.active = r.Active;
    return c;
}

// The order of the fields is part of the result: each Mix feeds the next, so another order gives
// another hash for equal data.
std::uint64_t Fold(const CustomerRecord& r, std::uint64_t h) {
    h = Mix(h, static_cast<std::uint64_t>(r.Id));
    h = FoldText(h, Content(r.Name));
    h = FoldText(h, Content(r.City));
    h = FoldText(h, Content(r.Code));
    h = Mix(h, static_cast<std::uint64_t>(r.Qty));
    h = Mix(h, static_cast<std::uint64_t>(Cents(r.Price)));
    h = Mix(h, static_cast<std::uint64_t>(Cents(r.Balance)));
    h = Mix(h, static_cast<std::uint64_t>(r.Since.Serial()));
    // Taken bit for bit, so 0.0 and -0.0 count as different weights.
    h = Mix(h, std::bit_cast<std::uint64_t>(r.Weight));
    h = Mix(h, static_cast<std::uint64_t>(r.Status));
    h = Mix(h, static_cast<std::uint64_t>(r.Checked.Hundredths()));
    return Mix(h, r.Active);
}

template <>
const FileDeclaration& CustomerFile::Declaration(std::string_view driver) {
    static std::map<std::string, FileDeclaration, std::less<>> made;
    return PerDriver(made, driver, &Generated::CustomerFile::Declare);
}

// ---- Line --------------------------------------------------------------------------

void Fill(LineRecord& r, const Line& l) {
    r.Id = l.id;
    r.CustomerId = l.customerId;
    r.Qty = l.qty;
    AssignCents(r.Amount, l.amountCents);
    r.Day = TavDate(l.day);
}

Line Values(const LineRecord& r) {
    // Filled by position, so this list has to follow the member order of Line.
    return {r.Id, r.CustomerId, r.Qty, Cents(r.Amount), r.Day.Serial()};
}

std::uint64_t Fold(const LineRecord& r, std::uint64_t h) {
    h = Mix(h, static_cast<std::uint64_t>(r.Id));
    h = Mix(h, static_cast<std::uint64_t>(r.CustomerId));
    h = Mix(h, static_cast<std::uint64_t>(r.Qty));
    h = Mix(h, static_cast<std::uint64_t>(Cents(r.Amount)));
    return Mix(h, static_cast<std::uint64_t>(r.Day.Serial()));
}

template <>
const FileDeclaration& LineFile::Declaration(std::string_view driver) {
    static std::map<std::string, FileDeclaration, std::less<>> made;
    return PerDriver(made, driver, &Generated::LineFile::Declare);
}

}  // namespace TavorenWorkload
