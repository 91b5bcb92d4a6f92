/*
 * Gives a test its own temporary directory and walks a customer table in id order, checking the
 * records it reads. SetUp makes the directory that DatabasePath builds on, and TearDown deletes it
 * with its contents. Failures are read from the ErrData state left by the last file call, so
 * ScanById looks there straight after Set and Next.
 */
#include "SqliteFixture.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <system_error>

#include "bridge/CLegacyEvaluate.h"

namespace TavorenSqlite {

using Tavoren::ErrData;

namespace {

// Far more records than any test stores: a walk that never ends is a fault,
// not a hang.
constexpr std::size_t kWalkLimit = 1'000'000;

}  // namespace

std::string ErrorText() {
    return std::to_string(ErrData::CurrentErrorCode()) + " " + ErrData::CurrentMessage() + " [" +
           ErrData::FileErrorText(2) + "] " + ErrData::FileErrorText(3);
}

void SqliteFixture::SetUp() {
    // Fails here, with the path it tried, when the engine is not beside the
    // program.
    ASSERT_NO_THROW(static_cast<void>(Tavoren::CLegacyEvaluate::Evaluator()));
    ErrData::ClearError();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tavoren-sqlite-suite-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so m_dir is set only after it succeeds
    // and stays empty otherwise.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "no temporary directory";
    m_dir = pattern;
}

void SqliteFixture::TearDown() {
    if (m_dir.empty()) return;
    // A test may have taken permissions away; give them back so that the
    // directory can go.
    std::error_code ec;
    // The chmod runs before the increment that would descend into a directory, so a locked one is
    // open again by then.
    for (auto it = std::filesystem::recursive_directory_iterator(m_dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        ::chmod(it->path().c_str(), it->is_directory(ec) ? 0700 : 0600);
    }
    std::filesystem::remove_all(m_dir, ec);
}

std::string SqliteFixture::DatabasePath(const std::string& file) const {
    return (m_dir / file).string();
}

TavorenSuite::FilePlace SqliteFixture::Place(const std::string& owner, const std::string& table) {
    return TavorenSuite::FilePlace{"SQLITE", table, owner, {}};
}

Scan ScanById(CustomerFile& file) {
    Scan scan;
    file.Set(&file.IdKey);
    if (ErrData::CurrentErrorCode() != 0) {
        scan.endCode = ErrData::CurrentErrorCode();
        scan.fault = "Set: " + ErrorText();
        return scan;
    }
    while (scan.ids.size() < kWalkLimit) {
        file.Next();
        if (ErrData::CurrentErrorCode() != 0) {
            scan.endCode = ErrData::CurrentErrorCode();
            if (scan.endCode != kRecordNotAvailable && scan.fault.empty()) {
                scan.fault =
                    "Next after " + std::to_string(scan.ids.size()) + " records: " + ErrorText();
            }
            return scan;
        }
        const std::int32_t id = file.Record.Id;
        if (scan.fault.empty()) {
            // Using <= also catches a repeated id. Only the first fault is kept, but ids are still
            // collected to the end.
            if (!scan.ids.empty() && id <= scan.ids.back()) {
                scan.fault =
                    "id " + std::to_string(id) + " after " + std::to_string(scan.ids.back());
            } else if (std::string bad = Inconsistency(file); !bad.empty()) {
                scan.fault = "record " + std::to_string(id) + ": " + bad;
            }
        }
        scan.ids.push_back(id);
    }
    // Reached only after kWalkLimit records without a failed read, so endCode is still 0.
    scan.fault = "the walk did not end";
    return scan;
}

}  // namespace TavorenSqlite
