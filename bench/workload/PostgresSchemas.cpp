/*
 * Builds the SQL texts and the row conversion functions for two table layouts, so that one caller
 * can run the same steps on either. The natural layout keeps money as bigint cents; the driver
 * layout copies the driver's own tables, with numeric money and columns that may be null.
 * NaturalForm and DriverForm hold just these differences, and the bind and read templates take one
 * of them as a parameter. Parameters and columns are matched by position, so the column lists, the
 * binders and the readers have to keep one order. ExpectSameRows then compares stored tables
 * inside the server.
 */
#include "PostgresSchemas.h"

#include <libpq-fe.h>

#include "PostgresBinary.h"

namespace TavorenWorkload {

namespace {

// numeric's binary form: four 16-bit words (the digit count, the weight of
// the first digit as a power of 10000, the sign, the display scale), then
// the base-10000 digits, most significant first.
constexpr std::uint16_t kNumericNegative = 0x4000;
constexpr std::uint16_t kMoneyScale = 2;
// A bigint's worth of cents: five whole digits and one of hundredths.
constexpr std::size_t kMaxNumericBytes = 8 + 2 * 6;

std::size_t EncodeCents(std::int64_t cents, char (&out)[kMaxNumericBytes]) {
    // Negating as unsigned gives the right magnitude even for the lowest 64-bit value, which has
    // no positive counterpart.
    std::uint64_t rest =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    // Collected from the least significant digit: the hundredths first.
    std::uint16_t digits[6];
    int count = 0;
    // A base-10000 digit after the point counts ten-thousandths, so the cents are scaled by 100.
    // For 123456 cents this digit is 5600 and the loop adds 1234, giving 1234.5600.
    digits[count++] = static_cast<std::uint16_t>(rest % 100 * 100);
    for (rest /= 100; rest != 0; rest /= 10000) {
        digits[count++] = static_cast<std::uint16_t>(rest % 10000);
    }
    // One digit lies after the point, so the first has weight count - 2: 0 for the two digits of
    // 1234.56, and -1 for 5 cents, which is the single digit 500.
    const std::uint16_t words[4] = {htons(static_cast<std::uint16_t>(count)),
                                    htons(static_cast<std::uint16_t>(count - 2)),
                                    htons(cents < 0 ? kNumericNegative : 0), htons(kMoneyScale)};
    std::memcpy(out, words, sizeof words);
    for (int i = 0; i < count; ++i) {
        const std::uint16_t d = htons(digits[count - 1 - i]);
        std::memcpy(out + sizeof words + 2 * i, &d, 2);
    }
    return sizeof words + 2 * static_cast<std::size_t>(count);
}

std::int64_t DecodeCents(const char* p, int length) {
    const int count = ReadBinary<std::int16_t>(p);
    const int weight = ReadBinary<std::int16_t>(p + 2);
    const auto sign = ReadBinary<std::uint16_t>(p + 4);
    // NaN and the infinities carry other sign words and are refused here, as is a length that does
    // not fit the digit count.
    if (length != 8 + 2 * count || (sign != 0 && sign != kNumericNegative)) {
        throw WorkloadError("a money column holds no finite numeric");
    }
    // Zero can arrive with no digits at all.
    if (count == 0) {
        return 0;
    }
    std::int64_t digits = 0;
    for (int i = 0; i < count; ++i) {
        digits = digits * 10000 + ReadBinary<std::int16_t>(p + 8 + 2 * i);
    }
    // The last digit weighs 10000^last.
    const int last = weight - (count - 1);
    if (last < -1) {
        throw WorkloadError("a money column holds more than two places");
    }
    // Trailing zero digits may be left out, so the last digit's weight decides the scaling.
    // 1234.56 has digits 1234 and 5600 with last -1: 12345600 / 100 is 123456 cents. 10000.00 can
    // come as the single digit 1 with last 1: 1 * 100, then * 10000 in the loop, is 1000000 cents.
    std::int64_t cents = last == -1 ? digits / 100 : digits * 100;
    for (int i = 0; i < last; ++i) {
        cents *= 10000;
    }
    return sign == kNumericNegative ? -cents : cents;
}

// The column forms of the natural schema: NOT NULL columns, money in
// bigint cents.
struct NaturalForm {
    // Reads sizeof(T) bytes without looking at the value's length, so T has to be as wide as the
    // column's type: 2 bytes for smallint, 4 for integer, 8 for time.
    template <typename T>
    static T Value(const PGresult* r, int row, int column) {
        return ReadBinary<T>(r, row, column);
    }
    static std::int64_t Cents(const PGresult* r, int row, int column) {
        return ReadBinary<std::int64_t>(r, row, column);
    }
    static std::int32_t Day(const PGresult* r, int row, int column) {
        // The server counts from 1 January 2000, so a stored 0 becomes serial 730120 and a 1
        // becomes 730121.
        return ReadBinary<std::int32_t>(r, row, column) + kSerialOf2000;
    }
    static void AddCents(BinaryParams& p, std::int64_t cents) { p.Add(cents); }
};

// The column forms of the driver's schema: money as numeric(p,s), and a
// null field stored as SQL NULL, which the record reads as zero (a date as
// serial 0, no date).
struct DriverForm {
    template <typename T>
    static T Value(const PGresult* r, int row, int column) {
        // The null test has to come first: libpq returns an empty string for a null field, which
        // has too few bytes for ReadBinary. ReadText needs no such test, as a null has length 0
        // and gives an empty text.
        return PQgetisnull(r, row, column) ? T{} : ReadBinary<T>(r, row, column);
    }
    static std::int64_t Cents(const PGresult* r, int row, int column) {
        return PQgetisnull(r, row, column)
                   ? 0
                   : DecodeCents(PQgetvalue(r, row, column), PQgetlength(r, row, column));
    }
    static std::int32_t Day(const PGresult* r, int row, int column) {
        // Tested before the shift, since a null has to give 0 and not the serial of 1 January
        // 2000.
        return PQgetisnull(r, row, column) ? 0 : NaturalForm::Day(r, row, column);
    }
    static void AddCents(BinaryParams& p, std::int64_t cents) {
        // A local buffer is enough because AddBytes copies it into the parameter list.
        char numeric[kMaxNumericBytes];
        p.AddBytes(numeric, EncodeCents(cents, numeric));
    }
};

// The calls fill $1 to $12 in column order. The texts are passed by pointer, so c has to outlive
// the statement's execution. The other values take at most 72 of the 128 bytes in BinaryParams,
// with both amounts as full-length numerics.
template <typename Form>
void BindCustomer(BinaryParams& p, const Customer& c) {
    p.Add(c.id);
    p.AddText(c.name.View());
    p.AddText(c.city.View());
    p.AddText(c.code.View());
    p.Add(c.qty);
    Form::AddCents(p, c.priceCents);
    Form::AddCents(p, c.balanceCents);
    p.Add(c.sinceDay - kSerialOf2000);
    p.Add(c.weight);
    p.Add(c.status);
    // Widened before multiplying, both because the server's time takes 8 bytes and because the
    // product can pass the 32-bit range. 250 hundredths become 2500000 microseconds.
    p.Add(std::int64_t{c.checked} * kMicrosPerHundredth);
    // Add accepts only 2, 4 or 8 byte values, and the column is a smallint, so the single byte is
    // widened.
    p.Add(std::int16_t{c.active});
}

// The customer may start at any column given by first, such as 1 when a _rowptr stands in front of
// it.
template <typename Form>
void ReadCustomer(const PGresult* r, int row, int first, Customer& c) {
    c.id = Form::template Value<std::int32_t>(r, row, first);
    ReadText(r, row, first + 1, c.name);
    ReadText(r, row, first + 2, c.city);
    ReadText(r, row, first + 3, c.code);
    c.qty = Form::template Value<std::int32_t>(r, row, first + 4);
    c.priceCents = Form::Cents(r, row, first + 5);
    c.balanceCents = Form::Cents(r, row, first + 6);
    c.sinceDay = Form::Day(r, row, first + 7);
    c.weight = Form::template Value<double>(r, row, first + 8);
    c.status = Form::template Value<std::int16_t>(r, row, first + 9);
    // Back from microseconds to hundredths; the division drops anything finer.
    c.checked = static_cast<std::int32_t>(Form::template Value<std::int64_t>(r, row, first + 10) /
                                          kMicrosPerHundredth);
    c.active = static_cast<std::uint8_t>(Form::template Value<std::int16_t>(r, row, first + 11));
}

template <typename Form>
void BindLine(BinaryParams& p, const Line& l) {
    p.Add(l.id);
    p.Add(l.customerId);
    p.Add(l.qty);
    Form::AddCents(p, l.amountCents);
    p.Add(l.day - kSerialOf2000);
}

template <typename Form>
void ReadLine(const PGresult* r, int row, int first, Line& l) {
    l.id = Form::template Value<std::int32_t>(r, row, first);
    l.customerId = Form::template Value<std::int32_t>(r, row, first + 1);
    l.qty = Form::template Value<std::int16_t>(r, row, first + 2);
    l.amountCents = Form::Cents(r, row, first + 3);
    l.day = Form::Day(r, row, first + 4);
}

// Puts the form's functions into the schema, so the choice of form travels with its SQL and the
// two cannot be mixed.
template <typename Form>
void UseForm(PostgresSchema& s) {
    s.bindCustomer = BindCustomer<Form>;
    s.bindLine = BindLine<Form>;
    s.readCustomer = ReadCustomer<Form>;
    s.readLine = ReadLine<Form>;
}

constexpr const char* kDriverCustomerColumns[] = {"id",     "name",   "city",    "code",
                                                  "qty",    "price",  "balance", "since",
                                                  "weight", "status", "checked", "active"};
constexpr const char* kDriverLineColumns[] = {"id", "customerid", "qty", "amount", "day"};

// With alias "c" the list reads "c.id, c.name, ..."; with a null alias the names stand alone.
template <std::size_t N>
std::string Columns(const char* alias, const char* const (&names)[N]) {
    std::string out;
    for (const char* n : names) {
        out += out.empty() ? "" : ", ";
        out += alias == nullptr ? std::string(n) : std::string(alias) + "." + n;
    }
    return out;
}

// The queries both schemas write alike, on their own column names.
void KeyedQueries(PostgresSchema& s, const std::string& prefix, const std::string& columns,
                  const std::string& lineColumns) {
    // The count has to equal the values BindCustomer adds, as the 5 below has to equal those of
    // BindLine.
    const std::string values = " (" + columns + ") VALUES (" + NumberedParameters(12, '$') + ")";
    s.insertCustomer = "INSERT INTO " + prefix + "customer" + values;
    s.insertInto = "INSERT INTO " + prefix + "customer_insert" + values;
    s.insertLine = "INSERT INTO " + prefix + "line (" + lineColumns + ") VALUES (" +
                   NumberedParameters(5, '$') + ")";
    s.emptyInsert = "TRUNCATE " + prefix + "customer_insert";
    const std::string select = "SELECT " + columns + " FROM " + prefix + "customer";
    s.get = select + " WHERE id = $1";
    s.scan = select + " ORDER BY id";
    s.page = select + " WHERE id >= $1 ORDER BY id LIMIT " + std::to_string(kPageRows);
}

}  // namespace

PostgresSchema NaturalPostgresSchema(const std::string& prefix) {
    PostgresSchema s;
    const std::string customer = prefix + "customer";
    const std::string insert = prefix + "customer_insert";
    const std::string line = prefix + "line";
    // The create list has to run in order: old tables dropped first, then each table before its
    // index.
    s.create.push_back("DROP TABLE IF EXISTS " + customer + ", " + insert + ", " + line);
    for (const std::string& table : {customer, insert}) {
        s.create.push_back(
            "CREATE TABLE " + table +
            " (id integer PRIMARY KEY, name text NOT NULL, city text NOT NULL,"
            " code text NOT NULL, qty integer NOT NULL, price bigint NOT NULL,"
            " balance bigint NOT NULL, since date NOT NULL, weight double precision NOT NULL,"
            " status smallint NOT NULL, checked time NOT NULL, active smallint NOT NULL)");
        s.create.push_back("CREATE INDEX " + table + "_name ON " + table + " (lower(name))");
    }
    s.create.push_back("CREATE TABLE " + line +
                       " (id integer PRIMARY KEY, customer_id integer NOT NULL,"
                       " qty smallint NOT NULL, amount bigint NOT NULL, day date NOT NULL)");
    // The id is named as a second column so that one customer's lines come out of the index in id
    // order.
    s.create.push_back("CREATE INDEX " + line + "_customer ON " + line + " (customer_id, id)");

    KeyedQueries(s, prefix, kNaturalCustomerColumns, "id, customer_id, qty, amount, day");
    // The id is the key the update names.
    s.getForUpdate = s.get;
    // The customer starts at this column of getForUpdate, and column 0 is also the key that goes
    // into the update as $1.
    s.forUpdateFirst = 0;
    s.update = "UPDATE " + customer + " SET qty = $2 WHERE id = $1";
    s.view = NaturalViewSql(customer, line);
    UseForm<NaturalForm>(s);
    return s;
}

PostgresSchema DriverPostgresSchema(const std::string& prefix, const std::string& driverPrefix) {
    PostgresSchema s;
    const std::string customer = prefix + "customer";
    const std::string insert = prefix + "customer_insert";
    const std::string line = prefix + "line";
    s.create.push_back("DROP TABLE IF EXISTS " + customer + ", " + insert + ", " + line);
    // The driver's tables have to exist already, since LIKE copies their definitions. The inserts
    // name neither _rowptr nor _rowver, so those get their values from the defaults or identity
    // that INCLUDING ALL brings along.
    for (const char* table : {"customer", "customer_insert", "line"}) {
        s.create.push_back("CREATE TABLE " + prefix + table + " (LIKE " + driverPrefix + table +
                           " INCLUDING ALL)");
    }

    const std::string columns = Columns(nullptr, kDriverCustomerColumns);
    KeyedQueries(s, prefix, columns, Columns(nullptr, kDriverLineColumns));
    s.getForUpdate = "SELECT _rowptr, " + columns + " FROM " + customer + " WHERE id = $1";
    // Column 0 is the _rowptr, which the update takes as $1 in place of the id, so the customer's
    // fields start at 1.
    s.forUpdateFirst = 1;
    // Other programs on these tables watch the row version.
    s.update = "UPDATE " + customer + " SET qty = $2, _rowver = _rowver + 1 WHERE _rowptr = $1";
    // The library's view walks the customers in record order.
    s.view = "SELECT " + Columns("c", kDriverCustomerColumns) + ", " +
             Columns("l", kDriverLineColumns) + " FROM " + customer + " AS c JOIN " + line +
             " AS l ON l.customerid = c.id WHERE l.qty > 5 AND c.status < 4"
             " ORDER BY c._rowptr, l.id";
    UseForm<DriverForm>(s);
    return s;
}

// Compares whole rows, with every column and with duplicates counted, so both tables need the same
// columns in the same order. The insert table is not compared.
void ExpectSameRows(HandWrittenPostgres& side, const std::string& prefix,
                    const std::string& driverPrefix) {
    for (const char* table : {"customer", "line"}) {
        const std::string mine = "TABLE " + prefix + table;
        const std::string theirs = "TABLE " + driverPrefix + table;
        // EXCEPT ALL in one direction misses rows that only the other table has, so both are
        // counted. Rows a, a, b against a, b leave one a from the first direction and none from
        // the second, a count of 1.
        const std::string differing = "SELECT count(*) FROM ((" + mine + " EXCEPT ALL " + theirs +
                                      ") UNION ALL (" + theirs + " EXCEPT ALL " + mine + ")) AS d";
        if (side.QueryText(differing) != "0") {
            throw WorkloadError(std::string("the stored rows of ") + table +
                                " differ from the driver's");
        }
    }
}

}  // namespace TavorenWorkload
