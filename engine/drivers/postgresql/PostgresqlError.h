// Failures the server or libpq reports, as engine errors. The SQLSTATE of a
// failed statement picks the engine code (one table, PostgresqlError.cpp);
// the server's message becomes the detail, after Scrub has taken out
// anything of the connection string.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/EngineError.h"

struct pg_conn;
struct pg_result;

namespace TavorenDrv::PostgresqlError {

// The engine code for a five-character SQLSTATE (DriverFailure for any
// SQLSTATE the table does not name).
ErrorCode CodeOf(std::string_view sqlstate);
// True for the SQLSTATEs of a lost or refused connection.
bool IsConnectionLoss(std::string_view sqlstate);

// `message` without the OWNER text, nor any password it carries.
std::string Scrub(std::string_view message, std::string_view owner);

// Throws the engine error for a failed statement (`result` may be null when
// libpq could not send it); `what` says what was being done, `owner` is
// scrubbed out of the server's message.
[[noreturn]] void Throw(pg_conn* conn, const pg_result* result, std::string_view what,
                        std::string_view owner);

}  // namespace TavorenDrv::PostgresqlError
