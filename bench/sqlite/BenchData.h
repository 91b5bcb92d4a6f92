// The records both sides of every benchmark store and read, as a program
// holds them in plain C++ values, and the text forms those values take in the
// database columns (money as exact decimal text, dates and times as ISO
// texts), for the side that talks to SQLite directly.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TavorenBench {

struct CivilDate {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    bool operator==(const CivilDate&) const = default;
};

struct ArticleData {
    std::int32_t id = 0;
    std::string code;
    std::string name;
    std::int16_t category = 0;
    std::int64_t priceCents = 0;
    std::int32_t stock = 0;
    double weight = 0;
    CivilDate created;
    std::int32_t checked = 0;  // hundredths of a second since midnight
    std::uint8_t active = 0;
    bool operator==(const ArticleData&) const = default;
};

struct SaleData {
    std::int32_t id = 0;
    std::int32_t articleId = 0;
    std::string customer;
    std::string region;
    std::int16_t qty = 0;
    std::int64_t unitPriceCents = 0;
    std::int64_t amountCents = 0;
    CivilDate soldOn;
    std::int32_t soldAt = 0;
    std::uint8_t status = 0;
    bool operator==(const SaleData&) const = default;
};

// Deterministic data: the same seed gives the same records on every run.
// Ids run from 1 in insertion order; every sale names an existing article.
std::vector<ArticleData> MakeArticles(std::size_t count, std::uint32_t seed);
std::vector<SaleData> MakeSales(std::size_t count, std::size_t articles, std::uint32_t seed);

// The view's filter, as the library's expression and as plain C++.
inline constexpr std::string_view kViewFilter = "SAL:Qty > 5 AND ART:Category < 4";
inline bool ViewKeeps(const ArticleData& a, const SaleData& s) {
    return s.qty > 5 && a.category < 4;
}

// Column texts. Each Format writes into `out` (at least kMaxText bytes) and
// returns the length; each Parse reads what Format writes and answers zero
// for anything else.
inline constexpr std::size_t kMaxText = 32;
std::size_t FormatDate(const CivilDate& d, char* out);       // "2024-03-15"
std::size_t FormatTime(std::int32_t hundredths, char* out);  // "13:45:30.25"
// Money columns hold numbers (DECIMAL affinity): the nearest double to the
// amount, read back rounded to the cent.
inline double CentsValue(std::int64_t cents) { return static_cast<double>(cents) / 100.0; }
inline std::int64_t CentsOf(double value) { return std::llround(value * 100.0); }
CivilDate ParseDate(std::string_view text);
std::int32_t ParseTime(std::string_view text);

// A cheap fold of every value of a record, so that no read can be optimised
// away; both sides fold the same values the same way.
inline std::uint64_t Mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001b3ULL; }
std::uint64_t DateNumber(const CivilDate& d);
// Folds every value, as the library side folds its members.
std::uint64_t Fold(std::uint64_t h, const ArticleData& a);
std::uint64_t Fold(std::uint64_t h, const SaleData& s);

}  // namespace TavorenBench
