/*
 * Computes sample customers, products and orders from their numbers alone. The record builders
 * draw each varying field through Pick, which reduces the hash from Mix to a range, with a salt of
 * its own per field, so the same number gives the same record on each call. Nothing is stored but
 * the three counts, and OrderTotal builds the products again to get their prices. Changing a salt,
 * a list or a count changes the data that comes out.
 */
#include "Dataset.h"

#include <algorithm>
#include <array>

#include "platform/TavDate.h"

namespace OrderEntry {

namespace {

using Tavoren::TavDecimal;

// A well-mixed 64-bit value of (id, salt); the same on every platform,
// unlike the standard distributions.
std::uint64_t Mix(std::int64_t id, std::uint64_t salt) {
    // The cast to unsigned makes the multiplication wrap modulo 2^64; in signed arithmetic an
    // overflow would be undefined.
    std::uint64_t z = static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull + salt;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Gives 0 to count - 1, so callers add 1 where numbering starts at one. The count must be
// positive, as a zero would divide by zero.
std::int32_t Pick(std::int64_t id, std::uint64_t salt, std::int32_t count) {
    return static_cast<std::int32_t>(Mix(id, salt) % static_cast<std::uint64_t>(count));
}

template <std::size_t N>
const char* PickFrom(const std::array<const char*, N>& list, std::int64_t id, std::uint64_t salt) {
    return list[static_cast<std::size_t>(Pick(id, salt, static_cast<std::int32_t>(N)))];
}

constexpr std::array<const char*, 16> kNameFirst = {
    "Adler", "Birch",   "Cobalt",  "Dune",   "Ember",    "Fjord",  "Granite", "Harbor",
    "Iris",  "Juniper", "Kestrel", "Linden", "Meridian", "Nimbus", "Orchid",  "Pioneer"};
constexpr std::array<const char*, 10> kNameSecond = {"Trading",    "Supplies",  "Foods",  "Works",
                                                     "Outfitters", "Logistics", "Crafts", "Bakery",
                                                     "Pharmacy",   "Books"};
constexpr std::array<const char*, 6> kNotes = {
    "Prefers delivery before noon.",       "Invoices by post, not by mail.",
    "Ask for the warehouse door.",         "Pays within ten days.",
    "Seasonal business; quiet in winter.", "Second floor, no lift."};
constexpr std::array<const char*, 12> kProductKind = {
    "Olive oil",    "Espresso beans", "Notebook",      "Desk lamp",  "Tea towel",     "Honey jar",
    "Fountain pen", "Linen apron",    "Salt crystals", "Wool scarf", "Cutting board", "Candle"};
constexpr std::array<const char*, 5> kProductSize = {"small", "medium", "large", "gift box",
                                                     "family pack"};
constexpr std::array<const char*, 3> kStatus = {"OPEN", "SHIPPED", "INVOICED"};

struct CityTax {
    const char* city;
    double rate;
};
// City names and tax rates share one table, so Customer, Cities and TaxRate agree on which cities
// exist.
constexpr std::array<CityTax, 8> kCities = {{{"Lisbon", 0.23},
                                             {"Porto", 0.23},
                                             {"Madrid", 0.21},
                                             {"Lyon", 0.20},
                                             {"Turin", 0.22},
                                             {"Ghent", 0.21},
                                             {"Bergen", 0.25},
                                             {"Krakow", 0.23}}};

constexpr std::int32_t kProducts = 60;
// Must stay below 16, the step between orders in the line ids that Order builds.
constexpr int kMaxLines = 5;

}  // namespace

// One customer for eight orders, but at least ten: 2000 orders give 250 customers, while 50 orders
// give 10 rather than 6.
Dataset::Dataset(std::int32_t orders)
    : m_nCustomers(std::max(10, orders / 8)), m_nProducts(kProducts), m_nOrders(orders) {}

CustomerData Dataset::Customer(std::int32_t id) const {
    CustomerData c;
    c.id = id;
    // The number makes the name unique, so the name key can find it again.
    c.name = std::string(PickFrom(kNameFirst, id, 1)) + " " + PickFrom(kNameSecond, id, 2) + " " +
             std::to_string(id);
    c.city = kCities[static_cast<std::size_t>(Pick(id, 3, kCities.size()))].city;
    // Multiples of 500, from 500 up to 500 * 40 = 20000.
    c.creditLimit = TavDecimal(11, 2, std::int64_t{500} * (1 + Pick(id, 4, 40)));
    // The day stops at 28 so that it exists in any month, February included; the years run from
    // 2008 to 2023.
    c.since =
        Tavoren::TavDate::Date(1 + Pick(id, 5, 12), 1 + Pick(id, 6, 28), 2008 + Pick(id, 7, 16));
    c.notes = std::string(PickFrom(kNotes, id, 8)) + " Customer since " +
              std::to_string(Tavoren::TavDate::Year(c.since)) + ".";
    return c;
}

ProductData Dataset::Product(std::int32_t id) const {
    ProductData p;
    p.id = id;
    std::string code = std::to_string(id);
    // Pads to four digits: 7 becomes P-0007. The min keeps the unsigned subtraction from wrapping
    // for longer numbers, so 12345 becomes P-12345.
    p.code = "P-" + std::string(4 - std::min<std::size_t>(code.size(), 4), '0') + code;
    p.description =
        std::string(PickFrom(kProductKind, id, 11)) + ", " + PickFrom(kProductSize, id, 12);
    // 1.50 to 249.99
    p.price = TavDecimal::FromUnscaled(Tavoren::Int128(150 + Pick(id, 13, 24850)), 9, 2);
    p.stock = 20 + Pick(id, 14, 500);
    return p;
}

OrderData Dataset::Order(std::int32_t id) const {
    OrderData o;
    o.id = id;
    o.customerId = 1 + Pick(id, 21, m_nCustomers);
    // 2024 is a leap year, so the 366 offsets, 0 to 365, cover it from 1 January to 31 December.
    o.date = Tavoren::TavDate::Date(1, 1, 2024) + Pick(id, 22, 366);
    o.status = PickFrom(kStatus, id, 23);
    const int lines = 1 + Pick(id, 24, kMaxLines);
    for (int n = 1; n <= lines; ++n) {
        const std::int64_t lineId = static_cast<std::int64_t>(id) * 16 + n;
        o.lines.push_back({static_cast<std::int16_t>(n), 1 + Pick(lineId, 25, m_nProducts),
                           1 + Pick(lineId, 26, 12)});
    }
    return o;
}

TavDecimal Dataset::OrderTotal(const OrderData& order) const {
    TavDecimal total(13, 2, std::int64_t{0});
    for (const LineData& line : order.lines) {
        // The price comes from the product as generated, not from the line, which holds only a
        // product number and a quantity. An order without lines totals zero.
        total.Assign(total + Product(line.productId).price * TavDecimal(9, 0, line.quantity));
    }
    return total;
}

const std::vector<std::string>& Dataset::Cities() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::string> cities = [] {
        std::vector<std::string> list;
        list.reserve(kCities.size());
        for (const CityTax& c : kCities) list.emplace_back(c.city);
        return list;
    }();
    return cities;
}

// The match is exact, including case. An unknown city yields 0.0 and no error, which a caller
// can't tell from a zero rate.
double Dataset::TaxRate(std::string_view city) {
    for (const CityTax& c : kCities) {
        if (city == c.city) return c.rate;
    }
    return 0.0;
}

}  // namespace OrderEntry
