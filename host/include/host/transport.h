// The host's transport: tempo, time signature, play state and a song
// position that advances with the sample clock while playing, and may loop:
// while playing, a position that reaches the loop's end from before it
// jumps back to the loop's start.
#pragma once

#include <cstdint>

#include "plugin_interface/host_time_info.h"

namespace host {

class Transport {
 public:
  // Setters take effect at the given sample clock; the position so far is kept.
  void setTempo(double bpm, uint32_t clock);
  void setTimeSignature(int32_t numerator, int32_t denominator);
  void setPlaying(bool playing, uint32_t clock);
  // Moves the song position (in samples; quarter notes follow the tempo).
  void locate(double sample_pos, uint32_t clock);
  void setPpqPosition(double ppq, uint32_t clock);
  // Loop points in samples (end above start), or no loop.
  void setLoop(double start, double end, uint32_t clock);
  void clearLoop(uint32_t clock);
  // Samples from clock until the position next jumps back to the loop's
  // start (at least 1), or kNoJump; a renderer ends its block there so that
  // the jump falls between process calls.
  static constexpr uint32_t kNoJump = 0xFFFFFFFFu;
  uint32_t samplesBeforeJump(uint32_t clock);
  // When set, HOST_TIME_INFO answers null.
  void setAnswerNull(bool answer_null) { m_answer_null = answer_null; }
  bool answersNull() const { return m_answer_null; }

  void setSampleRate(double rate) { m_sample_rate = rate; }
  const HostTimeInfo& infoAt(uint32_t clock);

  double tempo() const { return m_tempo; }
  bool playing() const { return m_playing; }

 private:
  void anchorAt(uint32_t clock);
  void takeLoopJumps(uint32_t clock);
  double samplePosAt(uint32_t clock) const;
  double ppqPosAt(uint32_t clock) const;

  double m_sample_rate = 44100.0;
  double m_tempo = 120.0;
  int32_t m_numerator = 4;
  int32_t m_denominator = 4;
  bool m_playing = false;
  bool m_answer_null = false;
  bool m_looping = false;
  double m_loop_start = 0.0;
  double m_loop_end = 0.0;
  uint32_t m_anchor_clock = 0;
  double m_anchor_sample_pos = 0.0;
  double m_anchor_ppq = 0.0;
  HostTimeInfo m_info{};
};

}  // namespace host
