// The transport: tempo, meter, play state and loop, and the HostTimeInfo a
// module reads at a sample clock. It knows no instance and no patch.
#include "host/transport.h"

#include <cmath>

namespace host {

// Moves the anchor to this clock without moving the position. The anchor clock changes last,
// because both positions are measured from the old one.
void Transport::anchorAt(uint32_t clock) {
  takeLoopJumps(clock);
  m_anchor_sample_pos = samplePosAt(clock);
  m_anchor_ppq = ppqPosAt(clock);
  m_anchor_clock = clock;
}

double Transport::samplePosAt(uint32_t clock) const {
  if (!m_playing) return m_anchor_sample_pos;
  return m_anchor_sample_pos + static_cast<double>(clock - m_anchor_clock);
}

// At 48000 Hz and 120 bpm, 24000 samples after the anchor are half a second, so one quarter note.
double Transport::ppqPosAt(uint32_t clock) const {
  if (!m_playing) return m_anchor_ppq;
  const double seconds = static_cast<double>(clock - m_anchor_clock) / m_sample_rate;
  return m_anchor_ppq + seconds * m_tempo / 60.0;
}

void Transport::setTempo(double bpm, uint32_t clock) {
  // Anchored first, so the time already played keeps the old tempo.
  anchorAt(clock);
  m_tempo = bpm;
}

void Transport::setTimeSignature(int32_t numerator, int32_t denominator) {
  m_numerator = numerator;
  m_denominator = denominator;
}

void Transport::setPlaying(bool playing, uint32_t clock) {
  anchorAt(clock);
  m_playing = playing;
}

// The jumps back since the anchor, taken at once: the position within the
// loop follows from how far it has run past the end.
void Transport::takeLoopJumps(uint32_t clock) {
  // A position at or past the loop's end plays on without jumping.
  if (!m_looping || !m_playing || m_anchor_sample_pos >= m_loop_end) return;
  const double past_end = static_cast<double>(clock - m_anchor_clock) - (m_loop_end - m_anchor_sample_pos);
  if (past_end < 0.0) return;
  // With a loop from 1000 to 5000, anchor 4000 and 9500 samples run, 8500 lie past the end; the
  // remainder by 4000 is 500, so the position is 1500.
  locate(m_loop_start + std::fmod(past_end, m_loop_end - m_loop_start), clock);
}

void Transport::setLoop(double start, double end, uint32_t clock) {
  // Jumps due under the old bounds are taken before these replace them.
  takeLoopJumps(clock);
  m_looping = true;
  m_loop_start = start;
  m_loop_end = end;
}

void Transport::clearLoop(uint32_t clock) {
  takeLoopJumps(clock);
  m_looping = false;
}

uint32_t Transport::samplesBeforeJump(uint32_t clock) {
  takeLoopJumps(clock);
  if (!m_looping || !m_playing || m_anchor_sample_pos >= m_loop_end) return kNoJump;
  // Rounded up, so a fractional position half a sample before the end gives 1, not 0.
  const double left = std::ceil(m_loop_end - samplePosAt(clock));
  return left >= static_cast<double>(kNoJump) ? kNoJump : static_cast<uint32_t>(left);
}

// The musical position is derived as if the present tempo had held from sample 0.
void Transport::locate(double sample_pos, uint32_t clock) {
  m_anchor_clock = clock;
  m_anchor_sample_pos = sample_pos;
  m_anchor_ppq = sample_pos / m_sample_rate * m_tempo / 60.0;
}

void Transport::setPpqPosition(double ppq, uint32_t clock) {
  m_anchor_clock = clock;
  m_anchor_ppq = ppq;
  // A tempo of zero cannot be divided by, so 120 stands in.
  m_anchor_sample_pos = ppq * 60.0 / (m_tempo > 0 ? m_tempo : 120.0) * m_sample_rate;
}

// The reference is to one shared member, overwritten by the next call.
const HostTimeInfo& Transport::infoAt(uint32_t clock) {
  takeLoopJumps(clock);
  m_info = HostTimeInfo{};
  m_info.sample_pos = samplePosAt(clock);
  m_info.ppq_pos = ppqPosAt(clock);
  m_info.tempo = m_tempo;
  m_info.time_sig_numerator = m_numerator;
  m_info.time_sig_denominator = m_denominator;
  m_info.flags = m_playing ? HOST_TIME_PLAYING : 0;
  return m_info;
}

}  // namespace host
