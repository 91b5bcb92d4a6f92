// What the SQLITE tests and their helper program agree on: the customer
// record that belongs to an id, the order in which the ids are added, and
// the lines the helper writes to report its progress.
#pragma once

#include <cstdint>
#include <string>

#include "CustomerData.h"
#include "SuiteFiles.h"

namespace TavorenSqlite {

using TavorenSuite::CustomerFile;
using TavorenSuite::CustomerRow;

// Every field of the record follows from its id, so a reader can check any
// record it meets without knowing how far the writer has got.
CustomerRow RowFor(std::int32_t id);
std::string NotesFor(std::int32_t id);

// The id of the i-th record added (i from 1): a permutation of 1..n for any
// n that 7919 does not divide, so new records land between old ones in the
// id order rather than only at its end.
std::int32_t IdAt(std::int32_t i, std::int32_t n);

// Sets the record (fields and notes) of `id`.
void FillFor(CustomerFile& file, std::int32_t id);
// Empty when the record buffer holds exactly RowFor(its id) and its notes;
// otherwise what differs.
std::string Inconsistency(const CustomerFile& file);

// Open mode: read/write, deny none, so both processes use the table at once.
constexpr std::int32_t kSharedReadWrite = 0x42;

// The helper's progress lines (without the line end).
inline constexpr const char* kReady = "ready";
inline constexpr const char* kLoggedOut = "logout";
inline constexpr const char* kCommitting = "commit";
inline constexpr const char* kCommitted = "committed";
inline constexpr const char* kOpened = "opened";
inline constexpr const char* kRefused = "refused";
inline constexpr const char* kHeld = "held";
inline constexpr const char* kReleased = "released";
inline constexpr const char* kLocked = "locked";
inline constexpr const char* kUnlocked = "unlocked";
inline constexpr const char* kCounted = "counted";
inline std::string AddedLine(std::int32_t n) { return "added " + std::to_string(n); }

}  // namespace TavorenSqlite
