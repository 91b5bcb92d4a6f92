// A progress bar for the load phases. On a terminal it redraws one line with
// a carriage return; in a log (ctest, a pipe) it writes a line at each
// quarter instead, so the log stays short.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace OrderEntry {

class ProgressBar {
public:
    ProgressBar(std::string label, std::int64_t total, std::FILE* out, bool animate);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    ~ProgressBar();

    void Advance(std::int64_t count = 1);
    // Draws the full bar and ends its line; called by the destructor when
    // nobody did.
    void Finish();

    // Whether `out` is a terminal.
    static bool IsTerminal(std::FILE* out);

private:
    void Draw(int percent);

    std::string m_label;
    std::int64_t m_total;
    std::int64_t m_done = 0;
    std::FILE* m_out;
    bool m_animate;
    bool m_finished = false;
    // The last percentage (animated) or quarter (log) written.
    int m_shown = -1;
};

}  // namespace OrderEntry
