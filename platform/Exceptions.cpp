/*
 * The text handed to std::runtime_error is the only state kept, so MessageDetails answers from
 * what() with no field of its own.
 */
#include "platform/Exceptions.h"

namespace Tavoren {

InvalidTavorenOperationException::InvalidTavorenOperationException()
    : std::runtime_error("Operation is not valid.") {}

InvalidTavorenOperationException::InvalidTavorenOperationException(const std::string& message)
    : std::runtime_error(message) {}

std::string InvalidTavorenOperationException::MessageDetails() const { return what(); }

}  // namespace Tavoren
