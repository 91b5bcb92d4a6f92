// What the driver benchmarks share: a pair of benchmarks doing the same work
// through the library and straight against the storage's own client API,
// and a console reporter that prints, after the runs, each pair's rates and
// their ratio beside the ratio we aim for.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"

namespace TavorenBench {

struct Pair {
    std::string name;
    std::string unit;  // what one op is
    double goal;       // 0: none set
    void (*library)(benchmark::State&);
    void (*raw)(benchmark::State&);
};

// The medians of every run (MedianReporter) and, after the runs, each pair's
// rates, their ratio beside the goal, and the ratio of processor times: the
// goals are on the rate, the processor-time ratio tells the library's own
// cost apart from waits on the disk, which dominate the durable writes.
class PairReporter : public MedianReporter {
public:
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
            const Measured* lib = Find(m_sPrefix + "/" + p.name + "/library");
            const Measured* raw = Find(m_sPrefix + "/" + p.name + "/raw");
            if (lib == nullptr || raw == nullptr || raw->rate <= 0 || lib->cpu <= 0) {
                continue;  // filtered out, or it failed
            }
            const double ratio = lib->rate / raw->rate;
            const double cpuRatio = raw->cpu / lib->cpu;
            char goal[16] = "-";
            if (p.goal > 0) {
                std::snprintf(goal, sizeof goal, "%.2f", p.goal);
            }
            std::snprintf(line, sizeof line, "%-34s %-8s %12.0f %12.0f %7.3f %6s %9.3f%s\n",
                          p.name.c_str(), p.unit.c_str(), lib->rate, raw->rate, ratio, goal,
                          cpuRatio, p.goal > 0 && ratio < p.goal ? "  below goal" : "");
            out << line;
        }
    }

private:
    std::string m_sPrefix;
    std::string m_sTitle;
};

}  // namespace TavorenBench
