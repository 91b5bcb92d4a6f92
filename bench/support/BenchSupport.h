// What the benchmark programs that pair the library with hand-written code
// share: their own options beside Google Benchmark's, the directory their
// database files live in, the medians they summarise, and the plain values
// of a record's library fields.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TavDecimal.h"
#include "platform/TavString.h"

namespace TavorenBench {

// "--name=value": true and the value when `arg` is that option.
bool TakeOption(std::string_view arg, std::string_view name, std::string& value);

// A new temporary directory named after `stem` unless the program names its
// own; the temporary one is removed at the end (failures included) unless
// asked to keep it.
class BenchDirectory {
public:
    BenchDirectory(const std::filesystem::path& chosen, std::string_view stem, bool keep);
    ~BenchDirectory();
    BenchDirectory(const BenchDirectory&) = delete;
    BenchDirectory& operator=(const BenchDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    bool m_bRemove;
};

// Shows every run as the console does and keeps, per benchmark, its rate
// (items per second of real time) and its processor time per iteration;
// with repetitions, those of the median.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    struct Measured {
        double rate = 0;
        double cpu = 0;
        bool bMedian = false;
    };

    void ReportRuns(const std::vector<Run>& runs) override;
    // Null for a benchmark that was filtered out or failed.
    const Measured* Find(const std::string& name) const;

private:
    std::map<std::string, Measured> m_measured;
};

// A fixed STRING field's content without its blank padding.
std::string_view Content(const Tavoren::TavString& s);
// A DECIMAL of two places as cents.
inline std::int64_t Cents(const Tavoren::TavDecimal& d) {
    return static_cast<std::int64_t>(d.Unscaled().Low());
}

}  // namespace TavorenBench
