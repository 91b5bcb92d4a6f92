/*
 * Carries values between the plain benchmark records and the library's record types in both
 * directions, and folds library records without first making plain copies. Fill converts money,
 * dates and times into library types before a write; ToData converts them back so that whole
 * records can be compared. Money crosses as whole cents and times as hundredths of a second, so
 * neither passes through floating point here.
 */
#include "LibraryValues.h"

#include <bit>
#include <string_view>

#include "BenchSupport.h"

namespace TavorenBench {

using Tavoren::Int128;
using Tavoren::TavDate;
using Tavoren::TavDecimal;
using Tavoren::TavString;
using Tavoren::TavTime;

namespace {

// The library call takes month, day, year, while CivilDate holds year, month, day; swapping them
// would still compile, as all three are integers.
TavDate ToTavDate(const CivilDate& d) { return TavDate(TavDate::Date(d.month, d.day, d.year)); }

CivilDate ToCivil(const TavDate& d) { return {d.Year(), d.Month(), d.Day()}; }

// Applies the length-plus-last-byte rule of the plain side. It needs texts without padding, which
// would change both the length and the last byte.
std::uint64_t FoldText(std::uint64_t h, std::string_view s) {
    return Mix(h, s.size() + (s.empty() ? 0U : static_cast<unsigned char>(s.back())));
}

}  // namespace

void Fill(ArticleRecord& r, const ArticleData& a) {
    r.Id = a.id;
    r.Code.AssignString(a.code);
    r.Name.AssignString(a.name);
    r.Category = a.category;
    // The cents are the unscaled digits: 12345 with scale 2 stands for 123.45. Precision and scale
    // repeat those of the declared Price field.
    r.Price.Assign(TavDecimal::FromUnscaled(Int128(a.priceCents), 9, 2));
    r.Stock = a.stock;
    r.Weight = a.weight;
    r.Created = ToTavDate(a.created);
    r.Checked = TavTime(a.checked);
    r.Active = a.active;
}

void Fill(SaleRecord& r, const SaleData& s) {
    r.Id = s.id;
    r.ArticleId = s.articleId;
    r.Customer.AssignString(s.customer);
    r.Region.AssignString(s.region);
    r.Qty = s.qty;
    r.UnitPrice.Assign(TavDecimal::FromUnscaled(Int128(s.unitPriceCents), 9, 2));
    // Amount uses precision 11, as declared for the sale file, where UnitPrice uses 9.
    r.Amount.Assign(TavDecimal::FromUnscaled(Int128(s.amountCents), 11, 2));
    r.SoldOn = ToTavDate(s.soldOn);
    r.SoldAt = TavTime(s.soldAt);
    r.Status = s.status;
}

std::uint64_t Fold(std::uint64_t h, const ArticleRecord& r) {
    h = Mix(h, static_cast<std::uint64_t>(r.Id));
    h = FoldText(h, Content(r.Code));
    h = FoldText(h, Content(r.Name));
    h = Mix(h, static_cast<std::uint64_t>(r.Category));
    h = Mix(h, static_cast<std::uint64_t>(Cents(r.Price)));
    h = Mix(h, static_cast<std::uint64_t>(r.Stock));
    // Folds the exact bits of the double, as the plain article fold does.
    h = Mix(h, std::bit_cast<std::uint64_t>(r.Weight));
    h = Mix(h, static_cast<std::uint64_t>(r.Created.Serial()));
    h = Mix(h, static_cast<std::uint64_t>(r.Checked.Hundredths()));
    return Mix(h, r.Active);
}

std::uint64_t Fold(std::uint64_t h, const SaleRecord& r) {
    h = Mix(h, static_cast<std::uint64_t>(r.Id));
    h = Mix(h, static_cast<std::uint64_t>(r.ArticleId));
    h = FoldText(h, Content(r.Customer));
    h = FoldText(h, Content(r.Region));
    h = Mix(h, static_cast<std::uint64_t>(r.Qty));
    h = Mix(h, static_cast<std::uint64_t>(Cents(r.UnitPrice)));
    h = Mix(h, static_cast<std::uint64_t>(Cents(r.Amount)));
    h = Mix(h, static_cast<std::uint64_t>(r.SoldOn.Serial()));
    h = Mix(h, static_cast<std::uint64_t>(r.SoldAt.Hundredths()));
    return Mix(h, r.Status);
}

// The result can be compared with a generated record through the defaulted equality, which also
// compares weight exactly, without a tolerance.
ArticleData ToData(const ArticleRecord& r) {
    ArticleData a;
    a.id = r.Id;
    // Makes an owned string, so the result does not depend on the record, which may be refilled by
    // the next read.
    a.code = std::string(Content(r.Code));
    a.name = std::string(Content(r.Name));
    a.category = r.Category;
    a.priceCents = Cents(r.Price);
    a.stock = r.Stock;
    a.weight = r.Weight;
    a.created = ToCivil(r.Created);
    a.checked = r.Checked.Hundredths();
    a.active = r.Active;
    return a;
}

SaleData ToData(const SaleRecord& r) {
    SaleData s;
    s.id = r.Id;
    s.articleId = r.ArticleId;
    s.customer = std::string(Content(r.Customer));
    s.region = std::string(Content(r.Region));
    s.qty = r.Qty;
    s.unitPriceCents = Cents(r.UnitPrice);
    s.amountCents = Cents(r.Amount);
    s.soldOn = ToCivil(r.SoldOn);
    s.soldAt = r.SoldAt.Hundredths();
    s.status = r.Status;
    return s;
}

}  // namespace TavorenBench
