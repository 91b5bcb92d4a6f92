/*
 * Creates four related files, fills them with generated records, then reads, filters, updates,
 * rolls back and stores documents in them, comparing the results with what was entered. Run drives
 * the steps in a fixed order, and they hand data on through members: the loaders remember cities,
 * prices and order totals, and the first browse picks the order that the tax and invoice steps
 * work with. Each file has one record buffer that a GET or NEXT refills, so a step copies or uses
 * what it needs before it reads again. The outcome of a request is examined before the run relies
 * on it.
 */
#include "Application.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <span>
#include <stdexcept>

#include "ProgressBar.h"
#include "Statement.h"
#include "bridge/TavWire.h"
#include "eval/BoundFunction.h"
#include "platform/ErrData.h"
#include "platform/TavDate.h"
#include "platform/Value.h"

namespace OrderEntry {

namespace {

using Tavoren::CFile;
using Tavoren::TavDate;
using Tavoren::TavDecimal;
using Tavoren::TavString;

// Read and write, deny none: the low nibble is the access, the high nibble
// the sharing.
constexpr std::int32_t kReadWriteDenyNone = 0x42;
// Seconds a transaction waits for the locks of its files.
constexpr std::int32_t kLockWait = 5;
// Records entered per transaction.
constexpr std::int32_t kBatch = 500;
// Limits the printing only; BrowseOnce still checks the rows beyond it.
constexpr int kRowsShown = 5;

// STRING fields come back padded with blanks, MEMO texts with the rest of
// their buffer.
std::string Trimmed(const TavString& s) {
    // Only the tail is cut, blanks and zero bytes in any mix. Leading blanks stay, and a field of
    // nothing but padding gives an empty string.
    std::string text = s.ToString();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

std::string DateText(const TavDate& d) {
    // The remainders hold each part to four or two digits, so even with minus signs the text takes
    // 13 characters and its zero, and fits.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year() % 10000, d.Month() % 100,
                  d.Day() % 100);
    return text;
}

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Width counts bytes, and a longer text comes back whole, so a long name pushes its column out
// instead of being cut.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string RightAligned(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Answers of the engine are texts; one that is no number is a failure.
TavDecimal NumberFrom(const std::string& text, const std::string& what) {
    // The parse error is replaced by a RunFailure that names the question and quotes the answer,
    // which the bare exception could not do.
    try {
        return TavDecimal(text);
    } catch (const std::exception&) {
        throw RunFailure(what + " answered '" + text + "', which is no number");
    }
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Enters `count` records, kBatch of them per transaction over `files`.
template <typename AddRecord>
void EnterInTransactions(Tavoren::CLegacyEvaluate& eval, std::span<CFile* const> files,
                         std::int32_t count, ProgressBar& bar, AddRecord addRecord) {
    // Ids start at 1. A count of 1200 gives the batches 1 to 500, 501 to 1000 and 1001 to 1200; a
    // count of 0 starts no transaction at all.
    for (std::int32_t first = 1; first <= count; first += kBatch) {
        // The transaction covers the files passed here, so the list has to name each file that
        // addRecord writes to.
        eval.Logout(kLockWait, files);
        Check("LOGOUT");
        const std::int32_t last = std::min(count, first + kBatch - 1);
        for (std::int32_t n = first; n <= last; ++n) {
            // Ids arrive in rising order without gaps. The loaders rely on this when they append
            // to a vector and later find record id at index id - 1.
            addRecord(n);
            bar.Advance();
        }
        eval.Commit();
        Check("COMMIT");
    }
}

}  // namespace

// The four files are built from blobs, names and the owner held by m_catalog, and the view from
// two of those files, so the catalog has to be initialised first and the view after its files. C++
// initialises members in the order the class declares them, whatever the order of this list.
Application::Application(const Options& options, std::FILE* out)
    : m_options(options),
      m_out(out),
      m_bAnimate(ProgressBar::IsTerminal(out)),
      m_data(options.rows),
      m_catalog(options.driver, options.database),
      m_customers(m_catalog.Customers().blob, &m_catalog.Customers().name, m_catalog.Owner()),
      m_products(m_catalog.Products().blob, &m_catalog.Products().name, m_catalog.Owner()),
      m_orders(m_catalog.Orders().blob, &m_catalog.Orders().name, m_catalog.Owner()),
      m_lines(m_catalog.OrderLines().blob, &m_catalog.OrderLines().name, m_catalog.Owner()),
      m_view(m_orders, m_customers),
      m_eval(Tavoren::CLegacyEvaluate::Evaluator()) {}

// Files left open by a failed run are closed without looking at the
// outcome: the run has already failed with a better message.
Application::~Application() {
    // The flag goes up with the first file opened and comes down at the end of CloseFiles, so a
    // run that stops anywhere between the two is cleaned up here.
    if (!m_bOpen) return;
    // Destructors are noexcept by default, so an exception leaving this one would end the program
    // and hide the failure being reported.
    try {
        m_view.Close();
        for (const NamedFile& f : Files()) f.file->Close();
    } catch (const std::exception&) {
        // Nothing more to do on the way out.
    }
}

void Application::Run() {
    // Taken before the files are opened, so the time of the whole run in the summary includes
    // creating them.
    m_start = Clock::now();
    std::fprintf(m_out, "Order entry on %s: %d orders for %d customers, %d products\n",
                 m_options.driver.c_str(), m_data.OrderCount(), m_data.CustomerCount(),
                 m_data.ProductCount());
    // A private in-memory database is gone when the program ends.
    if (Lower(m_options.driver) == "sqlite" && m_options.database != ":memory:") {
        std::fprintf(m_out, "Database: %s\n", m_options.database.c_str());
    }
    // The steps depend on those before them. LoadOrders takes its prices from LoadProducts,
    // BrowseOrders sets m_nTopOrder for EvaluateTax and StoreDocuments, and ShowRollback compares
    // against the prices that RaisePrices wrote back to m_price.
    OpenFiles();
    Heading(
        ("Entering the data, in transactions of " + std::to_string(kBatch) + " records").c_str());
    const Clock::time_point loadStart = Clock::now();
    LoadCustomers();
    LoadProducts();
    LoadOrders();
    m_loadTime = Clock::now() - loadStart;
    LookUpCustomers();
    BrowseOrders();
    EvaluateTax();
    RaisePrices();
    ShowRollback();
    StoreDocuments();
    PrintSummary();
    CloseFiles();
}

void Application::Heading(const char* title) {
    std::fprintf(m_out, "\n%s\n", title);
    // Flushed so that the heading shows before a long step starts, also when the output is
    // buffered.
    std::fflush(m_out);
}

void Application::OpenFiles() {
    for (const NamedFile& f : Files()) {
        // Every run starts from empty files.
        f.file->Create();
        Check(std::string("CREATE(") + f.label + ")");
        f.file->Open(kReadWriteDenyNone);
        Check(std::string("OPEN(") + f.label + ")");
        // Set inside the loop, not after it: if the second file fails to open, the destructor
        // still has the first one to close.
        m_bOpen = true;
    }
    // The OWNER names the database; a driver that went elsewhere would leave
    // the data where nobody looks for it.
    if (const std::optional<std::string> database = m_options.DatabaseFile()) {
        Verify(std::filesystem::exists(*database),
               "the files are open, but the database " + *database + " does not exist");
    }
}

void Application::LoadCustomers() {
    const std::int32_t count = m_data.CustomerCount();
    m_customerCity.reserve(static_cast<std::size_t>(count));
    ProgressBar bar("customers", count, m_out, m_bAnimate);
    const std::array<CFile*, 1> files = {&m_customers};
    // The lambda fills the record buffer and the memo before Add, and LookUpCustomers later reads
    // both back. The captured references stay valid because the lambda is used only during this
    // call.
    EnterInTransactions(m_eval, files, count, bar, [&](std::int32_t id) {
        const CustomerData c = m_data.Customer(id);
        CustomerRecord& r = m_customers.Record;
        r.Id = c.id;
        r.Name.AssignString(c.name);
        r.City.AssignString(c.city);
        r.CreditLimit.Assign(c.creditLimit);
        r.Since = TavDate(c.since);
        m_customers.Notes.AssignString(c.notes);
        m_customers.Add();
        Check("ADD(Customer)");
        // Customer id lands at index id - 1. BrowseOnce and LookUpCustomers find a customer's city
        // that way without reading the file.
        m_customerCity.push_back(c.city);
    });
    m_nLoaded += count;
}

void Application::LoadProducts() {
    const std::int32_t count = m_data.ProductCount();
    m_price.reserve(static_cast<std::size_t>(count));
    ProgressBar bar("products", count, m_out, m_bAnimate);
    const std::array<CFile*, 1> files = {&m_products};
    EnterInTransactions(m_eval, files, count, bar, [&](std::int32_t id) {
        const ProductData p = m_data.Product(id);
        ProductRecord& r = m_products.Record;
        r.Id = p.id;
        r.Code.AssignString(p.code);
        r.Description.AssignString(p.description);
        r.Price.Assign(p.price);
        r.Stock = p.stock;
        m_products.Add();
        Check("ADD(Product)");
        // Product id is at index id - 1 here as well. The vector starts with the prices as entered
        // and is brought up to date by RaisePrices.
        m_price.push_back(p.price);
    });
    m_nLoaded += count;
}

void Application::LoadOrders() {
    const std::int32_t count = m_data.OrderCount();
    m_orderSummary.reserve(static_cast<std::size_t>(count));
    ProgressBar bar("orders", count, m_out, m_bAnimate);
    // Both files belong to one transaction, so an order and its lines are committed together. A
    // batch counts orders, which means that a transaction can hold more than kBatch records.
    const std::array<CFile*, 2> files = {&m_orders, &m_lines};
    EnterInTransactions(m_eval, files, count, bar, [&](std::int32_t id) {
        const OrderData o = m_data.Order(id);
        // The total is worked out from the generated order, not from the lines written below.
        // Invoice later adds up the stored amounts and compares the sum with it.
        const TavDecimal total = m_data.OrderTotal(o);
        OrderRecord& r = m_orders.Record;
        r.Id = o.id;
        r.CustomerId = o.customerId;
        r.OrderDate = TavDate(o.date);
        r.Status.AssignString(o.status);
        r.Total.Assign(total);
        m_orders.Add();
        Check("ADD(Order)");
        for (const LineData& line : o.lines) {
            OrderLineRecord& l = m_lines.Record;
            l.OrderId = o.id;
            l.LineNo = line.lineNo;
            l.ProductId = line.productId;
            l.Quantity = line.quantity;
            l.Price.Assign(m_price[static_cast<std::size_t>(line.productId - 1)]);
            // Price has to be assigned first, since it is read back here. The quantity becomes a
            // decimal without places, so the product is decimal arithmetic: 19.99 times 3 is
            // 59.97.
            l.Amount.Assign(l.Price * TavDecimal(9, 0, line.quantity));
            m_lines.Add();
            Check("ADD(OrderLine)");
            ++m_nLines;
        }
        // Order id is at index id - 1. This summary is what the view's rows are compared with.
        m_orderSummary.push_back({o.customerId, total});
    });
    // m_nLines is a running total that is added whole, which is right because Run calls LoadOrders
    // once.
    m_nLoaded += count + m_nLines;
}

void Application::GetCustomer(std::int32_t id) {
    // The key value is taken from the record buffer, so it is set before Get. The record found
    // then replaces the rest of the buffer, and unsaved changes in it are lost.
    m_customers.Record.Id = id;
    m_customers.Get(&m_customers.IdKey);
    Check("GET(Customer, CUS:IdKey) of customer " + std::to_string(id));
}

void Application::GetProduct(std::int32_t id) {
    // Overwrites the product buffer in the same way; a caller that still needs the earlier product
    // copies it first.
    m_products.Record.Id = id;
    m_products.Get(&m_products.IdKey);
    Check("GET(Product, PRO:IdKey) of product " + std::to_string(id));
}

void Application::GetOrder(std::int32_t id) {
    // Replaces the current order, so code that is about to change an order calls this directly
    // before it.
    m_orders.Record.Id = id;
    m_orders.Get(&m_orders.IdKey);
    Check("GET(Order, ORD:IdKey) of order " + std::to_string(id));
}

void Application::LookUpCustomers() {
    Heading("Looking customers up by key");
    const std::int32_t customers = m_data.CustomerCount();
    const std::int32_t lookups = std::min(customers, 200);
    // With 1000 customers the ids begin 1, 920, 839. Because 7919 is prime and k stays below the
    // customer count, no id comes up twice unless the count is a multiple of 7919. With no
    // customers the loop does not run, so the remainder is not taken by zero.
    for (std::int32_t k = 0; k < lookups; ++k) {
        // Spread over the whole file, not in key order.
        const std::int32_t id =
            1 + static_cast<std::int32_t>((static_cast<std::int64_t>(k) * 7919) % customers);
        GetCustomer(id);
        // The expected values are generated again instead of being kept from loading, so the
        // comparison needs Customer to give the same data for the same id each time.
        const CustomerData c = m_data.Customer(id);
        const CustomerRecord& r = m_customers.Record;
        Verify(r.Id == id && Trimmed(r.Name) == c.name && Trimmed(r.City) == c.city &&
                   r.CreditLimit == c.creditLimit && r.Since == TavDate(c.since) &&
                   Trimmed(m_customers.Notes) == c.notes,
               "customer " + std::to_string(id) + " reads back as '" + Trimmed(r.Name) + "', '" +
                   Trimmed(r.City) + "', " + r.CreditLimit.ToString() + ", " + DateText(r.Since) +
                   ", '" + Trimmed(m_customers.Notes) + "'");
    }
    std::fprintf(m_out, "  %d customers read by CUS:IdKey, every field and memo as entered\n",
                 lookups);

    GetCustomer(1);
    std::fprintf(m_out, "  #1  %s, %s, credit limit %s, customer since %s\n      notes: %s\n",
                 Trimmed(m_customers.Record.Name).c_str(), Trimmed(m_customers.Record.City).c_str(),
                 m_customers.Record.CreditLimit.ToString().c_str(),
                 DateText(m_customers.Record.Since).c_str(), Trimmed(m_customers.Notes).c_str());

    // NameKey is NOCASE: the name in small letters finds the customer.
    const CustomerData wanted = m_data.Customer(customers / 2 + 1);
    // The buffer still holds customer 1. Clearing the id keeps a leftover value from being taken
    // for a result when the id is checked below. That check also needs the wanted name to belong
    // to one customer only.
    m_customers.Record.Id = 0;
    m_customers.Record.Name.AssignString(Lower(wanted.name));
    m_customers.Get(&m_customers.NameKey);
    Check("GET(Customer, CUS:NameKey) of '" + Lower(wanted.name) + "'");
    Verify(m_customers.Record.Id == wanted.id,
           "CUS:NameKey found customer " + std::to_string(m_customers.Record.Id) + " for '" +
               Lower(wanted.name) + "', not " + std::to_string(wanted.id));
    std::fprintf(m_out, "  '%s' by CUS:NameKey (NOCASE): customer #%d, %s\n",
                 Lower(wanted.name).c_str(), m_customers.Record.Id,
                 Trimmed(m_customers.Record.Name).c_str());

    // Ids on file run from 1 to the customer count, so this one is well outside them.
    const std::int32_t missing = customers + 1000;
    m_customers.Record.Id = missing;
    m_customers.Get(&m_customers.IdKey);
    ExpectFailure("GET(Customer, CUS:IdKey) of customer " + std::to_string(missing),
                  kRecordNotFound);
    // The error is printed straight after the failed GET, before another request can replace it.
    std::fprintf(m_out, "  #%d: not on file (error %d, %s)\n", missing,
                 Tavoren::ErrData::CurrentErrorCode(), Tavoren::ErrData::CurrentMessage().c_str());

    // The customers of one city in CityKey order: position at the city with
    // a blank name, then read on while the city lasts.
    const std::string city = m_customerCity.front();
    m_customers.Record.City.AssignString(city);
    m_customers.Record.Name.AssignString("");
    m_customers.Set(&m_customers.CityKey, &m_customers.CityKey);
    Check("SET(CUS:CityKey, CUS:CityKey)");
    std::int32_t inCity = 0;
    std::string previous;
    while (true) {
        m_customers.Next();
        // The city is looked at only after a successful read, since at the end of the file the
        // buffer holds no new record.
        if (!Read("NEXT(Customer)") || Trimmed(m_customers.Record.City) != city) break;
        const std::string name = Trimmed(m_customers.Record.Name);
        // Names are compared byte by byte and equal names pass, so the check asks for an order
        // that does not fall, not for distinct names.
        if (name < previous) Fail("CUS:CityKey gave '" + name + "' after '" + previous + "'");
        const std::int32_t id = m_customers.Record.Id;
        // The range test comes first because it guards the index into m_customerCity.
        if (id < 1 || id > customers || m_customerCity[static_cast<std::size_t>(id - 1)] != city) {
            Fail("CUS:CityKey gave customer " + std::to_string(id) + ", who is not from " + city);
        }
        previous = name;
        ++inCity;
    }
    // The loop can tell that a customer is wrong but not that one is missing. Counting the entered
    // cities shows whether the key left anybody out.
    const auto expected = std::count(m_customerCity.begin(), m_customerCity.end(), city);
    Verify(inCity == expected, "CUS:CityKey gave " + std::to_string(inCity) + " customers in " +
                                   city + ", not " + std::to_string(expected));
    std::fprintf(m_out, "  %d customers in %s by CUS:CityKey, in name order\n", inCity,
                 city.c_str());
}

std::int32_t Application::BrowseOnce(const std::string& city, const TavDecimal& minTotal,
                                     int rowsToPrint) {
    // These two members are the variables the view's filter reads, so they get their values before
    // the view is opened. BrowseOrders must have bound them already.
    m_wantedCity.AssignString(city);
    m_minTotal.Assign(minTotal);
    m_view.Open(&m_eval);
    Check("OPEN(OrderCustomer)");
    m_view.Set();
    Check("SET(OrderCustomer)");

    std::int32_t rows = 0;
    std::int32_t previousId = 0;
    TavDecimal previousTotal(13, 2, std::int64_t{0});
    while (true) {
        // The view fills the buffers of both files it joins, so the order and its customer are
        // read from m_orders and m_customers after each step.
        m_view.Next();
        if (!Read("NEXT(OrderCustomer)")) break;
        const OrderRecord& o = m_orders.Record;
        const CustomerRecord& c = m_customers.Record;
        // The messages are made only for a row that fails.
        const auto where = [&] {
            return "view row " + std::to_string(rows + 1) + " (order " + std::to_string(o.Id) +
                   "): ";
        };
        // Checked before the id is used as an index into m_orderSummary just below.
        if (o.Id < 1 || o.Id > m_data.OrderCount()) Fail(where() + "no such order");
        const OrderSummary& entered = m_orderSummary[static_cast<std::size_t>(o.Id - 1)];
        // The row is compared with the entered order first, so the filter and sort checks that
        // follow work on a total known to be right.
        if (o.Total != entered.total || o.CustomerId != entered.customerId) {
            Fail(where() + "total " + o.Total.ToString() + " of customer " +
                 std::to_string(o.CustomerId) + ", entered " + entered.total.ToString() +
                 " of customer " + std::to_string(entered.customerId));
        }
        if (c.Id != o.CustomerId) Fail(where() + "joined customer " + std::to_string(c.Id));
        if (o.Total < minTotal || Trimmed(c.City) != city) {
            Fail(where() + o.Total.ToString() + " in " + Trimmed(c.City) +
                 " does not pass the filter");
        }
        // Totals must fall, and orders with equal totals must come in rising id. Order 7 at
        // 250.00, order 9 at 250.00 and order 2 at 249.99 pass in that sequence; 9 before 7 does
        // not. The first row has nothing to be compared with.
        const bool inOrder =
            rows == 0 || o.Total < previousTotal || (o.Total == previousTotal && o.Id > previousId);
        if (!inOrder) Fail(where() + "out of order after order " + std::to_string(previousId));
        if (rows < rowsToPrint) {
            std::fprintf(m_out, "  %6d  %s  %s %s %s\n", o.Id, DateText(o.OrderDate).c_str(),
                         Padded(Trimmed(c.Name), 28).c_str(), Padded(Trimmed(c.City), 8).c_str(),
                         RightAligned(o.Total.ToString(), 10).c_str());
        }
        // Remembers the first row of the first browse that finds any, which is the city's highest
        // total because totals fall. The test for 0 keeps a later browse from replacing it.
        if (rows == 0 && m_nTopOrder == 0) m_nTopOrder = o.Id;
        previousTotal.Assign(o.Total);
        previousId = o.Id;
        ++rows;
    }
    // The view is closed on each pass, so the next call can open it afresh with other filter
    // values.
    m_view.Close();
    Check("CLOSE(OrderCustomer)");

    // The same filter is applied to the entered data in memory. The row checks above would not
    // notice an order that the view left out; this count does.
    std::int32_t expected = 0;
    for (const OrderSummary& s : m_orderSummary) {
        if (s.total >= minTotal &&
            m_customerCity[static_cast<std::size_t>(s.customerId - 1)] == city) {
            ++expected;
        }
    }
    Verify(rows == expected, "the view gave " + std::to_string(rows) + " orders of " + city +
                                 " from " + minTotal.ToString() + ", not " +
                                 std::to_string(expected));
    return rows;
}

void Application::BrowseOrders() {
    Heading("Browsing the OrderCustomer view: orders joined to their customers");
    // The bindings live in a scope of their own and end with it.
    m_eval.PushBind(0);
    Check("PUSHBIND");
    // The table keeps the variable itself and not a copy of its value, so BrowseOnce changes the
    // filter by assigning the members, with no further Bind.
    m_eval.Bind(kMinTotal, m_minTotal);
    Check(std::string("BIND(") + kMinTotal + ")");
    m_eval.Bind(kWantedCity, m_wantedCity);
    Check(std::string("BIND(") + kWantedCity + ")");

    // Takes the city of the first order's customer, so at least one order belongs to it, though
    // its total may still be under the limit. There has to be at least one order, because front on
    // an empty vector is undefined.
    const std::string city =
        m_customerCity[static_cast<std::size_t>(m_orderSummary.front().customerId - 1)];
    const TavDecimal low(13, 2, "100.00");
    std::fprintf(m_out,
                 "  filter ORD:Total >= MinTotal AND CUS:City = WantedCity, order -ORD:Total\n");
    std::fprintf(m_out, "  MinTotal = %s, WantedCity = '%s':\n", low.ToString().c_str(),
                 city.c_str());
    std::fprintf(m_out,
                 "   order  date        customer                     city           total\n");
    const std::int32_t all = BrowseOnce(city, low, kRowsShown);
    std::fprintf(m_out, "  ... %d orders, checked against the entered data\n", all);

    // The engine reads the variables while it filters: a higher MinTotal,
    // and the same view selects fewer orders.
    const TavDecimal high(13, 2, "600.00");
    // Asks for no printed rows; each row is still checked. The orders from 600.00 up are a subset
    // of those from 100.00 up, so the count can only stay or fall.
    const std::int32_t fewer = BrowseOnce(city, high, 0);
    std::fprintf(m_out, "  MinTotal = %s: %d orders\n", high.ToString().c_str(), fewer);
    Verify(fewer <= all, "a higher MinTotal selected more orders");

    // Balances the PushBind above, so neither name stays bound for the steps that follow.
    m_eval.PopBind();
    Check("POPBIND");
}

void Application::EvaluateTax() {
    Heading("Evaluating an expression with bound variables and a bound function");
    // m_nTopOrder stays 0 when the browse found nothing, and the index below would then be -1.
    Verify(m_nTopOrder != 0, "the view found no order to work with");
    const OrderSummary& top = m_orderSummary[static_cast<std::size_t>(m_nTopOrder - 1)];
    m_subtotal.Assign(top.total);

    // Captured by reference, so this local has to outlive the TaxRate binding; the PopBind at the
    // end removes the binding before the method returns.
    int calls = 0;
    const Tavoren::R1 taxRate = [&calls](const TavString& city) {
        ++calls;
        // Region may arrive padded with blanks, and the rate is looked up by the bare city name.
        return Dataset::TaxRate(Trimmed(city));
    };
    m_eval.PushBind(0);
    Check("PUSHBIND");
    m_eval.Bind("Subtotal", m_subtotal);
    Check("BIND(Subtotal)");
    m_eval.Bind("Region", m_region);
    Check("BIND(Region)");
    m_eval.Bind("TaxRate", taxRate);
    Check("BIND(TaxRate)");

    // The pre-parser turns this into ROUND(SUBTOTAL('SUBTOTAL') * (1 +
    // TAXRATE('TAXRATE',REGION('REGION'))), 0.01). ROUND is not bound and passes unchanged, while
    // each bound name leads back into this program through the callback.
    const std::string expression = "ROUND(Subtotal * (1 + TaxRate(Region)), 0.01)";
    std::fprintf(m_out, "  %s with Subtotal = %s\n", expression.c_str(),
                 m_subtotal.ToString().c_str());
    const std::vector<std::string>& cities = Dataset::Cities();
    for (std::size_t i = 0; i < cities.size(); ++i) {
        const std::string& city = cities[i];
        // Assigning the bound variable is enough to ask about another city, since its value is
        // fetched anew for each evaluation.
        m_region.AssignString(city);
        const int callsBefore = calls;
        const std::string answer = m_eval.Evaluate(expression);
        Check("EVALUATE(" + expression + ")");
        // The rate is made a decimal with four places, so the rest is decimal arithmetic, and
        // Assign fits the result to two places to match the ROUND to 0.01. A subtotal of 250.00 at
        // a rate of 0.19 gives 297.50.
        TavDecimal expected(15, 2, std::int64_t{0});
        expected.Assign(m_subtotal *
                        (TavDecimal("1") + TavDecimal::FromDouble(Dataset::TaxRate(city), 5, 4)));
        const TavDecimal value = NumberFrom(answer, "EVALUATE(" + expression + ")");
        // Compared as numbers, so an answer of 297.5 matches 297.50.
        if (value != expected) {
            Fail(expression + " in " + city + " is " + answer + ", not " + expected.ToString());
        }
        // A right answer alone would not prove that the engine came back to the function, so the
        // counter has to have moved for each city.
        if (calls == callsBefore) Fail("TaxRate was not called for " + city);
        // Every region is checked; three are shown.
        if (i < 3) {
            std::fprintf(m_out, "    Region = '%s': %s\n", city.c_str(), answer.c_str());
        }
    }
    std::fprintf(m_out, "  checked for all %zu regions; the engine called TaxRate %d times\n",
                 Dataset::Cities().size(), calls);

    m_eval.PopBind();
    Check("POPBIND");
}

void Application::RaisePrices() {
    Heading("Raising every price by 5 % with PUT, in one transaction");
    const std::array<CFile*, 1> files = {&m_products};
    m_eval.Logout(kLockWait, files);
    Check("LOGOUT");
    // IdKey does not contain the price, so a PUT leaves the record at its place in the reading
    // order and no product is raised twice.
    m_products.Set(&m_products.IdKey);
    Check("SET(PRO:IdKey)");
    const TavDecimal factor("1.05");
    std::int32_t raised = 0;
    while (true) {
        m_products.Next();
        if (!Read("NEXT(Product)")) break;
        ProductRecord& r = m_products.Record;
        // A copy, because r is the live buffer and its price is overwritten on the next line while
        // the old one is still to be printed.
        const TavDecimal before = r.Price;
        r.Price.Assign(before * factor);
        m_products.Put();
        Check("PUT(Product) of product " + std::to_string(r.Id));
        if (raised < 3) {
            std::fprintf(m_out, "  %s  %s  %8s -> %8s\n", Trimmed(r.Code).c_str(),
                         Padded(Trimmed(r.Description), 28).c_str(), before.ToString().c_str(),
                         r.Price.ToString().c_str());
        }
        // Keeps the remembered prices equal to the file, as ShowRollback expects to find these
        // raised prices and not the ones first entered.
        m_price[static_cast<std::size_t>(r.Id - 1)].Assign(r.Price);
        ++raised;
    }
    m_eval.Commit();
    Check("COMMIT");
    // The count shows whether the loop passed over a product or met one twice.
    Verify(raised == m_data.ProductCount(), "PUT raised " + std::to_string(raised) +
                                                " products, not " +
                                                std::to_string(m_data.ProductCount()));

    for (std::int32_t id = 1; id <= m_data.ProductCount(); ++id) {
        GetProduct(id);
        // The expected price is computed from the generated price, not taken from m_price, so it
        // does not depend on what the loop read or wrote. A price of 20.00 has to be 21.00 now.
        TavDecimal expected(9, 2, std::int64_t{0});
        expected.Assign(m_data.Product(id).price * factor);
        Verify(m_products.Record.Price == expected,
               "product " + std::to_string(id) + " costs " + m_products.Record.Price.ToString() +
                   " after the raise, not " + expected.ToString());
    }
    std::fprintf(m_out, "  %d prices raised and read back\n", raised);
}

void Application::ShowRollback() {
    Heading("ROLLBACK: changes inside a transaction that is rolled back");
    const std::int32_t customersBefore = m_customers.Records();
    Check("RECORDS(Customer)");
    // Both files are listed because the step writes to both: prices in one, a new customer in the
    // other.
    const std::array<CFile*, 2> files = {&m_products, &m_customers};
    m_eval.Logout(kLockWait, files);
    Check("LOGOUT");

    const TavDecimal giveaway("0.01");
    m_products.Set(&m_products.IdKey);
    Check("SET(PRO:IdKey)");
    std::int32_t changed = 0;
    while (true) {
        m_products.Next();
        if (!Read("NEXT(Product)")) break;
        m_products.Record.Price.Assign(giveaway);
        m_products.Put();
        Check("PUT(Product)");
        ++changed;
    }
    // One above the highest id entered, so the ADD cannot collide with a customer on file.
    const std::int32_t newId = m_data.CustomerCount() + 1;
    CustomerRecord& r = m_customers.Record;
    r.Id = newId;
    r.Name.AssignString("Temporary Customer");
    r.City.AssignString("Nowhere");
    r.CreditLimit.Assign(TavDecimal("1.00"));
    r.Since = TavDate(TavDate::Date(1, 1, 2024));
    m_customers.Notes.AssignString("Entered inside a transaction that is rolled back.");
    m_customers.Add();
    Check("ADD(Customer)");

    // Inside the transaction the changes are there ...
    GetProduct(1);
    // Read back through the file, which shows that the change was really made. Without this, a PUT
    // that did nothing would look like a successful rollback.
    Verify(m_products.Record.Price == giveaway, "the PUT inside the transaction did not take");
    Verify(m_customers.Records() == customersBefore + 1,
           "the ADD inside the transaction did not take");
    Check("RECORDS(Customer)");
    std::fprintf(m_out, "  inside: %d prices set to %s, customer #%d added (%d customers)\n",
                 changed, giveaway.ToString().c_str(), newId, customersBefore + 1);

    m_eval.Rollback();
    Check("ROLLBACK");

    // ... and after the rollback nothing of them is left.
    const std::int32_t customersAfter = m_customers.Records();
    Check("RECORDS(Customer)");
    // Compared with the count taken before LOGOUT, so the added customer has to be gone again.
    Verify(customersAfter == customersBefore,
           "after ROLLBACK there are " + std::to_string(customersAfter) + " customers, not " +
               std::to_string(customersBefore));
    // The count alone could hide another record lost in its place, so the new id is looked for as
    // well.
    m_customers.Record.Id = newId;
    m_customers.Get(&m_customers.IdKey);
    ExpectFailure("GET(Customer, CUS:IdKey) of the rolled-back customer", kRecordNotFound);
    for (std::int32_t id = 1; id <= m_data.ProductCount(); ++id) {
        GetProduct(id);
        // m_price holds the raised prices. The rollback must undo the giveaway and leave the
        // raise, committed in an earlier transaction, as it was.
        const TavDecimal& expected = m_price[static_cast<std::size_t>(id - 1)];
        Verify(m_products.Record.Price == expected,
               "after ROLLBACK product " + std::to_string(id) + " costs " +
                   m_products.Record.Price.ToString() + ", not " + expected.ToString());
    }
    std::fprintf(m_out,
                 "  after ROLLBACK: nothing changed - all %d prices as before, %d customers, "
                 "#%d not on file\n",
                 m_data.ProductCount(), customersAfter, newId);
}

std::string Application::Invoice(std::int32_t orderId) {
    const OrderData order = m_data.Order(orderId);
    // The order is read first because its record names the customer. Afterwards the buffers of all
    // four files hold other records than before the call.
    GetOrder(orderId);
    GetCustomer(m_orders.Record.CustomerId);

    std::string text = "INVOICE " + std::to_string(orderId) + "\n";
    text += "Date:     " + DateText(m_orders.Record.OrderDate) + "\n";
    text += "Customer: #" + std::to_string(m_customers.Record.Id) + " " +
            Trimmed(m_customers.Record.Name) + ", " + Trimmed(m_customers.Record.City) + "\n\n";

    // The lines of the order in OrderKey order: position at line 0 of the
    // order, read while the order lasts.
    m_lines.Record.OrderId = orderId;
    m_lines.Record.LineNo = 0;
    m_lines.Set(&m_lines.OrderKey, &m_lines.OrderKey);
    Check("SET(LIN:OrderKey, LIN:OrderKey)");
    std::vector<OrderLineRecord> lines;
    while (true) {
        m_lines.Next();
        // Either the file ends or the first line of another order comes up; both end the order,
        // and that foreign line is not kept.
        if (!Read("NEXT(OrderLine)") || m_lines.Record.OrderId != orderId) break;
        // The record is copied, since the next read overwrites the buffer.
        lines.push_back(m_lines.Record);
    }
    // Also keeps the index into order.lines within range in the loop below.
    Verify(lines.size() == order.lines.size(),
           "order " + std::to_string(orderId) + " has " + std::to_string(lines.size()) +
               " lines on file, not " + std::to_string(order.lines.size()));

    TavDecimal sum(13, 2, std::int64_t{0});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const OrderLineRecord& line = lines[i];
        Verify(line.LineNo == order.lines[i].lineNo && line.ProductId == order.lines[i].productId &&
                   line.Quantity == order.lines[i].quantity,
               "line " + std::to_string(i + 1) + " of order " + std::to_string(orderId) +
                   " is not as entered");
        GetProduct(line.ProductId);
        // Price and amount come from the line, which keeps the price at the time of entry. The
        // product record shows the raised price by now and serves only for code and description.
        text += RightAligned(std::to_string(line.LineNo), 3) + "  " +
                Trimmed(m_products.Record.Code) + "  " +
                Padded(Trimmed(m_products.Record.Description), 28) +
                RightAligned(std::to_string(line.Quantity), 4) + " x " +
                RightAligned(line.Price.ToString(), 8) + " = " +
                RightAligned(line.Amount.ToString(), 9) + "\n";
        sum.Assign(sum + line.Amount);
    }
    // m_orders still holds the order read at the top, because only the other three files were read
    // since.
    Verify(sum == m_orders.Record.Total, "the lines of order " + std::to_string(orderId) +
                                             " add up to " + sum.ToString() + ", its total is " +
                                             m_orders.Record.Total.ToString());
    text += "\nTotal:    " + m_orders.Record.Total.ToString() + "\n";
    return text;
}

void Application::StoreDocuments() {
    Heading("Storing documents: the invoice BLOB and the customer's MEMO");
    const std::string text = Invoice(m_nTopOrder);

    // The document is the text and a binary trailer: a zero byte and the
    // text's 64-bit FNV-1a hash, so the BLOB carries bytes no text would.
    std::vector<std::uint8_t> document(text.begin(), text.end());
    std::uint64_t hash = 0xCBF29CE484222325ull;
    // Computed before the zero byte is added, so the hash covers the text alone. The unsigned
    // product wraps modulo 2 to the 64th, as the hash requires.
    for (const std::uint8_t b : document) hash = (hash ^ b) * 0x100000001B3ull;
    document.push_back(0);
    // Writes the lowest byte first: a hash of 0x1122334455667788 is stored as 88, 77 and so on
    // down to 11. With the zero byte the document is nine bytes longer than the text.
    for (int shift = 0; shift < 64; shift += 8) {
        document.push_back(static_cast<std::uint8_t>(hash >> shift));
    }

    // The order is the current record (Invoice read it last but for its
    // customer and products), so read it again before writing its BLOB.
    GetOrder(m_nTopOrder);
    const auto size = static_cast<std::int32_t>(document.size());
    m_orders.Invoice.ReplaceSlice(0, size, document);
    Check("write ORD:Invoice");
    m_orders.Put();
    Check("PUT(Order)");

    // Read again so that the comparison below is with the stored order and not with the buffer
    // just written.
    GetOrder(m_nTopOrder);
    const Tavoren::Value stored = m_orders.Invoice.GetProp(TAV_PROP_BLOB_CONTENTS, 0);
    Check("read ORD:Invoice");
    const TavString* contents = stored.Get<TavString>();
    // Get gives null when the value is no string, so the pointer is tested before it is used, here
    // and in the message.
    Verify(contents != nullptr && contents->GetBytes() == document,
           "ORD:Invoice of order " + std::to_string(m_nTopOrder) + " reads back " +
               std::to_string(contents == nullptr ? 0 : contents->Length()) +
               " bytes that differ from the " + std::to_string(size) + " stored");
    // Invoice begins with a line such as INVOICE 42, so a newline is found, and here the slice
    // would be its first 10 bytes.
    const std::string firstLine = text.substr(0, text.find('\n'));
    const TavString head =
        m_orders.Invoice.GetSlice(0, static_cast<std::int32_t>(firstLine.size()));
    Check("read ORD:Invoice[0 : " + std::to_string(firstLine.size()) + "]");
    Verify(head.ToString() == firstLine,
           "the first bytes of ORD:Invoice are '" + head.ToString() + "'");
    std::fprintf(m_out,
                 "  a %d-byte invoice stored in ORD:Invoice of order #%d, read back "
                 "byte for byte:\n",
                 size, m_nTopOrder);
    // The head of the document, without its blank lines.
    std::size_t shown = 0;
    for (std::size_t at = 0; at < text.size() && shown < 5;) {
        const std::size_t end = text.find('\n', at);
        // An empty line has its newline right at the start, so end equals at and nothing is
        // printed or counted. The text ends with a newline, so find succeeds each time; from npos,
        // end + 1 would wrap to 0 and start over.
        if (end > at) {
            std::fprintf(m_out, "    | %s\n", text.substr(at, end - at).c_str());
            ++shown;
        }
        at = end + 1;
    }

    const std::int32_t customerId = m_orders.Record.CustomerId;
    GetCustomer(customerId);
    // Trimmed first, or the new sentence would land behind the padding of the old note.
    const std::string note = Trimmed(m_customers.Notes) + " Invoice " +
                             std::to_string(m_nTopOrder) + " sent with the goods.";
    m_customers.Notes.AssignString(note);
    m_customers.Put();
    Check("PUT(Customer)");
    // Emptied before reading again, so that the note can only match if the GET really brought it
    // back from the file.
    m_customers.Notes.AssignString("");
    GetCustomer(customerId);
    Verify(Trimmed(m_customers.Notes) == note, "CUS:Notes of customer " +
                                                   std::to_string(customerId) + " reads back as '" +
                                                   Trimmed(m_customers.Notes) + "'");
    std::fprintf(m_out, "  CUS:Notes of customer #%d updated and read back:\n    \"%s\"\n",
                 customerId, note.c_str());
}

void Application::PrintSummary() {
    Heading("Summary");
    struct Count {
        CFile* file;
        const char* name;
        std::int64_t expected;
    };
    // Customers, products and orders are known from the data set; the number of lines is the one
    // counted while loading. The steps after loading add no lasting records, so these counts still
    // hold.
    const std::array<Count, 4> counts = {{{&m_customers, "customers", m_data.CustomerCount()},
                                          {&m_products, "products", m_data.ProductCount()},
                                          {&m_orders, "orders", m_data.OrderCount()},
                                          {&m_lines, "order_lines", m_nLines}}};
    // Collects the counts into one line, such as Records: customers=10 products=20, printed after
    // the table.
    std::string check = "Records:";
    for (const Count& c : counts) {
        const std::int32_t records = c.file->Records();
        Check(std::string("RECORDS(") + c.name + ")");
        Verify(records == c.expected, std::string(c.name) + " has " + std::to_string(records) +
                                          " records, not " + std::to_string(c.expected));
        std::fprintf(m_out, "  %-12s %8d records\n", c.name, records);
        check += " " + std::string(c.name) + "=" + std::to_string(records);
    }
    const double load = Seconds(m_loadTime);
    const double total = Seconds(Clock::now() - m_start);
    // The rate covers the three loaders only, and a load time of zero prints 0 instead of dividing
    // by it.
    std::fprintf(m_out, "  entered %lld records in %.2f s: %.0f records per second\n",
                 static_cast<long long>(m_nLoaded), load,
                 load > 0 ? static_cast<double>(m_nLoaded) / load : 0.0);
    std::fprintf(m_out, "  whole run %.2f s\n", total);
    std::fprintf(m_out, "%s\n", check.c_str());
    if (const std::optional<std::string> database = m_options.DatabaseFile()) {
        // The absolute path lets the printed command work from any directory.
        std::fprintf(m_out, "Look at the data: sqlite3 %s \"select * from orders limit 3\"\n",
                     std::filesystem::absolute(*database).c_str());
    }
}

void Application::CloseFiles() {
    for (const NamedFile& f : Files()) {
        f.file->Close();
        Check(std::string("CLOSE(") + f.label + ")");
    }
    // Cleared only after the last file has closed and been checked, so a failure before that
    // leaves the closing to the destructor.
    m_bOpen = false;
}

// The one list behind opening, closing and the destructor. A file added here takes part in all
// three, and the array size in the return type has to grow with it.
std::array<Application::NamedFile, 4> Application::Files() {
    return {{{&m_customers, "Customer"},
             {&m_products, "Product"},
             {&m_orders, "Order"},
             {&m_lines, "OrderLine"}}};
}

}  // namespace OrderEntry
