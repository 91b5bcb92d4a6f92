/*
 * Builds the SQL texts for two SQLite layouts of the same customer and line records and pairs each
 * layout with the functions that bind and read its rows. Column lists, numbered parameters,
 * binders and readers agree by position alone, so a column that moves must move in all of them.
 * The natural layout stores the struct values as they are, while the driver layout converts money
 * to doubles and dates and times to text on the way in and back on the way out. A separate check
 * compares the stored rows of two databases in the driver layout.
 */
#include "SqliteSchemas.h"

#include <sqlite3.h>

#include "BenchData.h"
#include "platform/TavDate.h"

namespace TavorenWorkload {

using TavorenBench::Quote;

namespace {

// The text is fetched before its byte count, the order SQLite asks for, since fetching may convert
// the value and change its length. Assign cuts anything longer than N bytes.
template <std::size_t N>
void ReadText(sqlite3_stmt* stmt, int column, FixedText<N>& out) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    out.Assign({text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))});
}

// SQLITE_STATIC makes SQLite keep the pointer instead of a copy, so the record must stay alive and
// unchanged until the statement has run or the parameter is bound again.
template <std::size_t N>
void BindText(sqlite3_stmt* stmt, int index, const FixedText<N>& t) {
    sqlite3_bind_text(stmt, index, t.data, t.length, SQLITE_STATIC);
}

// The view points into SQLite's own memory and ends with the next step, reset or finalize of the
// statement, so callers parse it at once. A NULL column gives an empty view.
std::string_view ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
             : std::string_view();
}

// ---- natural -------------------------------------------------------------------------

void BindNaturalCustomer(sqlite3_stmt* s, const Customer& c, SqliteSchema::Scratch&) {
    // Parameters count from 1 and follow kNaturalCustomerColumns, whereas result columns in the
    // readers count from 0.
    sqlite3_bind_int(s, 1, c.id);
    BindText(s, 2, c.name);
    BindText(s, 3, c.city);
    BindText(s, 4, c.code);
    sqlite3_bind_int(s, 5, c.qty);
    sqlite3_bind_int64(s, 6, c.priceCents);
    sqlite3_bind_int64(s, 7, c.balanceCents);
    sqlite3_bind_int(s, 8, c.sinceDay);
    sqlite3_bind_double(s, 9, c.weight);
    sqlite3_bind_int(s, 10, c.status);
    sqlite3_bind_int(s, 11, c.checked);
    sqlite3_bind_int(s, 12, c.active);
}

// `first` is the result column that holds the id, which lets one reader serve several queries: 0
// for a plain get, 1 for getForUpdate, where the row key comes first.
void ReadNaturalCustomer(sqlite3_stmt* stmt, int first, Customer& c) {
    c.id = sqlite3_column_int(stmt, first);
    ReadText(stmt, first + 1, c.name);
    ReadText(stmt, first + 2, c.city);
    ReadText(stmt, first + 3, c.code);
    c.qty = sqlite3_column_int(stmt, first + 4);
    c.priceCents = sqlite3_column_int64(stmt, first + 5);
    c.balanceCents = sqlite3_column_int64(stmt, first + 6);
    c.sinceDay = sqlite3_column_int(stmt, first + 7);
    c.weight = sqlite3_column_double(stmt, first + 8);
    c.status = static_cast<std::int16_t>(sqlite3_column_int(stmt, first + 9));
    c.checked = sqlite3_column_int(stmt, first + 10);
    c.active = static_cast<std::uint8_t>(sqlite3_column_int(stmt, first + 11));
}

void BindNaturalLine(sqlite3_stmt* s, const Line& l, SqliteSchema::Scratch&) {
    sqlite3_bind_int(s, 1, l.id);
    sqlite3_bind_int(s, 2, l.customerId);
    sqlite3_bind_int(s, 3, l.qty);
    sqlite3_bind_int64(s, 4, l.amountCents);
    sqlite3_bind_int(s, 5, l.day);
}

// In the view the line follows twelve customer columns, so its id is in column 12 and its day in
// column 16.
void ReadNaturalLine(sqlite3_stmt* stmt, int first, Line& l) {
    l.id = sqlite3_column_int(stmt, first);
    l.customerId = sqlite3_column_int(stmt, first + 1);
    l.qty = static_cast<std::int16_t>(sqlite3_column_int(stmt, first + 2));
    l.amountCents = sqlite3_column_int64(stmt, first + 3);
    l.day = sqlite3_column_int(stmt, first + 4);
}

// ---- the driver's ----------------------------------------------------------------------

constexpr std::string_view kCustomerNames[] = {"Id",     "Name",   "City",    "Code",
                                               "Qty",    "Price",  "Balance", "Since",
                                               "Weight", "Status", "Checked", "Active"};
constexpr std::string_view kLineNames[] = {"Id", "CustomerId", "Qty", "Amount", "Day"};

// Joins the quoted names with commas, each behind the alias if there is one: alias "l" puts "l."
// before every quoted name, and an empty alias leaves the names bare for inserts and single-table
// selects.
template <std::size_t N>
std::string Columns(std::string_view alias, const std::string_view (&names)[N]) {
    std::string out;
    for (std::string_view n : names) {
        out += out.empty() ? "" : ",";
        out += alias.empty() ? Quote(n) : std::string(alias) + "." + Quote(n);
    }
    return out;
}

TavorenBench::CivilDate CivilOf(std::int32_t serial) {
    const Tavoren::TavDate::Calendar c = Tavoren::TavDate(serial).CalendarParts();
    return {c.year, c.month, c.day};
}

// TavDate::Date takes month, day, year, while CivilDate is filled as year, month, day in CivilOf;
// swapping them would still compile.
std::int32_t SerialOf(const TavorenBench::CivilDate& d) {
    return Tavoren::TavDate::Date(d.month, d.day, d.year);
}

// Binds n bytes without copying, so the buffer must keep its text until the statement has run.
// That is why callers format into the Scratch they are given and not into a local array.
void BindFormatted(sqlite3_stmt* s, int index, char* text, std::size_t n) {
    sqlite3_bind_text(s, index, text, static_cast<int>(n), SQLITE_STATIC);
}

void BindDriverCustomer(sqlite3_stmt* s, const Customer& c, SqliteSchema::Scratch& x) {
    using namespace TavorenBench;
    sqlite3_bind_int(s, 1, c.id);
    BindText(s, 2, c.name);
    BindText(s, 3, c.city);
    BindText(s, 4, c.code);
    sqlite3_bind_int(s, 5, c.qty);
    sqlite3_bind_double(s, 6, CentsValue(c.priceCents));
    sqlite3_bind_double(s, 7, CentsValue(c.balanceCents));
    // FormatDate fills the buffer while the arguments are evaluated, so the text is complete
    // before BindFormatted binds it. The time below uses another buffer, because both texts must
    // still be there when the statement runs.
    BindFormatted(s, 8, x.text[2], FormatDate(CivilOf(c.sinceDay), x.text[2]));
    sqlite3_bind_double(s, 9, c.weight);
    sqlite3_bind_int(s, 10, c.status);
    BindFormatted(s, 11, x.text[3], FormatTime(c.checked, x.text[3]));
    sqlite3_bind_int(s, 12, c.active);
}

void ReadDriverCustomer(sqlite3_stmt* stmt, int first, Customer& c) {
    using namespace TavorenBench;
    c.id = sqlite3_column_int(stmt, first);
    ReadText(stmt, first + 1, c.name);
    ReadText(stmt, first + 2, c.city);
    ReadText(stmt, first + 3, c.code);
    c.qty = sqlite3_column_int(stmt, first + 4);
    // CentsOf turns the stored number back into whole cents, undoing the CentsValue of the binder.
    c.priceCents = CentsOf(sqlite3_column_double(stmt, first + 5));
    c.balanceCents = CentsOf(sqlite3_column_double(stmt, first + 6));
    // The day goes from text to civil date to serial, the reverse of CivilOf and FormatDate in the
    // binder.
    c.sinceDay = SerialOf(ParseDate(ColumnText(stmt, first + 7)));
    c.weight = sqlite3_column_double(stmt, first + 8);
    c.status = static_cast<std::int16_t>(sqlite3_column_int(stmt, first + 9));
    c.checked = ParseTime(ColumnText(stmt, first + 10));
    c.active = static_cast<std::uint8_t>(sqlite3_column_int(stmt, first + 11));
}

void BindDriverLine(sqlite3_stmt* s, const Line& l, SqliteSchema::Scratch& x) {
    using namespace TavorenBench;
    sqlite3_bind_int(s, 1, l.id);
    sqlite3_bind_int(s, 2, l.customerId);
    sqlite3_bind_int(s, 3, l.qty);
    sqlite3_bind_double(s, 4, CentsValue(l.amountCents));
    BindFormatted(s, 5, x.text[1], FormatDate(CivilOf(l.day), x.text[1]));
}

void ReadDriverLine(sqlite3_stmt* stmt, int first, Line& l) {
    using namespace TavorenBench;
    l.id = sqlite3_column_int(stmt, first);
    l.customerId = sqlite3_column_int(stmt, first + 1);
    l.qty = static_cast<std::int16_t>(sqlite3_column_int(stmt, first + 2));
    l.amountCents = CentsOf(sqlite3_column_double(stmt, first + 3));
    l.day = SerialOf(ParseDate(ColumnText(stmt, first + 4)));
}

}  // namespace

SqliteSchema NaturalSqliteSchema() {
    SqliteSchema s;
    const std::string table =
        " (id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT NOT NULL, code TEXT NOT NULL,"
        " qty INTEGER NOT NULL, price INTEGER NOT NULL, balance INTEGER NOT NULL,"
        " since INTEGER NOT NULL, weight REAL NOT NULL, status INTEGER NOT NULL,"
        " checked INTEGER NOT NULL, active INTEGER NOT NULL)";
    // Both tables get the same columns and name index, so an insert into customer_insert maintains
    // an index too while customer keeps its rows.
    for (const char* name : {"customer", "customer_insert"}) {
        s.create.push_back(std::string("CREATE TABLE ") + name + table);
        s.create.push_back(std::string("CREATE INDEX ") + name + "_name ON " + name +
                           " (name COLLATE NOCASE)");
    }
    s.create.push_back(
        "CREATE TABLE line (id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL,"
        " qty INTEGER NOT NULL, amount INTEGER NOT NULL, day INTEGER NOT NULL)");
    // The rowid ends every index entry: this index is in (customer_id, id) order.
    s.create.push_back("CREATE INDEX line_customer ON line (customer_id)");
    // One column list serves the insert and the selects, which keeps both in the order
    // BindNaturalCustomer and ReadNaturalCustomer count on.
    const std::string columns = kNaturalCustomerColumns;
    const std::string values = " (" + columns + ") VALUES (" + NumberedParameters(12, '?') + ")";
    s.insertCustomer = "INSERT INTO customer" + values;
    s.insertInto = "INSERT INTO customer_insert" + values;
    s.insertLine = "INSERT INTO line (id, customer_id, qty, amount, day) VALUES (" +
                   NumberedParameters(5, '?') + ")";
    s.emptyInsert = "DELETE FROM customer_insert";
    const std::string select = "SELECT " + columns + " FROM customer";
    s.get = select + " WHERE id = ?1";
    // The id is selected twice: column 0 is the key handed to `update`, and the customer starts at
    // column 1, the default of forUpdateFirst.
    s.getForUpdate = "SELECT id, " + columns + " FROM customer WHERE id = ?1";
    s.update = "UPDATE customer SET qty = ?2 WHERE id = ?1";
    s.scan = select + " ORDER BY id";
    // Paging starts from an id instead of an OFFSET, so SQLite can seek to the first row through
    // the primary key without stepping over earlier ones.
    s.page = select + " WHERE id >= ?1 ORDER BY id LIMIT " + std::to_string(kPageRows);
    s.view = NaturalViewSql("customer", "line");
    s.bindCustomer = BindNaturalCustomer;
    s.bindLine = BindNaturalLine;
    s.readCustomer = ReadNaturalCustomer;
    s.readLine = ReadNaturalLine;
    return s;
}

SqliteSchema DriverSqliteSchema(const std::string& driverDatabase) {
    SqliteSchema s;
    std::string pointer;
    {
        TavorenBench::RawDatabase made(driverDatabase, true);
        for (const char* table : {"customer", "customer_insert", "line"}) {
            for (std::string& sql : made.SchemaOf(table)) {
                s.create.push_back(std::move(sql));
            }
        }
        // The name of the pointer column is read from the database itself, so it has to be fetched
        // before `made` goes out of scope.
        pointer = Quote(made.PointerColumn("customer"));
    }
    const std::string customer = Columns("", kCustomerNames);
    const std::string values = " (" + customer + ") VALUES (" + NumberedParameters(12, '?') + ")";
    s.insertCustomer = "INSERT INTO customer" + values;
    s.insertInto = "INSERT INTO customer_insert" + values;
    s.insertLine = "INSERT INTO line (" + Columns("", kLineNames) + ") VALUES (" +
                   NumberedParameters(5, '?') + ")";
    s.emptyInsert = "DELETE FROM customer_insert";
    // SQLite matches an expression index only when the query spells the same expression, so a
    // plain "Id" here could not use an index on the ifnull form. A NULL Id compares as 0.
    const std::string id = "ifnull(\"Id\",0)";
    const std::string select = "SELECT " + customer + " FROM customer";
    s.get = select + " WHERE " + id + " = ?1";
    // The key in column 0 is the pointer column, not the Id, and `update` finds its row by that
    // value.
    s.getForUpdate = "SELECT " + pointer + "," + customer + " FROM customer WHERE " + id + " = ?1";
    s.update = "UPDATE customer SET \"Qty\" = ?2 WHERE " + pointer + " = ?1";
    s.scan = select + " ORDER BY " + id;
    s.page =
        select + " WHERE " + id + " >= ?1 ORDER BY " + id + " LIMIT " + std::to_string(kPageRows);
    // SQLite never reorders the tables of a CROSS JOIN, so customer stays the outer loop and line
    // the inner one. Rows are ordered by the customer's pointer column first, where the natural
    // view uses c.id.
    s.view = "SELECT " + Columns("c", kCustomerNames) + "," + Columns("l", kLineNames) +
             " FROM customer AS c CROSS JOIN line AS l"
             " ON ifnull(l.\"CustomerId\",0) = ifnull(c.\"Id\",0)"
             " WHERE l.\"Qty\" > 5 AND c.\"Status\" < 4"
             " ORDER BY c." +
             pointer + ", ifnull(l.\"Id\",0)";
    s.bindCustomer = BindDriverCustomer;
    s.bindLine = BindDriverLine;
    s.readCustomer = ReadDriverCustomer;
    s.readLine = ReadDriverLine;
    return s;
}

void ExpectSameRows(TavorenBench::RawDatabase& db, const std::string& driverDatabase) {
    // The file name is a bound parameter, so a quote in the path needs no escaping.
    db.QueryText("ATTACH DATABASE ?1 AS made", driverDatabase);
    for (const auto& [table, cols] : {std::pair{"customer", Columns("", kCustomerNames)},
                                      std::pair{"line", Columns("", kLineNames)}}) {
        const std::string mine = "SELECT " + cols + " FROM main." + table;
        const std::string theirs = "SELECT " + cols + " FROM made." + table;
        // EXCEPT finds only rows of its left side that the right side lacks, so it runs both ways.
        // If mine holds A and theirs holds A and B, the first count is 0 and the second is 1,
        // which throws.
        if (db.QueryText("SELECT count(*) FROM (" + mine + " EXCEPT " + theirs + ")") != "0" ||
            db.QueryText("SELECT count(*) FROM (" + theirs + " EXCEPT " + mine + ")") != "0") {
            throw WorkloadError(std::string("the stored rows of ") + table +
                                " differ from the driver's");
        }
    }
    // Frees the name `made`, so a later call on the same connection can attach under it again.
    db.Exec("DETACH DATABASE made");
}

}  // namespace TavorenWorkload
