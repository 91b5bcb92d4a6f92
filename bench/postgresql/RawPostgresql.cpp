/*
 * Runs prepared SQL through libpq and converts between its text values and the plain C++ fields of
 * articles and sales. A record is bound into RawParams, sent by a RawConnection, and comes back as
 * a RawResult whose text the Read functions decode. A statement has to be prepared on the same
 * connection before it is run or sent under its name. Server failures surface as RawError. The
 * column lists, the Bind functions and the Read functions share one field order, so a change to
 * one has to be made in all of them.
 */
#include "RawPostgresql.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>

namespace TavorenBench {

namespace {

// A name's position here is its offset from `first` in BindArticle and ReadArticle: "created" is
// at index 7 and is bound and read at first + 7.
constexpr std::string_view kArticleNames[] = {"id",    "code",   "name",    "category", "price",
                                              "stock", "weight", "created", "checked",  "active"};
constexpr std::string_view kSaleNames[] = {"id",     "articleid", "customer", "region",
                                           "qty",    "unitprice", "amount",   "soldon",
                                           "soldat", "status"};

// With alias "a" the list starts "a.id,a.code"; with an empty alias it starts "id,code".
template <std::size_t N>
std::string Columns(std::string_view alias, const std::string_view (&names)[N]) {
    std::string out;
    for (std::string_view n : names) {
        out += (out.empty() ? "" : ",") + (alias.empty() ? "" : std::string(alias) + ".") +
               std::string(n);
    }
    return out;
}

// from_chars leaves v untouched when it finds no number or one out of range, so empty text, which
// is also how a NULL column reads, gives zero.
template <typename T>
T Number(std::string_view text) {
    T v{};
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// The server writes a time's fraction without its trailing zeros
// ("13:45:30.2", "13:45:30"): padded back to the form ParseTime reads.
std::int32_t ParseServerTime(std::string_view text) {
    char padded[] = "00:00:00.00";
    // Copying over the template keeps its zeros where the text is short: "13:45:30.2" becomes
    // "13:45:30.20". The limit cuts a longer fraction to two digits and keeps the terminator.
    std::memcpy(padded, text.data(), std::min(text.size(), sizeof padded - 1));
    if (text.size() == 8) {
        padded[8] = '.';
    }
    return ParseTime(std::string_view(padded, sizeof padded - 1));
}

// Money as the server's numeric reads it: the value's shortest text.
void SetMoney(RawParams& p, std::size_t i, std::int64_t cents) {
    char text[kMaxText];
    // to_chars writes no terminating zero, so the length is taken from r.ptr.
    const auto r = std::to_chars(text, text + sizeof text, CentsValue(cents));
    p.Set(i, std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
}

std::int64_t Money(std::string_view text) { return CentsOf(Number<double>(text)); }

}  // namespace

// ---- results, parameters, connection -------------------------------------------

RawResult::~RawResult() { PQclear(m_pResult); }

int RawResult::Rows() const { return PQntuples(m_pResult); }

// The view points into the result's own memory and is valid only while this RawResult lives; text
// to be kept has to be copied.
std::string_view RawResult::Text(int row, int column) const {
    return {PQgetvalue(m_pResult, row, column),
            static_cast<std::size_t>(PQgetlength(m_pResult, row, column))};
}

void RawParams::Set(std::size_t i, std::string_view text) {
    // The text is copied first and the pointer taken afterwards, since assign may move the
    // string's storage. Index i counts from 0 while SQL counts from 1, so Set(0, ...) fills $1.
    m_aText[i].assign(text);
    m_aValues[i] = m_aText[i].c_str();
}

void RawParams::Set(std::size_t i, std::int64_t v) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
    // always fits.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    Set(i, std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
}

// A parameter that was never set is still a null pointer, which libpq sends as SQL NULL.
const char* const* RawParams::Values() { return m_aValues.data(); }

RawConnection::RawConnection(const std::string& conninfo) : m_pConn(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(m_pConn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish. The destructor
        // does not run when a constructor throws, hence the explicit PQfinish here.
        const std::string message = PQerrorMessage(m_pConn);
        PQfinish(m_pConn);
        throw RawError("cannot connect: " + message);
    }
    // Dates then arrive as YYYY-MM-DD whatever the server's default style, which is the form
    // passed on to ParseDate.
    Exec("SET DateStyle TO ISO");
}

RawConnection::~RawConnection() { PQfinish(m_pConn); }

RawResult RawConnection::Check(pg_result* r, std::string_view what) {
    // Ownership is taken before the status is tested, so the result is freed on the throwing path
    // too. A null result reports a fatal error status and throws as well.
    RawResult result(r);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw RawError(std::string(what) + ": " + PQerrorMessage(m_pConn));
    }
    return result;
}

RawResult RawConnection::Exec(const std::string& sql) {
    return Check(PQexec(m_pConn, sql.c_str()), sql);
}

void RawConnection::Prepare(const std::string& name, const std::string& sql, int nParams) {
    // With no parameter types given, the server infers them from the statement.
    Check(PQprepare(m_pConn, name.c_str(), sql.c_str(), nParams, nullptr), sql);
}

RawResult RawConnection::Run(const std::string& name, RawParams& params) {
    // Null lengths and formats mean that all parameters are text, and the final 0 asks for text
    // results, which the Read functions depend on.
    return Check(PQexecPrepared(m_pConn, name.c_str(), static_cast<int>(params.Size()),
                                params.Values(), nullptr, nullptr, 0),
                 name);
}

void RawConnection::StartPipeline() {
    // Until EndPipeline leaves this mode, libpq refuses synchronous calls, so Exec, Prepare and
    // Run cannot be used in between.
    if (PQenterPipelineMode(m_pConn) != 1) {
        throw RawError(std::string("pipeline mode: ") + PQerrorMessage(m_pConn));
    }
}

void RawConnection::Send(const std::string& name, RawParams& params) {
    // This only queues the statement. libpq copies the values into its output buffer, so the same
    // params can be bound again for the next one; a failure on the server shows up in EndPipeline.
    if (PQsendQueryPrepared(m_pConn, name.c_str(), static_cast<int>(params.Size()), params.Values(),
                            nullptr, nullptr, 0) != 1) {
        throw RawError(name + ": " + PQerrorMessage(m_pConn));
    }
}

// `count` must equal the number of Send calls, because the results are read back by position: 3
// statements take 3 pairs of reads plus one for the sync.
void RawConnection::EndPipeline(const std::string& name, std::size_t count) {
    if (PQpipelineSync(m_pConn) != 1) {
        throw RawError(name + ": " + PQerrorMessage(m_pConn));
    }
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i) {
        PGresult* r = PQgetResult(m_pConn);
        // Only statements that return no rows pass this test. After a failure the loop keeps
        // reading, because the pipeline can be left only once its results are drained.
        ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        PQclear(PQgetResult(m_pConn));  // the null that ends each statement's results
    }
    PQclear(PQgetResult(m_pConn));  // the sync
    PQexitPipelineMode(m_pConn);
    // The error is raised after leaving pipeline mode.
    if (!ok) {
        throw RawError(name + ": a pipelined statement failed");
    }
}

// ---- columns and values ----------------------------------------------------------

std::string ArticleColumns(std::string_view alias) { return Columns(alias, kArticleNames); }

std::string SaleColumns(std::string_view alias) { return Columns(alias, kSaleNames); }

// Gives "id = $1,code = $2" and so on to "active = $10", which matches BindArticle called with
// `first` = 0.
std::string ArticleAssignments() {
    std::string out;
    int n = 1;
    for (std::string_view name : kArticleNames) {
        out += (n > 1 ? "," : "") + std::string(name) + " = $" + std::to_string(n);
        ++n;
    }
    return out;
}

void BindArticle(RawParams& p, std::size_t first, const ArticleData& a) {
    char text[kMaxText];
    p.Set(first, a.id);
    p.Set(first + 1, a.code);
    p.Set(first + 2, a.name);
    p.Set(first + 3, a.category);
    SetMoney(p, first + 4, a.priceCents);
    p.Set(first + 5, a.stock);
    // The buffer is reused for weight, date and time, which works because Set copies the text each
    // time.
    const auto r = std::to_chars(text, text + sizeof text, a.weight);
    p.Set(first + 6, std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
    p.Set(first + 7, std::string_view(text, FormatDate(a.created, text)));
    p.Set(first + 8, std::string_view(text, FormatTime(a.checked, text)));
    p.Set(first + 9, a.active);
}

void BindSale(RawParams& p, std::size_t first, const SaleData& s) {
    char text[kMaxText];
    p.Set(first, s.id);
    p.Set(first + 1, s.articleId);
    p.Set(first + 2, s.customer);
    p.Set(first + 3, s.region);
    p.Set(first + 4, s.qty);
    SetMoney(p, first + 5, s.unitPriceCents);
    SetMoney(p, first + 6, s.amountCents);
    p.Set(first + 7, std::string_view(text, FormatDate(s.soldOn, text)));
    p.Set(first + 8, std::string_view(text, FormatTime(s.soldAt, text)));
    p.Set(first + 9, s.status);
}

void ReadArticle(const RawResult& r, int row, int first, ArticleData& out) {
    out.id = Number<std::int32_t>(r.Text(row, first));
    // Strings are copied out of the result, so `out` stays valid after the result is freed.
    out.code.assign(r.Text(row, first + 1));
    out.name.assign(r.Text(row, first + 2));
    out.category = Number<std::int16_t>(r.Text(row, first + 3));
    out.priceCents = Money(r.Text(row, first + 4));
    out.stock = Number<std::int32_t>(r.Text(row, first + 5));
    out.weight = Number<double>(r.Text(row, first + 6));
    out.created = ParseDate(r.Text(row, first + 7));
    out.checked = ParseServerTime(r.Text(row, first + 8));
    // An 8-bit type is still parsed as digits, so "1" gives 1 and not the character's code.
    out.active = Number<std::uint8_t>(r.Text(row, first + 9));
}

// `first` lets one joined row hold both records: with the ten article columns selected first, the
// sale is read from column 10.
void ReadSale(const RawResult& r, int row, int first, SaleData& out) {
    out.id = Number<std::int32_t>(r.Text(row, first));
    out.articleId = Number<std::int32_t>(r.Text(row, first + 1));
    out.customer.assign(r.Text(row, first + 2));
    out.region.assign(r.Text(row, first + 3));
    out.qty = Number<std::int16_t>(r.Text(row, first + 4));
    out.unitPriceCents = Money(r.Text(row, first + 5));
    out.amountCents = Money(r.Text(row, first + 6));
    out.soldOn = ParseDate(r.Text(row, first + 7));
    out.soldAt = ParseServerTime(r.Text(row, first + 8));
    out.status = Number<std::uint8_t>(r.Text(row, first + 9));
}

}  // namespace TavorenBench
