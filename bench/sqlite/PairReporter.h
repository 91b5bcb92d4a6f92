// What the driver benchmarks share: a pair of benchmarks doing the same work
// through the library and straight against the storage's own client API,
// and a console reporter that prints, after the runs, each pair's rates and
// their ratio beside the ratio we aim for.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace TavorenBench {

struct Pair {
    std::string name;
    std::string unit;  // what one op is
    double goal;       // 0: none set
    void (*library)(benchmark::State&);
    void (*raw)(benchmark::State&);
};

// Shows every run as the console does and keeps, per benchmark, its rate
// (from real time) and its processor time per iteration. The goals are on
// the rate; the processor-time ratio tells the library's own cost apart
// from waits on the disk, which dominate the durable writes.
class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            // With repetitions, the median stands for the benchmark.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) {
                continue;
            }
            const auto it = run.counters.find("items_per_second");
            if (it == run.counters.end()) {
                continue;
            }
            Measured& m = m_measured[run.run_name.function_name];
            if (median || !m.bMedian) {
                m.rate = it->second.value;
                m.cpu = run.GetAdjustedCPUTime();
                m.bMedian = median;
            }
        }
    }

    // `prefix` starts every benchmark's name ("SQLITE/<pair>/library");
    // `title` heads the summary.
    PairReporter(std::string prefix, std::string title)
        : m_sPrefix(std::move(prefix)), m_sTitle(std::move(title)) {}

    void PrintSummary(const std::vector<Pair>& pairs, std::ostream& out) const {
        out << "\n" << m_sTitle << " (ratio = library ops/s / raw ops/s)\n";
        char line[256];
        std::snprintf(line, sizeof line, "%-34s %-8s %12s %12s %7s %6s %9s\n", "operation", "unit",
                      "library/s", "raw/s", "ratio", "goal", "cpu ratio");
        out << line;
        for (const Pair& p : pairs) {
            const auto lib = m_measured.find(m_sPrefix + "/" + p.name + "/library");
            const auto raw = m_measured.find(m_sPrefix + "/" + p.name + "/raw");
            if (lib == m_measured.end() || raw == m_measured.end() || raw->second.rate <= 0 ||
                lib->second.cpu <= 0) {
                continue;  // filtered out, or it failed
            }
            const double ratio = lib->second.rate / raw->second.rate;
            const double cpuRatio = raw->second.cpu / lib->second.cpu;
            char goal[16] = "-";
            if (p.goal > 0) {
                std::snprintf(goal, sizeof goal, "%.2f", p.goal);
            }
            std::snprintf(line, sizeof line, "%-34s %-8s %12.0f %12.0f %7.3f %6s %9.3f%s\n",
                          p.name.c_str(), p.unit.c_str(), lib->second.rate, raw->second.rate, ratio,
                          goal, cpuRatio, p.goal > 0 && ratio < p.goal ? "  below goal" : "");
            out << line;
        }
    }

private:
    struct Measured {
        double rate = 0;  // ops per second of real time
        double cpu = 0;   // processor time per iteration
        bool bMedian = false;
    };
    std::string m_sPrefix;
    std::string m_sTitle;
    std::map<std::string, Measured> m_measured;
};

}  // namespace TavorenBench
