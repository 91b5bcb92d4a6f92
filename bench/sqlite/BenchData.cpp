/*
 * Builds repeatable article and sale records from a seeded generator, converts dates and times to
 * and from fixed-width column texts, and folds whole records into one running 64-bit value. Both
 * makers take their values from a single generator per call, so adding, removing or moving a draw
 * changes the values that come after it. Formatting rests on one zero-padding digit writer, and
 * parsing on one strict digit reader that runs after the length and separators have been checked.
 * The folds chain Mix through the fields, so each step depends on the hash before it and the field
 * order is part of the result.
 */
#include "BenchData.h"

#include <bit>
#include <chrono>
#include <random>

namespace TavorenBench {

namespace {

constexpr const char* kWords[] = {"Bolt",   "Bracket", "Cable",  "Clamp", "Filter", "Gasket",
                                  "Hinge",  "Lever",   "Nozzle", "Panel", "Pulley", "Relay",
                                  "Sensor", "Spring",  "Valve",  "Washer"};
constexpr const char* kRegions[] = {"NORTH", "SOUTH", "EAST", "WEST", "CENTRAL"};
constexpr const char* kFirst[] = {"Anders", "Beatriz", "Chen", "Dana", "Emil",
                                  "Farah",  "Goran",   "Hana", "Ines", "Jonas"};
constexpr const char* kLast[] = {"Berg", "Costa", "Dahl",  "Evers",  "Fonseca",
                                 "Graf", "Holm",  "Ivers", "Jensen", "Kraus"};

// Dates from 2015 on, within about ten years.
CivilDate RandomDate(std::mt19937& rng) {
    using namespace std::chrono;
    const sys_days start = year{2015} / January / 1;
    // Offsets run from 0 to 3649 days, so the last possible date is 2024-12-28. Going through
    // sys_days leaves month lengths and leap years to the calendar types.
    const year_month_day ymd{start + days{static_cast<int>(rng() % 3650)}};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// Fills exactly width characters from the right, padding with zeros and writing no terminator.
// Higher digits that do not fit are dropped: 7 at width 2 gives "07", 123 gives "23".
std::size_t Digits(char* out, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return static_cast<std::size_t>(width);
}

}  // namespace

std::vector<ArticleData> MakeArticles(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<ArticleData> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        ArticleData& a = out[i];
        a.id = static_cast<std::int32_t>(i + 1);
        char code[16] = "A";
        // A drawn 42 gives "A00000042": the letter plus eight digits, the nine characters taken on
        // the next line. The Code field is declared with 12.
        Digits(code + 1, rng() % 100000000, 8);
        a.code.assign(code, 9);
        a.name = kWords[rng() % 16];
        a.name += ' ';
        for (int k = 0; k < 6; ++k) {
            const auto letter = static_cast<char>('a' + rng() % 26);
            // Each letter costs two draws, one for the letter and one whose low bit picks the
            // case. A finished name has at most 7 + 1 + 6 + 1 + 3 = 18 characters, within the 30
            // declared for Name.
            a.name += (rng() & 1) ? static_cast<char>(letter - 'a' + 'A') : letter;
        }
        a.name += ' ';
        a.name += std::to_string(rng() % 1000);
        a.category = static_cast<std::int16_t>(rng() % 10);
        // Adding 1 after the modulo keeps the price from 1 to 999999 cents, never zero.
        a.priceCents = static_cast<std::int64_t>(rng() % 999999) + 1;
        a.stock = static_cast<std::int32_t>(rng() % 5000);
        a.weight = static_cast<double>(rng() % 100000) / 1000.0;
        a.created = RandomDate(rng);
        // A day has 24 * 3600 * 100 = 8640000 hundredths, so the largest draw is 23:59:59.99.
        a.checked = static_cast<std::int32_t>(rng() % 8640000);
        a.active = static_cast<std::uint8_t>(rng() % 2);
    }
    return out;
}

std::vector<SaleData> MakeSales(std::size_t count, std::size_t articles, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<SaleData> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        SaleData& s = out[i];
        s.id = static_cast<std::int32_t>(i + 1);
        // The article count must not be zero when sales are asked for, since it is the divisor
        // here. The result runs from 1 to that count, matching the ids MakeArticles gives.
        s.articleId = static_cast<std::int32_t>(rng() % articles) + 1;
        s.customer = std::string(kFirst[rng() % 10]) + " " + kLast[rng() % 10];
        s.region = kRegions[rng() % 5];
        s.qty = static_cast<std::int16_t>(rng() % 10 + 1);
        s.unitPriceCents = static_cast<std::int64_t>(rng() % 99999) + 1;
        // Computed in 64 bits from the two fields just drawn, so it must follow them: 1250 cents
        // times 6 gives 7500.
        s.amountCents = s.unitPriceCents * s.qty;
        s.soldOn = RandomDate(rng);
        s.soldAt = static_cast<std::int32_t>(rng() % 8640000);
        s.status = static_cast<std::uint8_t>(rng() % 4);
    }
    return out;
}

// Writes ten characters without a terminator, so callers must use the returned length. A default
// CivilDate becomes "0000-00-00", which ParseDate reads back as the same zero date.
std::size_t FormatDate(const CivilDate& d, char* out) {
    Digits(out, static_cast<std::uint64_t>(d.year), 4);
    out[4] = '-';
    Digits(out + 5, static_cast<std::uint64_t>(d.month), 2);
    out[7] = '-';
    Digits(out + 8, static_cast<std::uint64_t>(d.day), 2);
    return 10;
}

std::size_t FormatTime(std::int32_t hundredths, char* out) {
    const auto h = static_cast<std::uint64_t>(hundredths);
    // For 4953025 the hours are 13; 825 whole minutes leave 45, 49530 whole seconds leave 30, and
    // the rest is 25, giving "13:45:30.25".
    Digits(out, h / 360000, 2);
    out[2] = ':';
    Digits(out + 3, h / 6000 % 60, 2);
    out[5] = ':';
    Digits(out + 6, h / 100 % 60, 2);
    out[8] = '.';
    Digits(out + 9, h % 100, 2);
    return 11;
}

namespace {

// The digits of text[from, to) as a number; false when one is no digit.
bool ReadDigits(std::string_view text, std::size_t from, std::size_t to, std::int64_t& v) {
    v = 0;
    // An empty range counts as a failure, and the bound is tested before any character is read.
    if (to > text.size() || from >= to) {
        return false;
    }
    for (std::size_t i = from; i < to; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    return true;
}

}  // namespace

CivilDate ParseDate(std::string_view text) {
    std::int64_t y = 0;
    std::int64_t m = 0;
    std::int64_t d = 0;
    // The length test comes first, so the separator positions exist by the time they are indexed.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !ReadDigits(text, 0, 4, y) ||
        !ReadDigits(text, 5, 7, m) || !ReadDigits(text, 8, 10, d)) {
        return {};
    }
    return {static_cast<std::int32_t>(y), static_cast<std::int32_t>(m),
            static_cast<std::int32_t>(d)};
}

std::int32_t ParseTime(std::string_view text) {
    std::int64_t h = 0;
    std::int64_t m = 0;
    std::int64_t s = 0;
    std::int64_t c = 0;
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.' ||
        !ReadDigits(text, 0, 2, h) || !ReadDigits(text, 3, 5, m) || !ReadDigits(text, 6, 8, s) ||
        !ReadDigits(text, 9, 11, c)) {
        return 0;
    }
    // Undoes FormatTime: 13:45:30.25 becomes 825 minutes, then 49530 seconds, then 4953025
    // hundredths.
    return static_cast<std::int32_t>(((h * 60 + m) * 60 + s) * 100 + c);
}

// Packs the date into decimal places, so 2024-03-15 becomes 20240315.
std::uint64_t DateNumber(const CivilDate& d) {
    return static_cast<std::uint64_t>(d.year) * 10000 + static_cast<std::uint64_t>(d.month) * 100 +
           static_cast<std::uint64_t>(d.day);
}

namespace {

// Looks only at the length and the last byte, so the cost does not grow with the text: "Bolt" adds
// 4 + 116 = 120, and an empty text adds 0. The unsigned cast keeps bytes above 127 from turning
// negative.
std::uint64_t FoldText(std::uint64_t h, const std::string& s) {
    return Mix(h, s.size() + (s.empty() ? 0U : static_cast<unsigned char>(s.back())));
}

}  // namespace

std::uint64_t Fold(std::uint64_t h, const ArticleData& a) {
    h = Mix(h, static_cast<std::uint64_t>(a.id));
    h = FoldText(h, a.code);
    h = FoldText(h, a.name);
    h = Mix(h, static_cast<std::uint64_t>(a.category));
    h = Mix(h, static_cast<std::uint64_t>(a.priceCents));
    h = Mix(h, static_cast<std::uint64_t>(a.stock));
    // Takes the bits of the double as they are; a numeric cast would lose the fraction and fold
    // 0.25 as 0.
    h = Mix(h, std::bit_cast<std::uint64_t>(a.weight));
    h = Mix(h, DateNumber(a.created));
    h = Mix(h, static_cast<std::uint64_t>(a.checked));
    return Mix(h, a.active);
}

std::uint64_t Fold(std::uint64_t h, const SaleData& s) {
    h = Mix(h, static_cast<std::uint64_t>(s.id));
    h = Mix(h, static_cast<std::uint64_t>(s.articleId));
    h = FoldText(h, s.customer);
    h = FoldText(h, s.region);
    h = Mix(h, static_cast<std::uint64_t>(s.qty));
    h = Mix(h, static_cast<std::uint64_t>(s.unitPriceCents));
    h = Mix(h, static_cast<std::uint64_t>(s.amountCents));
    h = Mix(h, DateNumber(s.soldOn));
    h = Mix(h, static_cast<std::uint64_t>(s.soldAt));
    return Mix(h, s.status);
}

}  // namespace TavorenBench
