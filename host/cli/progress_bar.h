// A one-line progress bar on standard error for renders that take a while.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>

namespace cli {

class ProgressBar {
 public:
  // Draws nothing unless enabled (standard error is a terminal), and not
  // before the render has run for half a second.
  ProgressBar(std::ostream& err, bool enabled, uint64_t total, double sample_rate);
  ~ProgressBar() { finish(); }
  void update(uint64_t done);
  void finish();  // clears the line

 private:
  using Clock = std::chrono::steady_clock;
  std::ostream& m_err;
  bool m_enabled;
  uint64_t m_total;
  double m_rate;
  Clock::time_point m_start;
  Clock::time_point m_last_draw;
  bool m_drawn = false;
};

}  // namespace cli
