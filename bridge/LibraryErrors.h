// Error codes the library reports on its own, without the engine. Engine
// codes stay below 1000; the library's own start at 1900 so the two never
// meet. docs/errors-library.md lists them for application programmers.
#pragma once

#include <cstdint>
#include <string_view>

namespace Tavoren::LibraryErrors {

// The engine answered a request with an internal failure.
inline constexpr std::int32_t kInternalError = -1;
inline constexpr std::string_view kInternalErrorText = "Internal Error";

// A file's record is larger than any request can carry; the engine is not
// asked.
inline constexpr std::int32_t kRecordTooLong = 1900;
inline constexpr std::string_view kRecordTooLongText = "Record length exceeds 65536 bytes";
inline constexpr std::int32_t kMaxRecordLength = 65536;

// A transaction's file list does not fit the command block.
inline constexpr std::int32_t kTooManyTransactionFiles = 1901;
inline constexpr std::string_view kTooManyTransactionFilesText =
    "A transaction can list at most 100 files";

}  // namespace Tavoren::LibraryErrors
