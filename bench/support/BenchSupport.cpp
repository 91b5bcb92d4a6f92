/*
 * Matches options by prefix, manages the directory a program works in, and gathers one rate and
 * processor time per benchmark name. Whether the directory is removed is settled at construction,
 * and Find has an entry only once ReportRuns has seen a usable run.
 */
#include "BenchSupport.h"

#include <unistd.h>

#include <stdexcept>

namespace TavorenBench {

// With `name` as "--rows=", the argument "--rows=500" gives "500" and a bare "--rows=" gives an
// empty value. A mismatch leaves `value` untouched.
bool TakeOption(std::string_view arg, std::string_view name, std::string& value) {
    if (arg.substr(0, name.size()) != name) {
        return false;
    }
    value = std::string(arg.substr(name.size()));
    return true;
}

BenchDirectory::BenchDirectory(const std::filesystem::path& chosen, std::string_view stem,
                               bool keep)
    : m_bRemove(chosen.empty() && !keep) {
    if (chosen.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, which then
        // holds the real path.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no temporary directory");
        }
        m_path = pattern;
    } else {
        m_path = chosen;
        std::filesystem::create_directories(m_path);
    }
}

BenchDirectory::~BenchDirectory() {
    if (m_bRemove) {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
}

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) {
            continue;
        }
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median) {
            continue;
        }
        const auto it = run.counters.find("items_per_second");
        if (it == run.counters.end()) {
            continue;
        }
        Measured& m = m_measured[run.run_name.function_name];
        // Plain runs overwrite one another until a median arrives, and after that only another
        // median may. Rates 90, 120 and 100 followed by their median leave 100, whichever run came
        // last.
        if (median || !m.bMedian) {
            m.rate = it->second.value;
            m.cpu = run.GetAdjustedCPUTime();
            m.bMedian = median;
        }
    }
}

const MedianReporter::Measured* MedianReporter::Find(const std::string& name) const {
    const auto it = m_measured.find(name);
    return it == m_measured.end() ? nullptr : &it->second;
}

std::string_view Content(const Tavoren::TavString& s) {
    std::string_view v(reinterpret_cast<const char*>(s.Data()),
                       static_cast<std::size_t>(s.Length()));
    // Only trailing blanks go, so an all-blank field gives an empty view. The view borrows the
    // string's bytes and must not outlive them.
    while (!v.empty() && v.back() == ' ') {
        v.remove_suffix(1);
    }
    return v;
}

}  // namespace TavorenBench
