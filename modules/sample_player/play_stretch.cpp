// Stretches of steady play taken in one pass.
//
// While every input but the gate holds its value, a playing sample that
// neither rewinds, wraps, refills the window nor lies near a loop seam does
// the same few things: interpolate at the position, write the outputs,
// advance by the increment. Over such a stretch the positions are p0 + j *
// increment. Those equal the sums added sample by sample only while each sum
// is exact, so a stretch is taken only where the position and the increment
// lie on a common grid of a power of two that every sum stays on; anywhere
// else the samples go one by one. Results are bit for bit those of the
// single way, under the same floating-point state.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/simd_choice.h"
#include "sample_player.h"
#include "steady_scan.h"

namespace sample_player {
namespace {

// Long enough to span any window; short enough that j * increment is exact.
constexpr int32_t kMostPerStretch = 1 << 16;
constexpr int32_t kScanPiece = 64;
constexpr double kSeamSpan = 1000.0;  // frames around a seam that get a de-click gain

// Exponent of the lowest set bit of a finite x other than 0.
int32_t lowestBitExponent(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int32_t biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  if (biased != 0) mantissa |= uint64_t{1} << 52;
  return (biased != 0 ? biased : 1) - 1075 + __builtin_ctzll(mantissa);
}

// Whether p0 + j * increment is exact for every j in [0, n]: all are
// multiples of 2^g, and below 2^(53 + g) a multiple of 2^g is a double.
// The reach is taken against half that, which covers its own rounding.
bool sumsExact(double p0, double increment, int32_t n) {
  int32_t g = lowestBitExponent(increment);
  if (p0 != 0.0) g = std::min(g, lowestBitExponent(p0));
  const double reach = std::fabs(p0) + n * std::fabs(increment);
  return reach < std::ldexp(1.0, 52 + g);
}

}  // namespace

// Positions p with above_or_at <= p, above < p, p < below, p <= below_or_at:
// an interval, so that monotone positions leave it once and for all.
struct Module::PositionRange {
  double above_or_at = -std::numeric_limits<double>::infinity();
  double above = -std::numeric_limits<double>::infinity();
  double below = std::numeric_limits<double>::infinity();
  double below_or_at = std::numeric_limits<double>::infinity();

  bool holds(double p) const {
    return above_or_at <= p && above < p && p < below && p <= below_or_at;
  }

  // Keeps to the side of the seam at `at` that p0 lies on, clear of the
  // positions within 1000 frames of it (and a float step more above it);
  // false when p0 lies among those. Clear of them, the single-precision
  // distance from the rounded position to the seam is exactly 1000 or more,
  // so no gain applies: below the seam, since rounding toward zero never
  // raises a position; above, from the first float at or above at + 1000
  // on, which lies within a float step, |t| 2^-23, of it.
  bool keepSideOfSeam(float at, double p0) {
    if (!std::isfinite(at)) return true;  // no gain from an infinite or NaN seam
    const double lower = static_cast<double>(at) - kSeamSpan;
    const double t = static_cast<double>(at) + kSeamSpan;
    const double upper = t + std::fabs(t) * 0x1p-22;
    if (p0 <= lower) {
      below_or_at = std::min(below_or_at, lower);
      return true;
    }
    if (p0 >= upper) {
      above_or_at = std::max(above_or_at, upper);
      return true;
    }
    return false;
  }
};

uint32_t scanPieceSse2(const SteadyInputs& inputs, int32_t j, int32_t stop) {
  return scanPiece(inputs, j, stop);
}

// The five inputs a play routine reads besides the gate, and in Off/On mode
// the gate too, a piece at a time in loops the compiler turns into vector
// compares; the first piece with a change (or a gate off) is searched sample
// by sample.
int32_t Module::steadyInputsEnd(int32_t i, int32_t end) const {
  SteadyInputs in{{reinterpret_cast<const SampleBits*>(m_pitch),
                   reinterpret_cast<const SampleBits*>(m_start_adj),
                   reinterpret_cast<const SampleBits*>(m_end_adj),
                   reinterpret_cast<const SampleBits*>(m_rewind),
                   reinterpret_cast<const SampleBits*>(m_file_pos_in)},
                  {},
                  reinterpret_cast<const SampleBits*>(m_gate),
                  m_gate_mode != GATE_TRIGGER};
  for (int32_t n = 0; n < 5; ++n) in.value[n] = in.held[n][i];
  const PieceScan scan = platform::forSimdPath<PieceScan>(scanPieceSse2, scanPieceAvx2);
  const auto steady = [&in](int32_t k) {
    for (int32_t n = 0; n < 5; ++n)
      if (in.held[n][k] != in.value[n]) return false;
    return !in.gate_level_counts || (in.gate[k] << 1) != 0;
  };
  for (int32_t j = i; j < end; j += kScanPiece) {
    const int32_t stop = std::min(end, j + kScanPiece);
    if (scan(in, j, stop)) {
      while (steady(j)) ++j;
      return j;
    }
  }
  return end;
}

// The positions the stretch may play at, given the current points.
bool Module::stretchRange(bool repeat, PositionRange* range) const {
  const double p0 = m_position;
  range->above_or_at = m_window_start;
  range->below = m_window_end;
  if (!repeat) {
    // Played while m_start <= position <= m_end; NaN points never play.
    if (std::isnan(m_start) || std::isnan(m_end)) return false;
    range->above_or_at = std::max(range->above_or_at, static_cast<double>(m_start));
    range->below_or_at = m_end;
    return true;
  }
  const bool file_loop = m_use_file_loop == SWITCH_ON;
  const float loop_start = file_loop ? m_file_loop_start : m_start;
  const float loop_end = file_loop ? m_file_loop_end : m_end;
  // No wrap: forward below the loop end, reverse above the loop start (a
  // NaN point never wraps).
  if (m_direction == DIRECTION_FWD && !std::isnan(loop_end))
    range->below = std::min(range->below, static_cast<double>(loop_end));
  if (m_direction == DIRECTION_REV && !std::isnan(loop_start)) range->above = loop_start;
  // No de-click gain: from frame 1000 on, and 1000 frames or more from both seams.
  range->above_or_at = std::max(range->above_or_at, kSeamSpan);
  return range->keepSideOfSeam(loop_end, p0) && range->keepSideOfSeam(loop_start, p0);
}

int32_t Module::playStretch(int32_t i, int32_t end, int32_t* steady_end, bool repeat) {
  // A sample that plays without rewind or pitch change. A playing flag that
  // is not yet set (a gate edge, a trigger) is left to the single way.
  const float rewind = m_rewind[i];
  if (!m_playing || m_file_pos_in[i] != m_prev_file_pos || m_pitch[i] != m_prev_pitch ||
      (rewind != 0.0f && m_prev_rewind == 0.0f))
    return 0;
  const double increment = m_increment;
  const double p0 = m_position;
  if (!(std::fabs(increment) > 0.0 && std::fabs(increment) <= std::numeric_limits<float>::max()))
    return 0;

  if (i >= *steady_end) *steady_end = steadyInputsEnd(i, end);
  const int32_t most = std::min(*steady_end - i, kMostPerStretch);
  if (most <= 0) return 0;  // the gate is off
  updatePoints(i);          // the same for every sample of the stretch
  PositionRange range;
  if (!stretchRange(repeat, &range) || !range.holds(p0) || !sumsExact(p0, increment, most))
    return 0;
  // The longest run of positions inside the range.
  int32_t n = 1;
  for (int32_t high = most; n < high;) {
    const int32_t mid = n + (high - n + 1) / 2;
    if (range.holds(p0 + (mid - 1) * increment))
      n = mid;
    else
      high = mid - 1;
  }

  // Read before the outputs are written: a host may hand one buffer to an
  // output and to an input.
  m_prev_gate = m_gate[i + n - 1];
  fetchRun(p0, increment, n, m_out_l + i, m_out_r + i, m_file_pos_out + i);
  std::fill_n(m_play_length_out + i, n, m_play_length);
  m_position = p0 + n * increment;
  m_prev_rewind = rewind;
  m_idle_count = 0;
  return n;
}

}  // namespace sample_player
