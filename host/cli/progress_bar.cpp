/*
 * Redraws one terminal line in place with carriage returns; update does nothing in the first half
 * second or within 100 ms of the last drawing.
 */
#include "progress_bar.h"

#include <cstdio>
#include <string>

namespace cli {
namespace {
constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr int kBarWidth = 40;
}  // namespace

// A total of 0 turns the bar off, which keeps update from dividing by zero.
ProgressBar::ProgressBar(std::ostream& err, bool enabled, uint64_t total, double sample_rate)
    : m_err(err), m_enabled(enabled && total > 0), m_total(total), m_rate(sample_rate),
      m_start(Clock::now()), m_last_draw(m_start) {}

void ProgressBar::update(uint64_t done) {
  if (!m_enabled) return;
  const auto now = Clock::now();
  if (now - m_start < kQuietStart || (m_drawn && now - m_last_draw < kRedraw)) return;
  m_last_draw = now;
  m_drawn = true;
  const double part = static_cast<double>(done) / static_cast<double>(m_total);
  // done must not exceed m_total, or the count of dots below turns negative. 24000 of 96000 gives
  // part 0.25: 10 of '#' and 30 of '.'.
  const int filled = static_cast<int>(part * kBarWidth);
  char tail[96];
  std::snprintf(tail, sizeof tail, "] %3d%%  %.1f s of %.1f s", static_cast<int>(part * 100.0),
                static_cast<double>(done) / m_rate, static_cast<double>(m_total) / m_rate);
  m_err << "\rrendering [" << std::string(static_cast<size_t>(filled), '#')
        << std::string(static_cast<size_t>(kBarWidth - filled), '.') << tail << std::flush;
}

void ProgressBar::finish() {
  if (!m_drawn) return;
  // Blanks 88 columns: 11 for the opening text, 40 for the bar, 37 left for the tail.
  m_err << '\r' << std::string(kBarWidth + 48, ' ') << '\r' << std::flush;
  m_drawn = false;
}

}  // namespace cli
