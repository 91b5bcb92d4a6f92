/*
 * Turns error codes into fixed messages and errno values into system text, and builds the
 * exception that carries a code. The constructor looks up the message through ErrorMessage, so
 * what() gives the general text while Detail() keeps the specifics of the one failure.
 */
#include "engine/core/EngineError.h"

#include <string.h>

namespace TavorenDrv {

// The pointers are to string literals and stay valid for the whole run, so callers need not copy
// or free them. The switch has no default label, which lets a compiler that checks enum switches
// point out an enumerator without a message.
const char* ErrorMessage(ErrorCode code) {
    switch (code) {
        case ErrorCode::FileNotFound:
            return "File not found";
        case ErrorCode::InvalidName:
            return "Path or name invalid";
        case ErrorCode::AccessDenied:
            return "Access denied";
        case ErrorCode::FileAlreadyOpen:
            return "File already open";
        case ErrorCode::FileNotOpen:
            return "File not open";
        case ErrorCode::FileLocked:
            return "File locked";
        case ErrorCode::FileInUse:
            return "File in use by another file object";
        case ErrorCode::RecordNotAvailable:
            return "Record not available";
        case ErrorCode::RecordNotFound:
            return "Record not found";
        case ErrorCode::DuplicateKey:
            return "Creates duplicate key";
        case ErrorCode::RecordChanged:
            return "Record changed by another user";
        case ErrorCode::RecordHeld:
            return "Record held by another user";
        case ErrorCode::InvalidKey:
            return "Invalid key";
        case ErrorCode::InvalidPosition:
            return "Invalid position";
        case ErrorCode::InvalidDeclaration:
            return "Invalid record declaration";
        case ErrorCode::DeclarationMismatch:
            return "Declaration does not match the stored table";
        case ErrorCode::InvalidField:
            return "Invalid field number";
        case ErrorCode::InvalidView:
            return "Invalid view structure";
        case ErrorCode::DriverNotAvailable:
            return "Driver not available";
        case ErrorCode::DriverFailure:
            return "Driver failure";
        case ErrorCode::NotSupported:
            return "Operation not supported";
        case ErrorCode::InvalidOption:
            return "Invalid driver option";
        case ErrorCode::InvalidExpression:
            return "Invalid expression";
        case ErrorCode::UnknownName:
            return "Unknown name";
        case ErrorCode::NumberOutOfRange:
            return "Number out of range";
        case ErrorCode::ExpressionLimit:
            return "Expression limit exceeded";
        case ErrorCode::TransactionActive:
            return "Transaction already active";
        case ErrorCode::TransactionNotActive:
            return "Transaction not active";
        case ErrorCode::InvalidState:
            return "Invalid saved state";
        case ErrorCode::InvalidArgument:
            return "Invalid argument";
        case ErrorCode::ResultTooLong:
            return "Result too long";
    }
    // Reached for a value that matches no enumerator, for example a number cast to ErrorCode, so
    // the result is never null.
    return "Engine error";
}

// The base class copies the message, while the detail is moved into its own member and does not
// appear in what(). A handler that logs only what() therefore loses the detail.
EngineError::EngineError(ErrorCode code, std::string detail)
    : std::runtime_error(ErrorMessage(code)), m_eCode(code), m_sDetail(std::move(detail)) {}

// Returning a std::string copies the text before the local buffer goes out of scope.
std::string SystemErrorText(int err) {
    char buffer[256];
    // The GNU form: the text may be a static one instead of the buffer.
    return strerror_r(err, buffer, sizeof buffer);
}

}  // namespace TavorenDrv
