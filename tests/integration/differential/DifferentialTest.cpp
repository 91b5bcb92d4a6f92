// The same random operation sequences on every driver, compared answer by
// answer and by the final contents, with the first driver as the reference.
// A mismatch reports its seed and the shortest sequence that still shows it.
//
// The test preset runs a fixed set of seeds. Longer runs:
//   TAVOREN_DIFF_SEEDS=2000 TAVOREN_DIFF_LENGTH=400 build/default/bin/differential_suite
// (TAVOREN_DIFF_FIRST_SEED picks where the seeds start; a reported seed is
// rerun with TAVOREN_DIFF_FIRST_SEED=<seed> TAVOREN_DIFF_SEEDS=1.)
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Operation.h"
#include "Shrink.h"
#include "Subject.h"
#include "bridge/CLegacyEvaluate.h"

namespace TavorenDifferential {
namespace {

// Starts from a default Capabilities and combines it with each driver's flags by AND, so one
// driver that lacks an ability removes it from the sequences for all of them. A flag that started
// out false would stay false.
Capabilities Common() {
    Capabilities caps;
    for (const DriverProfile& d : Drivers()) {
        caps.keys = caps.keys && d.caps.keys;
        caps.transactions = caps.transactions && d.caps.transactions;
        caps.locks = caps.locks && d.caps.locks;
        caps.views = caps.views && d.caps.views;
    }
    return caps;
}

// An unset or empty variable gives the fallback. Text that does not start with a number makes
// std::stoll throw, which ends the test with an error.
std::int64_t Setting(const char* name, std::int64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::stoll(text) : fallback;
}

// What one driver did with one sequence. Entry i of answers and of messages belongs to operation
// i, while contents is read once after the last operation. Compare looks at answers and contents;
// messages only appear in the report, so drivers may word their errors differently.
struct Trace {
    std::vector<std::string> answers;
    std::vector<std::string> messages;
    std::vector<std::string> contents;
};

// Where two drivers first answered differently.
struct Mismatch {
    std::string driver;
    std::size_t step = 0;  // == the sequence's length: the final contents
    // The first driver's side: a single answer, or every row of the final contents when step
    // equals the sequence's length.
    std::string expected;
    std::string got;
};

class Differential : public ::testing::Test {
protected:
    void SetUp() override {
        // An evaluator that cannot be created fails the test here, before a directory is made or a
        // driver is run.
        ASSERT_NO_THROW(static_cast<void>(Tavoren::CLegacyEvaluate::Evaluator()));
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavoren-diff-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so the string must be writable and is
        // copied to m_dir only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "no temporary directory";
        m_dir = pattern;
    }
    void TearDown() override {
        // With an error code remove_all reports trouble instead of throwing, so a failed cleanup
        // does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // Every run gets a new Subject in the same directory. The message is fetched right after its
    // operation, before the next one can replace it.
    Trace Run(const DriverProfile& driver, const Sequence& ops) {
        Trace trace;
        Subject subject(driver, m_dir);
        for (const Operation& op : ops) {
            trace.answers.push_back(subject.Apply(op));
            trace.messages.push_back(subject.LastMessage());
        }
        trace.contents = subject.Contents();
        // Counts each run on each driver, including those made while shrinking and reporting. A
        // sequence of 150 operations that two drivers answer alike adds 300.
        m_operations += static_cast<std::int64_t>(ops.size());
        return trace;
    }

    // Returns the first difference found, driver by driver, and does not run the drivers after it.
    // With only one driver there is nothing to compare and the result is empty.
    std::optional<Mismatch> Compare(const Sequence& ops) {
        const Trace reference = Run(Drivers().front(), ops);
        for (std::size_t d = 1; d < Drivers().size(); ++d) {
            const Trace other = Run(Drivers()[d], ops);
            for (std::size_t i = 0; i < ops.size(); ++i) {
                if (other.answers[i] != reference.answers[i]) {
                    return Mismatch{Drivers()[d].name, i, reference.answers[i], other.answers[i]};
                }
            }
            // Reached only when all answers agree, so it catches data that differs without any
            // answer having shown it.
            if (other.contents != reference.contents) {
                std::ostringstream want, got;
                for (const auto& row : reference.contents) want << "\n    " << row;
                for (const auto& row : other.contents) got << "\n    " << row;
                return Mismatch{Drivers()[d].name, ops.size(), want.str(), got.str()};
            }
        }
        return std::nullopt;
    }

    // The shrunk sequence with every driver's answers, step by step.
    std::string Report(std::uint64_t seed, const Sequence& original, const Mismatch& first) {
        // Any mismatch counts while shrinking, not just the original one, so the shortest sequence
        // may fail on another driver or at another step than the one in the headline.
        const Sequence shortest = Shrink(
            original, [this](const Sequence& ops) { return Compare(ops).has_value(); }, 2000);
        std::ostringstream out;
        // Steps are printed from 1. A difference in the final contents of 150 operations therefore
        // reads as step 151 of 150.
        out << "seed " << seed << ": " << first.driver << " differs from " << Drivers().front().name
            << " at step " << first.step + 1 << " of " << original.size() << "\n  expected "
            << first.expected << "\n  got      " << first.got << "\nshortest failing sequence ("
            << shortest.size() << " operations):\n";
        // Traces are stored in the order of Drivers(), which lets the loops below use one index
        // for both.
        std::vector<Trace> traces;
        for (const DriverProfile& d : Drivers()) traces.push_back(Run(d, shortest));
        for (std::size_t i = 0; i < shortest.size(); ++i) {
            out << "  " << i + 1 << ". " << Describe(shortest[i]) << "\n";
            for (std::size_t d = 0; d < Drivers().size(); ++d) {
                out << "       " << Drivers()[d].name << ": " << traces[d].answers[i];
                if (!traces[d].messages[i].empty()) out << " (" << traces[d].messages[i] << ")";
                out << "\n";
            }
        }
        // The shortened sequence is compared afresh because the step in first refers to the
        // original one.
        if (const auto last = Compare(shortest)) {
            out << "  then " << last->driver << " at step " << last->step + 1 << ": expected "
                << last->expected << "\n       got " << last->got << "\n";
        }
        return out.str();
    }

    std::filesystem::path m_dir;
    std::int64_t m_operations = 0;
};

TEST_F(Differential, EveryDriverAnswersEverySequenceAlike) {
    const auto first = static_cast<std::uint64_t>(Setting("TAVOREN_DIFF_FIRST_SEED", 1));
    const std::int64_t seeds = Setting("TAVOREN_DIFF_SEEDS", 30);
    const auto length = static_cast<std::size_t>(Setting("TAVOREN_DIFF_LENGTH", 150));
    const Capabilities caps = Common();
    int failures = 0;
    std::int64_t compared = 0;
    // By default this covers seeds 1 to 30. The seed alone identifies a sequence only while length
    // and the common capabilities stay the same.
    for (std::uint64_t seed = first; seed < first + static_cast<std::uint64_t>(seeds); ++seed) {
        ++compared;
        const Sequence ops = Generate(seed, length, caps);
        if (const auto mismatch = Compare(ops)) {
            ADD_FAILURE() << Report(seed, ops, *mismatch);
            if (++failures == 3) break;  // each report shrinks; a few say enough
        }
    }
    std::cout << "[ compared ] " << compared << " sequences of " << length << " operations on "
              << Drivers().size() << " drivers: " << m_operations << " operations run\n";
}

}  // namespace
}  // namespace TavorenDifferential
