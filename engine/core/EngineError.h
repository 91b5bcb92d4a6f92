// The engine's error codes and the exception that carries one to the entry.
// Drivers and every engine part report a failure by throwing EngineError; the
// entry turns it into the result, the code at nParam1 and the three texts.
// The codes are stable: programs test them, and docs/errors.md lists them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace TavorenDrv {

enum class ErrorCode : int32_t {
    FileNotFound = 101,
    InvalidName = 102,
    AccessDenied = 103,
    FileAlreadyOpen = 104,
    FileNotOpen = 105,
    FileLocked = 106,
    FileInUse = 107,           // a sharing conflict with another file object
    RecordNotAvailable = 201,  // end of file, or no current record
    RecordNotFound = 202,
    DuplicateKey = 203,
    RecordChanged = 204,
    RecordHeld = 205,
    InvalidKey = 206,
    InvalidPosition = 207,
    InvalidDeclaration = 301,
    DeclarationMismatch = 302,
    InvalidField = 303,
    InvalidView = 304,
    DriverNotAvailable = 401,
    DriverFailure = 402,
    NotSupported = 403,
    InvalidOption = 404,
    InvalidExpression = 501,
    UnknownName = 502,
    NumberOutOfRange = 503,  // beyond the range of numbers, or no real value
    ExpressionLimit = 504,   // a text too long, or too much work for one evaluation
    TransactionActive = 601,
    TransactionNotActive = 602,
    InvalidState = 603,
    InvalidArgument = 604,
    ResultTooLong = 605  // a text answer larger than the slot that receives it
};

// The fixed message (text 1) of a code.
const char* ErrorMessage(ErrorCode code);

// The system's text for an errno value, safe on any thread (a driver's detail
// for a failed system call).
std::string SystemErrorText(int err);

class EngineError : public std::runtime_error {
public:
    // detail becomes text 3; it must never carry an OWNER text.
    EngineError(ErrorCode code, std::string detail = {});

    ErrorCode Code() const { return m_eCode; }
    const std::string& Detail() const { return m_sDetail; }

private:
    ErrorCode m_eCode;
    std::string m_sDetail;
};

}  // namespace TavorenDrv
