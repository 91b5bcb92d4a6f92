// The records of the workload as a C++ program holds them when it talks to
// a store directly: one flat struct per record, texts in fixed arrays with
// their length, money in cents, dates as day numbers and times in
// hundredths of a second. The hand-written sides store and read exactly
// these; the library side moves the same values through its record fields.
//
// The customer record is 120 bytes in the library's layout:
//   Id LONG, Name STRING(40), City STRING(24), Code STRING(16), Qty LONG,
//   Price DECIMAL(11,2), Balance DECIMAL(13,2), Since DATE, Weight REAL,
//   Status SHORT, Checked TIME, Active BYTE
// with a unique key on Id and a case-insensitive duplicate key on Name.
// A line record (Id, CustomerId, Qty, Amount, Day) gives the view its
// second file, keyed on (CustomerId, Id).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace TavorenWorkload {

template <std::size_t N>
struct FixedText {
    char data[N] = {};
    std::uint8_t length = 0;

    void Assign(std::string_view s) {
        length = static_cast<std::uint8_t>(std::min(s.size(), N));
        std::memcpy(data, s.data(), length);
    }
    std::string_view View() const { return {data, length}; }
    bool operator==(const FixedText& o) const { return View() == o.View(); }
};

struct Customer {
    std::int32_t id = 0;
    FixedText<40> name;
    FixedText<24> city;
    FixedText<16> code;
    std::int32_t qty = 0;
    std::int64_t priceCents = 0;
    std::int64_t balanceCents = 0;
    std::int32_t sinceDay = 0;  // the library's day serial
    double weight = 0;
    std::int16_t status = 0;
    std::int32_t checked = 0;  // hundredths of a second since midnight
    std::uint8_t active = 0;
    bool operator==(const Customer&) const = default;
};

struct Line {
    std::int32_t id = 0;
    std::int32_t customerId = 0;
    std::int16_t qty = 0;
    std::int64_t amountCents = 0;
    std::int32_t day = 0;
    bool operator==(const Line&) const = default;
};

inline constexpr std::size_t kCustomerRecordSize = 120;

// Deterministic data from a seed. Customer ids run from 1 to count; the
// names repeat in mixed case so that the NOCASE key has equal entries.
std::vector<Customer> MakeCustomers(std::size_t count, std::uint32_t seed);
// Lines name random existing customers; ids run from 1.
std::vector<Line> MakeLines(std::size_t count, std::size_t customers, std::uint32_t seed);

// The view's filter, as the library's expression and as plain C++.
inline constexpr std::string_view kViewFilter = "LIN:Qty > 5 AND CUS:Status < 4";
inline bool ViewKeeps(const Customer& c, const Line& l) { return l.qty > 5 && c.status < 4; }

// A cheap fold of every value of a record, so that no read is optimised
// away; every side folds the same values the same way.
inline std::uint64_t Mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001b3ULL; }
inline std::uint64_t FoldText(std::uint64_t h, std::string_view s) {
    return Mix(h, s.size() + (s.empty() ? 0U : static_cast<unsigned char>(s.back())));
}
std::uint64_t Fold(std::uint64_t h, const Customer& c);
std::uint64_t Fold(std::uint64_t h, const Line& l);

}  // namespace TavorenWorkload
