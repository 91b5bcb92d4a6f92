// Reading the runtime error state after each statement, the way a program
// in the language does, and turning what nobody expected into an exception
// that ends the run with a clear message.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace OrderEntry {

// Engine codes the program expects in ordinary work (docs/errors.md).
inline constexpr std::int32_t kRecordNotAvailable = 201;  // end of file, no current record
inline constexpr std::int32_t kRecordNotFound = 202;

// A statement failed, or a result was not what the data says it must be.
class RunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws RunFailure when the last statement failed.
void Check(std::string_view statement);

// After a Next or Previous: true when a record was read, false at the end
// of the file; any other failure throws.
bool Read(std::string_view statement);

// For a statement that must fail with `code`: throws when it succeeded or
// failed in another way.
void ExpectFailure(std::string_view statement, std::int32_t code);

// Throws RunFailure with `what`.
[[noreturn]] void Fail(const std::string& what);

// Fails with `what` when `condition` is false.
void Verify(bool condition, const std::string& what);

}  // namespace OrderEntry
