#include "engine/drivers/postgresql/PostgresqlError.h"

#include <libpq-fe.h>

#include <array>
#include <memory>
#include <utility>

namespace TavorenDrv::PostgresqlError {

namespace {

// SQLSTATE prefixes (a whole code or its two-character class), first match
// wins; every other SQLSTATE, lost connections (08, 57P) among them, is a
// driver failure.
constexpr std::array<std::pair<std::string_view, ErrorCode>, 8> kCodes{{
    {"23505", ErrorCode::DuplicateKey},  // unique violation
    {"42P01", ErrorCode::FileNotFound},  // undefined table
    {"3F000", ErrorCode::FileNotFound},  // no such schema
    {"3D000", ErrorCode::FileNotFound},  // no such database
    {"42501", ErrorCode::AccessDenied},  // insufficient privilege
    {"25006", ErrorCode::AccessDenied},  // read-only transaction
    {"28", ErrorCode::AccessDenied},     // authorization refused
    {"55P03", ErrorCode::FileLocked},    // lock not available
}};

constexpr std::string_view kHidden = "(connection string hidden)";

void ReplaceAll(std::string& s, std::string_view what, std::string_view with) {
    if (what.empty()) {
        return;
    }
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
        s.replace(at, what.size(), with);
    }
}

}  // namespace

ErrorCode CodeOf(std::string_view sqlstate) {
    for (const auto& [prefix, code] : kCodes) {
        if (sqlstate.substr(0, prefix.size()) == prefix) {
            return code;
        }
    }
    return ErrorCode::DriverFailure;
}

bool IsConnectionLoss(std::string_view sqlstate) {
    return sqlstate.substr(0, 2) == "08" || sqlstate.substr(0, 3) == "57P";
}

std::string Scrub(std::string_view message, std::string_view owner) {
    std::string s(message);
    ReplaceAll(s, owner, kHidden);
    // The password alone, however the connection string spelled it.
    const std::string text(owner);
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(text.c_str(), nullptr), &PQconninfoFree);
    if (!options) {
        // libpq's complaint about a string it cannot read quotes pieces of
        // it, and there is no telling which piece is the password.
        return "the connection string is malformed";
    }
    for (PQconninfoOption* o = options.get(); o != nullptr && o->keyword != nullptr; ++o) {
        if (o->val != nullptr && std::string_view(o->dispchar) == "*") {
            ReplaceAll(s, o->val, "***");
        }
    }
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

void Throw(pg_conn* conn, const pg_result* result, std::string_view what, std::string_view owner) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string_view sqlstate = state ? state : "";
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const std::string_view message =
        primary ? primary : (conn ? PQerrorMessage(conn) : "no connection");
    const bool lost = IsConnectionLoss(sqlstate) || (conn && PQstatus(conn) == CONNECTION_BAD);
    std::string detail(what);
    detail += lost ? ": the connection to the server was lost: " : ": ";
    detail += Scrub(message, owner);
    throw EngineError(lost ? ErrorCode::DriverFailure : CodeOf(sqlstate), detail);
}

}  // namespace TavorenDrv::PostgresqlError
