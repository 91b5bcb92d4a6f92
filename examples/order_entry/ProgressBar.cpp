/*
 * Turns a running count into either one redrawn line or a few log lines. Advance adds to the count
 * and writes only when the percentage or quarter differs from the one in m_shown, so it can be
 * called per item. Finish moves the count to the total whatever was reached, and m_finished keeps
 * the closing line from being written twice.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace OrderEntry {

namespace {

constexpr int kWidth = 30;

int PercentOf(std::int64_t done, std::int64_t total) {
    // An empty total counts as complete, which also keeps zero out of the division below.
    if (total <= 0) return 100;
    return static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
}

}  // namespace

ProgressBar::ProgressBar(std::string label, std::int64_t total, std::FILE* out, bool animate)
    : m_label(std::move(label)), m_total(total), m_out(out), m_animate(animate) {
    if (m_animate) Draw(0);
}

ProgressBar::~ProgressBar() { Finish(); }

bool ProgressBar::IsTerminal(std::FILE* out) { return isatty(fileno(out)) == 1; }

void ProgressBar::Advance(std::int64_t count) {
    m_done = std::min(m_done + count, m_total);
    const int percent = PercentOf(m_done, m_total);
    if (m_animate) {
        if (percent != m_shown) Draw(percent);
    } else if (percent / 25 != m_shown && percent < 100) {
        // Quarters only; the full bar is Finish's line.
        m_shown = percent / 25;
        // Quarter 0 is remembered but not written; a jump from 20% to 80% writes one line, for
        // quarter 3.
        if (m_shown > 0) {
            std::fprintf(m_out, "  %-12s %3d%%  %lld/%lld\n", m_label.c_str(), percent,
                         static_cast<long long>(m_done), static_cast<long long>(m_total));
        }
    }
}

void ProgressBar::Finish() {
    if (m_finished) return;
    m_finished = true;
    m_done = m_total;
    if (m_animate) {
        Draw(100);
        std::fputc('\n', m_out);
    } else {
        std::fprintf(m_out, "  %-12s 100%%  %lld/%lld\n", m_label.c_str(),
                     static_cast<long long>(m_done), static_cast<long long>(m_total));
    }
    std::fflush(m_out);
}

void ProgressBar::Draw(int percent) {
    m_shown = percent;
    // Rounds down, so 99% fills 29 of 30 cells.
    const int filled = percent * kWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    std::fprintf(m_out, "\r  %-12s [%s] %3d%%  %lld/%lld", m_label.c_str(), bar.c_str(), percent,
                 static_cast<long long>(m_done), static_cast<long long>(m_total));
    std::fflush(m_out);
}

}  // namespace OrderEntry
