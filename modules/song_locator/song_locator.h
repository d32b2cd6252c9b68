// ZT_Song_Locator: turns the host's transport (play state, tempo, time
// signature, song position) into play status, tempo, bar, beat, a beat
// fraction ramp and the song time.
#pragma once

#include "plugin_interface/host_time_info.h"
#include "se_sdk2/SEModule_base.h"

namespace song_locator {

enum Pin : int32_t {
  PIN_BAR_START_OFFSET = 0,
  PIN_PLAY_STATUS = 1,
  PIN_TEMPO = 2,
  PIN_BAR = 3,
  PIN_BEAT = 4,
  PIN_BEAT_FRACTION = 5,
  PIN_TIME = 6,
  PIN_BEAT_OUTPUT_MODE = 7,
};

enum BeatOutputMode : int16_t {
  BEAT_MODE_TRACK = 0,  // beats counted through the song
  BEAT_MODE_BAR = 1,    // beats counted within each bar, from 1
};

constexpr uint32_t kMagic = 0x0A750000;

// An output whose value changes now and then: written for about a block
// after each change, then held by the host (told PS_CHANGED_ONCE).
struct HeldOutput {
  float* buffer = nullptr;   // the pin's sample buffer, bound by the host
  SEPin* pin = nullptr;      // transmits the status
  bool connected = false;    // taken at open
  float value = 0.0f;        // buffer units (1.0 = 10 V)
  int32_t countdown = 0;     // samples still to write; negative: the host holds it
};

class Module : public SEModule_base {
 public:
  Module(HostCallback host, int32_t host_handle);
  ~Module() override = default;

  void open() override;
  bool getPinProperties(int32_t index, SEPinProperties* properties) override;

  void ProcessTransport(int32_t start, int32_t count);

 private:
  void takeHostTime(const HostTimeInfo& info);
  void announce(HeldOutput& output);
  void writeFraction(int32_t start, int32_t count);
  void writeTime(int32_t start, int32_t count);
  void writeRamps(int32_t start, int32_t count);
#if defined(SONG_LOCATOR_REFERENCE_RAMPS)
  void writeFractionReference(int32_t start, int32_t count);
#endif
  static void writeHeld(HeldOutput& output, int32_t start, int32_t count);

  HeldOutput m_tempo;  // "Tempo/BPM", 0.1 per BPM
  HeldOutput m_play;   // "Play Status", 1.0 playing, 0.0 stopped
  HeldOutput m_bar;    // "BAR", 0.1 per bar, first bar 0.1
  HeldOutput m_beat;   // "BEAT", 0.1 per beat, first beat 0.1

  float* m_fraction_out = nullptr;  // "Beat: Fraction" buffer
  float* m_time_out = nullptr;      // "Time(s)" buffer
  bool m_fraction_connected = false;
  bool m_time_connected = false;

  double m_last_tempo = -100.0;      // BPM, as the host last reported it
  float m_last_play = -100.0f;       // play state last reported: 1 playing, 0 stopped
  double m_beat_position = 0.0;      // beats of the time signature, from the host
  double m_beat_fraction = 0.0;      // ramp accumulator, 0 to 1 within a beat
  double m_fraction_step = 0.0;      // beats per sample while playing, else 0
  double m_shifted_beat = -100.0;    // whole beat plus the bar start offset, in beats
  double m_song_position = 0.0;      // samples
  float m_time_step = 0.0f;          // samples per sample: 1 playing, 0 stopped
  int32_t m_last_whole_beat = -100;  // floor of the beat position
  int32_t m_last_bar = -100;         // bar index, first bar 0
  int32_t m_block_size = 0;          // copied at open

  int16_t m_bar_start_offset = 0;  // bars, -4 to 4
  int16_t m_beat_output_mode = BEAT_MODE_TRACK;
};

}  // namespace song_locator
