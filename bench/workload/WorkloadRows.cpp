/*
 * Makes the customer and line records from a seeded generator and folds records into a running
 * hash. Each field takes the next numbers from one generator, so adding, dropping or reordering a
 * draw changes all the values after it for the same seed.
 */
#include "WorkloadRows.h"

#include <bit>
#include <cstdio>
#include <random>

namespace TavorenWorkload {

namespace {

constexpr std::string_view kFirst[] = {"anna",  "Bruno", "CARLA", "dieter", "Eva",   "frank",
                                       "Greta", "hans",  "Ines",  "JONAS",  "karin", "Lukas"};
constexpr std::string_view kCities[] = {"Basel",  "Bern",   "Chur", "Genf",
                                        "Luzern", "Sitten", "Zug",  "Zurich"};
constexpr std::int32_t kFirstDay = 80000;  // 13 January 220 (serial 1: 1 January of year 1)
constexpr std::int32_t kHundredthsPerDay = 8640000;

}  // namespace

std::vector<Customer> MakeCustomers(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Customer> out(count);
    char text[48];
    for (std::size_t i = 0; i < count; ++i) {
        Customer& c = out[i];
        c.id = static_cast<std::int32_t>(i + 1);
        const std::string_view first = kFirst[rng() % std::size(kFirst)];
        // With count = 1000 the number runs from 0 to 250, giving 12 * 251 = 3012 possible names,
        // few enough for some to repeat. The precision argument is needed because a string_view
        // need not end in a null character.
        std::snprintf(text, sizeof text, "%.*s Customer %u", static_cast<int>(first.size()),
                      first.data(), static_cast<unsigned>(rng() % (count / 4 + 1)));
        c.name.Assign(text);
        c.city.Assign(kCities[rng() % std::size(kCities)]);
        std::snprintf(text, sizeof text, "K-%08u", static_cast<unsigned>(rng() % 100000000));
        c.code.Assign(text);
        c.qty = static_cast<std::int32_t>(rng() % 10000);
        // Some prices are negative: the range is -100000 to 9899999 cents, or -1000.00 to
        // 98999.99.
        c.priceCents = static_cast<std::int64_t>(rng() % 10000000) - 100000;
        c.balanceCents = static_cast<std::int64_t>(rng() % 1000000000) - 50000000;
        c.sinceDay = kFirstDay + static_cast<std::int32_t>(rng() % 4000);
        // Eighths are exact in binary, and the largest, 99999 / 8 = 12499.875, fits even a 4-byte
        // float, so a stored weight can come back bit for bit as Fold needs.
        c.weight = static_cast<double>(rng() % 100000) / 8.0;
        c.status = static_cast<std::int16_t>(rng() % 8);
        c.checked = static_cast<std::int32_t>(rng() % kHundredthsPerDay);
        c.active = static_cast<std::uint8_t>(rng() % 2);
    }
    return out;
}

std::vector<Line> MakeLines(std::size_t count, std::size_t customers, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Line> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        Line& l = out[i];
        l.id = static_cast<std::int32_t>(i + 1);
        // Gives ids from 1 to `customers`, matching MakeCustomers; `customers` must not be 0,
        // since the remainder would then be undefined.
        l.customerId = static_cast<std::int32_t>(rng() % customers) + 1;
        // Quantities run from 0 to 11, so about half pass the view's Qty > 5; status runs from 0
        // to 7 and about half pass Status < 4, leaving roughly a quarter of the lines.
        l.qty = static_cast<std::int16_t>(rng() % 12);
        l.amountCents = static_cast<std::int64_t>(rng() % 100000000);
        l.day = kFirstDay + static_cast<std::int32_t>(rng() % 4000);
    }
    return out;
}

// The result depends on field order, so hashes compare only between sides that fold in this order.
std::uint64_t Fold(std::uint64_t h, const Customer& c) {
    h = Mix(h, static_cast<std::uint64_t>(c.id));
    h = FoldText(h, c.name.View());
    h = FoldText(h, c.city.View());
    h = FoldText(h, c.code.View());
    h = Mix(h, static_cast<std::uint64_t>(c.qty));
    h = Mix(h, static_cast<std::uint64_t>(c.priceCents));
    h = Mix(h, static_cast<std::uint64_t>(c.balanceCents));
    h = Mix(h, static_cast<std::uint64_t>(c.sinceDay));
    // The raw bits are mixed, since a conversion to an integer would drop the fraction.
    h = Mix(h, std::bit_cast<std::uint64_t>(c.weight));
    h = Mix(h, static_cast<std::uint64_t>(c.status));
    h = Mix(h, static_cast<std::uint64_t>(c.checked));
    return Mix(h, c.active);
}

std::uint64_t Fold(std::uint64_t h, const Line& l) {
    h = Mix(h, static_cast<std::uint64_t>(l.id));
    h = Mix(h, static_cast<std::uint64_t>(l.customerId));
    h = Mix(h, static_cast<std::uint64_t>(l.qty));
    h = Mix(h, static_cast<std::uint64_t>(l.amountCents));
    return Mix(h, static_cast<std::uint64_t>(l.day));
}

}  // namespace TavorenWorkload
