// Exceptions for misuse of the library. Engine failures are never thrown.
#pragma once

#include <stdexcept>
#include <string>

namespace Tavoren {

// An operation a class does not support ("Serialization for the GROUP not supported").
class NotSupportedException : public std::logic_error {
public:
    explicit NotSupportedException(const std::string& message) : std::logic_error(message) {}
};

// Field bytes that cannot be read as their type (a decimal nibble above 9).
class FormatException : public std::runtime_error {
public:
    explicit FormatException(const std::string& message) : std::runtime_error(message) {}
};

// Base of the runtime's operation exceptions.
class InvalidTavorenOperationException : public std::runtime_error {
public:
    InvalidTavorenOperationException();
    explicit InvalidTavorenOperationException(const std::string& message);
    // The details text; derived classes append their own.
    virtual std::string MessageDetails() const;
};

}  // namespace Tavoren
