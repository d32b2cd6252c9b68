// The per-sample routines: gate, rewind, pitch, repeat and the outputs.
//
// Both play routines run under the play floating-point state (rounding
// toward zero, all exceptions masked) and put back the state they found
// before they return. Products of positions and points are taken in double and
// stored to their field's precision.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>

#include "pitch_table.h"
#include "platform/fp_control.h"
#include "sample_player.h"

namespace sample_player {
namespace {

constexpr float kDeclickSpan = 1000.0f;    // frames from a seam over which the gain rises
constexpr float kDeclickFloor = 0.75f;     // gain at the seam
constexpr float kDeclickSlope = 0.00025f;  // gain per frame from the seam

// A test build takes every sample the single way, as the reference the
// stretches are held against.
#if defined(SAMPLE_PLAYER_SAMPLE_BY_SAMPLE)
constexpr bool kStretches = false;
#else
constexpr bool kStretches = true;
#endif

// The play state: rounding toward zero, all exceptions masked, derived from
// the state the calling thread came in with, which is put back on return.
using PlayFpScope = platform::FpStateScope<platform::withExceptionsMaskedTowardZero>;

float scaled(float adjust, float frames) {
  return static_cast<float>(static_cast<double>(adjust) * frames);
}

}  // namespace

// Steps 1 and 2 of a sample: points and play length.
void Module::updatePoints(int32_t i) {
  m_start = scaled(m_start_adj[i], m_last_frame);
  if (m_start < 0.0f) m_start = 0.0f;
  m_end = scaled(m_end_adj[i], m_last_frame);
  if (m_end > m_last_frame) m_end = m_last_frame;
  m_play_length = static_cast<float>((static_cast<double>(m_end) - m_start) * m_ms_per_frame);
}

// Steps 1 to 3: points, play length, rewind.
void Module::updatePointsAndRewind(int32_t i) {
  updatePoints(i);
  const float rewind = m_rewind[i];
  if (rewind != 0.0f && m_prev_rewind == 0.0f) {
    m_position = m_start;
    if (m_rewind_mode == REWIND_FILE_POS)
      m_position = static_cast<double>(m_file_pos_in[i]) * m_last_frame;
    else if (m_direction == DIRECTION_REV)
      m_position = m_end;
  }
  m_prev_rewind = rewind;
}

// Step 4: negative gate values count as on.
void Module::updateGate(float gate) {
  if (m_gate_mode == GATE_TRIGGER) {
    if (gate != 0.0f && m_prev_gate == 0.0f) m_playing = true;
  } else {
    m_playing = gate != 0.0f;
  }
  m_prev_gate = gate;
}

void Module::evaluatePitch(float pitch) {
  if (pitch == m_prev_pitch) return;
  m_prev_pitch = pitch;
  const float x = static_cast<float>((static_cast<double>(pitch) + 1.0) * (kPitchSteps / 2));
  // Truncation toward zero makes (-1, 0) index 0; beyond the table (and for
  // NaN) the increment stays as it was.
  if (!(x > -1.0f && x < static_cast<float>(kPitchSteps)) || !m_pitch_table) return;
  const int32_t k = static_cast<int32_t>(x);
  const double f = static_cast<double>(x) - k;
  const double factor =
      m_pitch_table[k] + (static_cast<double>(m_pitch_table[k + 1]) - m_pitch_table[k]) * f;
  m_increment = static_cast<float>(factor * m_rate_ratio);
  m_ms_per_frame = static_cast<float>(100.0 / (static_cast<double>(m_increment) * m_host_rate));
  m_play_length = static_cast<float>((static_cast<double>(m_end) - m_start) * m_ms_per_frame);
  if (m_direction == DIRECTION_REV) m_increment = -m_increment;
}

// Silent branch, without the File Pos handling that differs per routine.
void Module::silentSample(int32_t i) {
  m_out_l[i] = 0.0f;
  m_out_r[i] = 0.0f;
  if (m_idle_count < INT32_MAX) ++m_idle_count;
  if (m_idle_count > m_block_size) setProcessFunction(processRoutine<&Module::ProcessIdleWatch>());
}

// Step 6.
void Module::writePositionOutputs(int32_t i) {
  m_file_pos_out[i] = static_cast<float>(m_position * m_file_pos_scale);
  m_play_length_out[i] = m_play_length;
}

void Module::playOnceSample(int32_t i) {
  updatePointsAndRewind(i);
  updateGate(m_gate[i]);
  const float file_pos = m_file_pos_in[i];
  if (m_playing && file_pos == m_prev_file_pos && m_start <= m_position && m_position <= m_end) {
    evaluatePitch(m_pitch[i]);
    FetchSample(m_position, &m_out_l[i], &m_out_r[i]);
    m_position += m_increment;
  } else {
    if (file_pos != m_prev_file_pos) {
      m_position = static_cast<double>(file_pos) * (m_frames - 1);
      m_prev_file_pos = file_pos;
    }
    m_playing = false;
    silentSample(i);
  }
  writePositionOutputs(i);
}

void Module::playRepeatSample(int32_t i) {
  updatePointsAndRewind(i);
  updateGate(m_gate[i]);
  const float file_pos = m_file_pos_in[i];
  if (m_playing && file_pos == m_prev_file_pos) {
    const bool file_loop = m_use_file_loop == SWITCH_ON;
    const float loop_start = file_loop ? m_file_loop_start : m_start;
    const float loop_end = file_loop ? m_file_loop_end : m_end;
    const bool forward = m_direction == DIRECTION_FWD;
    const bool reverse = m_direction == DIRECTION_REV;
    if ((forward && m_position >= loop_end) || (reverse && m_position <= loop_start)) {
      if (m_rewind_mode == REWIND_FILE_POS && !file_loop)
        m_position = static_cast<double>(file_pos) * m_last_frame;
      else
        m_position = forward ? loop_start : loop_end;
    }
    evaluatePitch(m_pitch[i]);
    FetchSample(m_position, &m_out_l[i], &m_out_r[i]);

    // Gain rising from the seam; up to frame 1000 measured from the file's start.
    const float q = static_cast<float>(m_position);
    float d = q;
    if (q > kDeclickSpan) {
      d = std::fabs(q - loop_end);
      if (d > kDeclickSpan) d = std::fabs(q - loop_start);
    }
    // A position of -inf (File Pos or End Adj at -inf) is silent; its
    // gain of -inf would turn that silence into NaN.
    if (d < kDeclickSpan && d > -std::numeric_limits<float>::infinity()) {
      // Single-precision constants and distance, the gain itself in double
      // like every intermediate here; each output rounded once when stored.
      const double gain = static_cast<double>(kDeclickFloor) +
                          static_cast<double>(kDeclickSlope) * static_cast<double>(d);
      m_out_l[i] = static_cast<float>(static_cast<double>(m_out_l[i]) * gain);
      m_out_r[i] = static_cast<float>(static_cast<double>(m_out_r[i]) * gain);
    }
    m_position += m_increment;
  } else {
    if (file_pos != m_prev_file_pos) {
      m_position = static_cast<double>(file_pos) * m_last_frame;
      m_prev_file_pos = file_pos;
    }
    silentSample(i);
  }
  writePositionOutputs(i);
}

// Sample by sample, except where a stretch of steady samples can be taken
// in one pass; the sample after a stretch goes the single way, since it is
// the one that wraps, refills, nears a seam or sees an input change.
void Module::playSamples(int32_t start, int32_t count, bool repeat) {
  if (!buffersBound()) return;
  PlayFpScope fp;
  const int32_t end = start + count;
  int32_t steady_end = start;
  for (int32_t i = start; i < end; ++i) {
    if (kStretches) {
      i += playStretch(i, end, &steady_end, repeat);
      if (i == end) break;
    }
    if (repeat)
      playRepeatSample(i);
    else
      playOnceSample(i);
  }
}

void Module::ProcessPlayOnce(int32_t start, int32_t count) { playSamples(start, count, false); }

void Module::ProcessPlayRepeat(int32_t start, int32_t count) { playSamples(start, count, true); }

// Whether an input that can move an output while the player is silent
// streams: no event would wake a sleeping player for what it does next (a
// gate rising, a position or a point moving).
bool Module::outputMovingInputStreams() {
  static constexpr int32_t kInputs[] = {PIN_GATE, PIN_REWIND, PIN_FILE_POS_IN, PIN_START_ADJ,
                                        PIN_END_ADJ};
  for (int32_t index : kInputs) {
    if (const SEPin* input = getPin(index))
      if (input->getStatus() == PS_STREAMING) return true;
  }
  return false;
}

// Counts the consecutive samples, over contiguous idle-watch stretches,
// whose four outputs hold the bits of the sample before: the stretch's
// trailing run of equal samples, which joins the count so far when it
// reaches back to the stretch's start with the bits held before it.
void Module::countHeldSamples(int32_t start, int32_t count) {
  const uint32_t clock = SampleClock();
  if (clock != m_held_until) m_held_samples = 0;
  m_held_until = clock + static_cast<uint32_t>(count);
  if (!buffersBound() || count <= 0) return;
  float* const outputs[4] = {m_out_l, m_out_r, m_file_pos_out, m_play_length_out};
  const auto sameBits = [&outputs](int32_t i, const float* held) {
    for (int k = 0; k < 4; ++k)
      if (std::memcmp(&outputs[k][i], &held[k], sizeof(float)) != 0) return false;
    return true;
  };
  const int32_t end = start + count;
  float last[4];
  for (int k = 0; k < 4; ++k) last[k] = outputs[k][end - 1];
  int32_t first_held = end - 1;
  while (first_held > start && sameBits(first_held - 1, last)) --first_held;
  if (first_held == start && m_held_samples > 0 && sameBits(start, m_held_values))
    m_held_samples = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t{m_held_samples} + count));
  else
    m_held_samples = end - first_held;
  std::memcpy(m_held_values, last, sizeof last);
}

void Module::ProcessIdleWatch(int32_t start, int32_t count) {
  if (m_repeat == SWITCH_ON)
    ProcessPlayRepeat(start, count);
  else
    ProcessPlayOnce(start, count);
  countHeldSamples(start, count);

  // The host goes on using the buffers of a sleeping player: it may sleep
  // only once they hold, over a whole block, what the announcement says.
  if (outputMovingInputStreams() || m_held_samples < getBlockSize()) return;
  if (static_cast<int64_t>(m_idle_count) > static_cast<int64_t>(getBlockSize()) + kSleepMargin) {
    m_idle_count = 0;
    for (int32_t index = PIN_OUTPUT_L; index <= PIN_PLAY_LENGTH; ++index) {
      if (SEPin* output = getPin(index)) output->transmitStatus(SampleClock(), PS_CHANGED_ONCE);
    }
    callHost(HOST_SLEEP);
  }
}

}  // namespace sample_player
