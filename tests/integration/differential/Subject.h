// One driver under differential test: a customer table on that driver and
// two file objects on it, which carry out operations and answer each with a
// text that another driver must answer alike: the error code, and what the
// request read (the record with its null map, memo and blob, a count, the
// rows of a view). Error messages are left out: drivers word them their way.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Operation.h"
#include "SuiteFiles.h"

namespace TavorenDifferential {

// The OWNER of a table (named `table`) a run makes in `dir`; empty: none.
using OwnerFor = std::string (*)(const std::filesystem::path& dir, const std::string& table);

// No OWNER (MEMORY); a database file of its own in the run's directory
// (SQLITE); the tests' private server, where each run's table name is its own
// (POSTGRESQL).
std::string NoOwner(const std::filesystem::path& dir, const std::string& table);
std::string DatabaseFile(const std::filesystem::path& dir, const std::string& table);
std::string TestServer(const std::filesystem::path& dir, const std::string& table);

// A driver taking part: its name, the OWNER its tables get, and what it
// supports. Adding a
// driver is one more entry in the test's list.
struct DriverProfile {
    std::string name;
    OwnerFor owner = NoOwner;
    Capabilities caps;
};

// The drivers compared, the first the reference (Drivers.cpp).
const std::vector<DriverProfile>& Drivers();

class Subject {
public:
    // `dir` is where the driver's OWNER may put the table.
    Subject(const DriverProfile& driver, const std::filesystem::path& dir);
    ~Subject();
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    std::string Apply(const Operation& op);
    // The error message of the last Apply (empty after a success), for
    // reports: it takes no part in the comparison.
    const std::string& LastMessage() const { return m_sMessage; }
    // Every stored record, as a fresh file object reads it in id order (in
    // record order, sorted, on a driver without keys), after ending any
    // open transaction.
    std::vector<std::string> Contents();

private:
    TavorenSuite::CustomerFile& File(const Operation& op) { return *m_files[op.file]; }
    std::string Answer(const Operation& op);
    Tavoren::CKey* KeyOf(TavorenSuite::CustomerFile& file, Order order) const;
    std::string ViewRows(TavorenSuite::CustomerFile& file, const Operation& op);

    DriverProfile m_driver;
    TavorenSuite::FilePlace m_place;
    std::unique_ptr<TavorenSuite::CustomerFile> m_files[2];
    std::string m_sMessage;
    Tavoren::TavString m_positions[2];  // the last Position of each file object
};

}  // namespace TavorenDifferential
